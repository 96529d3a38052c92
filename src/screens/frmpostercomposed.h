#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/controlarray.h"
#include "screens/chartpostersurface.h"

class CColor;
class CPosterComposed;
class ChartKeyPreview;
class LogicalScrollBar;
class PictureSurface;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QScrollBar;
class QTimer;
class QToolButton;

// The composed chart window: the blind-spot test on one eye or both, then a near chart whose rows go
// down to the acuity the blind spot gave, then a set of six word-flash exercises written as an
// exercise file. Bars, keys and mouse work as in the chart window. The object outlives its unloading:
// unloadWindow() closes it and resets its controls, while the test, the optotype and the bar mode keep
// their values for the next showing.
class frmPosterComposed : public QWidget, public ChartPosterSurface {
    Q_OBJECT

public:
    frmPosterComposed();
    ~frmPosterComposed() override;

    void ClearPoster();
    void ViewRunningTestToolbar();
    // The blind-spot phase from the start, the eye asked for.
    void LaunchComposedTest();
    // Sets the chart up again (the blind spot asks for the eye again) and draws it.
    void refreshTest();
    void optOpto_Click(int16_t Index);
    void optTest_Click(int16_t Index);
    void ShowTestBar(bool show);
    void ShowOptotypeBar(bool show);
    // Closes the window and resets its controls; never deletes the object. The chart object stays until
    // the next load, so a handler that unloads the window may still read it.
    void unloadWindow();

    // State that the tests read.
    int32_t currentTestType() const { return testType_; }
    int32_t currentOptotype() const { return optotype_; }
    bool invertedColours() const { return inverted_; }
    int32_t barMode() const { return barMode_; }
    bool barsHidden() const { return barsHidden_; }
    int32_t lastTestButton() const { return lastTestButton_; }
    int32_t lastOptotypeButton() const { return lastOptoButton_; }
    bool listClickGuard() const { return listClickGuard_; }
    bool singleEye() const { return singleEye_; }
    bool blindSpotMarked() const { return blindSpotMarked_; }
    double markedTargetX() const { return markedTargetX_; }
    QPoint lastMousePosition() const { return lastMouse_; }
    bool isLoaded() const { return loaded_; }
    CPosterComposed& poster() { return *mobjPoster; }

    // Controls under their design names.
    QWidget* picTop;
    ControlArray<QToolButton> optTest{QStringLiteral("optTest")};
    QToolButton* cmdTolvan;
    QWidget* picBottom;
    ControlArray<QToolButton> optOpto{QStringLiteral("optOpto")};
    QCheckBox* chkInvert;
    QCheckBox* chkCursor;
    QLabel* lblSize;
    LogicalScrollBar* scrollSize;
    QLabel* lblContrast;
    QScrollBar* scrollContrast;
    QLabel* lblContrastValue;
    QLabel* lblNumLettersForRow;
    QComboBox* cboNumLettersForRow;
    QLabel* lblPosterColor;
    PictureSurface* picSelPosterColor;
    QLabel* lblTextColor;
    PictureSurface* picSelTextColor;
    PictureSurface* picPoster;
    QLabel* lblLeftScaleName;
    QLabel* lblRightScaleName;
    QFrame* shapeCursor;
    QTimer* Timer1;
    QMenuBar* menuBar;

    QAction* menuItem(const QString& name) const;
    QMenu* menu(const QString& name) const;

signals:
    // The window was unloaded: closed, its controls reset.
    void unloaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void connectControls();
    void load();
    void activate();
    void SetFonts();
    void placeBars();
    void onMenu(const QString& name);
    void resetControls();
    int twipsToPixels(double twips) const;

    // Prepares the chart of the current test (8 or 9; -1 asks for the eye) and sets the bars for it.
    // False when the blind spot cannot be set up (an uncalibrated screen, a cancelled eye dialog): then
    // the chart is as it was and the window back at the test of the chart it shows.
    bool SetupComposedTest(int32_t eye);
    void DrawComposedTest();
    QString BuildExcludeLetterList() const;
    void FillLettersForRowCombo();
    void placeChart();
    void initGradient(int32_t background, int32_t text);
    // False when the set cannot be saved and the window stays open: no word lists for the language,
    // or the file or a copy failed. A cancelled save dialog counts as done.
    bool BuildExerciseIni(int32_t firstSizeMm, int32_t secondSizeMm);
    void mobjPoster_RunTest(int32_t veNewTest, int32_t veEyeType);
    void mobjPoster_LetterClick(int32_t vnRow, int32_t vnCol);
    void timer1Tick();

    void keyDown(int32_t keyCode);
    void keyPress(int32_t charCode);
    bool enterOnFocusedControl();
    void MoveCursorByKey(int32_t vnScrollIndex, int32_t veDirection);
    void chkCursor_Click(bool ticked);
    void colourBox_Click(PictureSurface* box);
    void picPoster_MouseDown(QMouseEvent* event);
    void picPoster_Click();

    // Everything below the menu bar: the picture and the two bars.
    QWidget* client_;
    std::unique_ptr<CPosterComposed> mobjPoster;
    std::unique_ptr<CColor> gradient_;
    int32_t testType_ = 0;
    int32_t optotype_ = 0;
    int32_t barMode_ = 0;
    bool inverted_ = false;
    bool barsHidden_ = true;
    int32_t lastTestButton_ = -1;
    int32_t lastOptoButton_ = -1;
    bool listClickGuard_ = false;
    bool singleEye_ = false;
    bool blindSpotMarked_ = false;
    double markedTargetX_ = 0;
    QPoint lastMouse_;
    bool loaded_ = false;
    // The test the chart object is set up for (0 none): only that chart is drawn and measured.
    int32_t chartTestType_ = 0;
    // While the set-up sets the bars, their change handlers draw nothing: the drawing follows it.
    bool settingUp_ = false;
    // A press on a picture that a release may make a click.
    QWidget* pressed_ = nullptr;
    ChartKeyPreview* keyPreview_;
    bool unloading_ = false;
};
