#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "screens/chartwindow.h"

class CPoster;
class QCheckBox;
class QComboBox;
class QLabel;

// The chart window: one chart at a time at true size, drawn by its chart object into picPoster, with a
// test bar (picTop) and an optotype bar (picBottom) that slide over the chart. The object outlives its
// unloading: unloadWindow() closes it and resets its controls, while the caller code, the current test
// and optotype and the bar mode keep their values for the next showing.
class frmPoster : public ChartWindow {
    Q_OBJECT
    struct ListEntry {
        QString text;
        int32_t datum;
    };
    struct ComboState {
        std::vector<ListEntry> entries;
        int current;
    };
    struct ListsState {
        ComboState letters;
        ComboState rows;
    };

public:
    frmPoster();
    ~frmPoster() override;

    int32_t FormCaller() const { return formCaller_; }
    void setFormCaller(int32_t code) { formCaller_ = code; }

    void optOpto_Click(int16_t Index) override;
    void optTest_Click(int16_t Index) override;
    void ViewRunningTestToolbar();
    // Sets the chart up again from the options and the lists, and draws it.
    void refreshTest() override;

    // A letter click runs both in turn. The first offers the row's result to the sibling program when it
    // started this one and, confirmed, stores it through the sibling link, releases the link and closes
    // the window (Enter on the cursor's row runs it too). The second asks the examiner, writes a confirmed
    // result into the caller's field and returns to the caller.
    void SaveTestForTolvan(int32_t row, int32_t col);
    void SaveTestResult(int32_t row, int32_t col);

    // Loads the window and lays it out at its present size, as showing it would, without showing it: the
    // console sets a test up here when it stands on the test monitor itself.
    void loadHidden();
    // Whether the whole ETDRS chart fits the picture, at the window's present size and in the calibration set
    // in use, at the viewing distance.
    bool etdrsFitsWholeAtViewingDistance();

    // State that the tests and the console read.
    CPoster& poster() { return *mobjPoster; }
    // Whether the last test or optotype asked for was refused at its set-up (a question cancelled, a chart
    // that does not fit): the window then shows what it showed before.
    bool setupRefused() const { return setupRefused_; }

    // Controls under their design names.
    QCheckBox* chkMask;
    QLabel* lblNumRows;
    QComboBox* cboNumRows;

private:
    // What a row of the current test stands for.
    struct RowResult {
        enum class Kind { Acuity, Contrast, Eye };
        Kind kind;
        double value;
    };
    enum class Obtained { NoResult, TakenBack, Result };
    void mobjPoster_LetterClick(int32_t vnRow, int32_t vnCol);
    // False when a dialog was cancelled: the click is taken back.
    bool offerToSibling(int32_t row, int32_t col);
    Obtained obtainResult(int32_t row, int32_t col, RowResult& result) const;
    // Whether the current test's result may go into the field it would be written to.
    bool fieldTakesCurrentResult() const;
    // Closes the window and shows the caller again, as Esc and the exit item do.
    void leaveToCaller();

    void addBoxes(const BarPlacer& placeAt) override;
    void addBarControls(const BarPlacer& placeAt) override;
    void escapeKey() override;
    void sizeKey(int32_t keyCode) override;
    void arrowKey(int32_t direction) override;
    void enterKey() override;
    void blindSpotEnter();
    void MoveCursorByKey(int32_t vnScrollIndex, int32_t veDirection);
    void MoveMaskByKey(int32_t vnScrollIndex, int32_t veDirection);
    void chkInvert_Click(bool ticked) override;
    void chkCursor_Click(bool ticked) override;
    void chkMask_Click(bool ticked);
    void picPoster_Click() override;
    void load() override;
    void activate() override;
    void EnableTestButtons();
    // The caller whose field the result ends in: run from the console, the console's own caller.
    int32_t fieldCaller() const;
    // Prepares the chart of the current test and optotype and sets the bars for it. False when the chart
    // cannot be set up (a dialog cancelled, no distance at which it fits, no optotype left, an
    // uncalibrated screen): then nothing of the chart has changed, and the window is back at the test and
    // optotype of the chart it shows.
    bool SetupRunningTest();
    QString BuildExcludeLetterList() const;
    // The refusals, asked before anything of the chart changes; each gives the value the set-up needs.
    bool optotypesLeft(const QString& excluded) const;
    std::optional<double> askEtdrsDistance();
    std::optional<double> fittingDualColorDistance();
    std::optional<int32_t> askBlindSpotEye() const;
    void refuseSetup(const ListsState& lists);
    // What a test button changes before its set-up, and gives back when the set-up is refused.
    struct BoxesState {
        bool inverted = false;
        bool invertTicked = false;
        bool cursorTicked = false;
        bool maskTicked = false;
        bool cursorEnabled = true;
        bool maskEnabled = true;
        bool cursorShown = false;
    };
    BoxesState boxesState() const;
    void restoreBoxes(const BoxesState& boxes);
    // The picture's size and the margins of the test on a chart object.
    void placeChart(CPoster& chart, int32_t testType);
    // What the set-up gives the chart object for the current test, before it is prepared.
    struct ChartInputs {
        QString excluded;
        double etdrsDistance = 0;
        double dualColorDistance = 0;
        int32_t eye = 0;
    };
    void configureChart(CPoster& chart, const ChartInputs& inputs);
    // Whether a letter chart of these inputs has a page with letters to show.
    bool letterChartFits(const ChartInputs& inputs);
    void showDistanceMessage(double distance, const QString& unit) const;
    void showContrastChartMessage() const;
    void setSizeBar(bool reversed);
    void setCursorBarColour(int32_t colour);
    void DrawRunningTest();
    void drawChart() override;
    void timer1Tick() override;
    void FillLettersForRowCombo();
    void FillNumRowsCombo();
    ListsState listsState() const;
    void restoreLists(const ListsState& lists);
    void onMenu(const QString& name) override;
    void resetBarControls() override;

    std::unique_ptr<CPoster> mobjPoster;
    int32_t formCaller_ = 0;
    // Clear on a new window object: its boxes act once a test has been chosen.
    bool checkBoxGuard_ = false;
    // The test and optotype of the chart the chart object holds, which a refused set-up returns to.
    int32_t chartTestType_ = 0;
    int32_t chartOptotype_ = 0;
    // Set by a refused set-up, so that the buttons that asked for it leave the window as it was.
    bool setupRefused_ = false;
};
