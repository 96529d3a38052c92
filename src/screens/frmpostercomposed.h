#pragma once

#include <cstdint>
#include <memory>

#include "screens/chartwindow.h"

class CPosterComposed;
class QLabel;

// The composed chart window: the blind-spot test on one eye or both, then a near chart whose rows go
// down to the acuity the blind spot gave, then a set of six word-flash exercises written as an
// exercise file. Bars, keys and mouse work as in the chart window. The object outlives its unloading:
// unloadWindow() closes it and resets its controls, while the test, the optotype and the bar mode keep
// their values for the next showing.
class frmPosterComposed : public ChartWindow {
    Q_OBJECT

public:
    frmPosterComposed();
    ~frmPosterComposed() override;

    void ViewRunningTestToolbar();
    // The blind-spot phase from the start, the eye asked for.
    void LaunchComposedTest();
    // Sets the chart up again (the blind spot asks for the eye again) and draws it.
    void refreshTest() override;
    void optOpto_Click(int16_t Index) override;
    void optTest_Click(int16_t Index) override;

    // State that the tests read.
    bool singleEye() const { return singleEye_; }
    CPosterComposed& poster() { return *mobjPoster; }

    // Controls under their design names.
    QLabel* lblPosterColor;
    PictureSurface* picSelPosterColor;
    QLabel* lblTextColor;
    PictureSurface* picSelTextColor;

private:
    void addBoxes(const BarPlacer& placeAt) override;
    void addBarControls(const BarPlacer& placeAt) override;
    void load() override;
    void activate() override;
    void onMenu(const QString& name) override;
    void resetBarControls() override;

    // Prepares the chart of the current test (8 or 9; -1 asks for the eye) and sets the bars for it.
    // False when the blind spot cannot be set up (an uncalibrated screen, a cancelled eye dialog): then
    // the chart is as it was and the window back at the test of the chart it shows.
    bool SetupComposedTest(int32_t eye);
    void DrawComposedTest();
    void drawChart() override;
    QString BuildExcludeLetterList() const;
    void FillLettersForRowCombo();
    void placeChart();
    void initGradient(int32_t background, int32_t text);
    // False when the set cannot be saved and the window stays open: no word lists for the language,
    // or the file or a copy failed. A cancelled save dialog counts as done.
    bool BuildExerciseIni(int32_t firstSizeMm, int32_t secondSizeMm);
    void mobjPoster_RunTest(int32_t veNewTest, int32_t veEyeType);
    void mobjPoster_LetterClick(int32_t vnRow, int32_t vnCol);
    void timer1Tick() override;

    void keyPress(int32_t charCode) override;
    void sizeKey(int32_t keyCode) override;
    void arrowKey(int32_t direction) override;
    void enterKey() override;
    void MoveCursorByKey(int32_t vnScrollIndex, int32_t veDirection);
    void chkInvert_Click(bool ticked) override;
    void chkCursor_Click(bool ticked) override;
    void boxClicked(QWidget* box) override;
    void colourBox_Click(PictureSurface* box);
    void picPoster_Click() override;

    std::unique_ptr<CPosterComposed> mobjPoster;
    bool singleEye_ = false;
    // The test the chart object is set up for (0 none): only that chart is drawn and measured.
    int32_t chartTestType_ = 0;
};
