#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/controlarray.h"
#include "screens/chartpostersurface.h"

class CColor;
class ChartKeyPreview;
class CPoster;
class LogicalScrollBar;
class PictureSurface;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QAction;
class QScrollBar;
class QTimer;
class QToolButton;

// The chart window: one chart at a time at true size, drawn by its chart object into picPoster, with a
// test bar (picTop) and an optotype bar (picBottom) that slide over the chart. The object outlives its
// unloading: unloadWindow() closes it and resets its controls, while the caller code, the current test
// and optotype and the bar mode keep their values for the next showing.
class frmPoster : public QWidget, public ChartPosterSurface {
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

    void ClearPoster();
    void optOpto_Click(int16_t Index);
    void optTest_Click(int16_t Index);
    void ViewRunningTestToolbar();
    // Sets the chart up again from the options and the lists, and draws it.
    void refreshTest();
    // Show (true) or hide one of the two bars; showing one hides the other.
    void ShowTestBar(bool show);
    void ShowOptotypeBar(bool show);

    // A letter click runs both in turn. The first offers the row's result to the sibling program when it
    // started this one and, confirmed, stores it through the sibling link, releases the link and closes
    // the window (Enter on the cursor's row runs it too). The second asks the examiner, writes a confirmed
    // result into the caller's field and returns to the caller.
    void SaveTestForTolvan(int32_t row, int32_t col);
    void SaveTestResult(int32_t row, int32_t col);

    // Closes the window and resets its controls; never deletes the object. The chart object stays until
    // the next load, so a handler that unloads the window may still read it.
    void unloadWindow();
    // Loads the window and lays it out at its present size, as showing it would, without showing it: the
    // console sets a test up here when it stands on the test monitor itself.
    void loadHidden();

    // State that the tests and the console read.
    int32_t currentTestType() const { return testType_; }
    int32_t currentOptotype() const { return optotype_; }
    int32_t lastTestButton() const { return lastTestButton_; }
    int32_t lastOptotypeButton() const { return lastOptoButton_; }
    bool barsHidden() const { return barsHidden_; }
    bool listClickGuard() const { return listClickGuard_; }
    bool invertedColours() const { return inverted_; }
    bool isLoaded() const { return loaded_; }
    CPoster& poster() { return *mobjPoster; }
    int32_t barMode() const { return barMode_; }
    bool blindSpotMarked() const { return blindSpotMarked_; }
    double markedTargetX() const { return markedTargetX_; }
    QPoint lastMousePosition() const { return lastMouse_; }

    // Controls under their design names.
    QWidget* picTop;
    ControlArray<QToolButton> optTest{QStringLiteral("optTest")};
    QToolButton* cmdTolvan;
    QWidget* picBottom;
    ControlArray<QToolButton> optOpto{QStringLiteral("optOpto")};
    QCheckBox* chkInvert;
    QCheckBox* chkCursor;
    QCheckBox* chkMask;
    QLabel* lblSize;
    LogicalScrollBar* scrollSize;
    QLabel* lblContrast;
    QScrollBar* scrollContrast;
    QLabel* lblContrastValue;
    QLabel* lblNumLettersForRow;
    QComboBox* cboNumLettersForRow;
    QLabel* lblNumRows;
    QComboBox* cboNumRows;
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
    // Closes the window and shows the caller again, as Esc and the exit item do.
    void leaveToCaller();

    // Key preview: every key of the window passes here before the focused control gets it.
    void setKeyPreview(bool on);
    void keyDown(int32_t keyCode);
    void keyPress(int32_t charCode);
    // Enter on the focused control, after the window's own handling: a button is pressed, the cursor and
    // invert boxes toggle. False when the focused control does nothing with it.
    bool enterOnFocusedControl();
    void sizeKey(int32_t keyCode);
    void blindSpotEnter();
    void MoveCursorByKey(int32_t vnScrollIndex, int32_t veDirection);
    void MoveMaskByKey(int32_t vnScrollIndex, int32_t veDirection);
    void chkCursor_Click(bool ticked);
    void chkMask_Click(bool ticked);
    void picPoster_MouseDown(QMouseEvent* event);
    void picPoster_Click();
    void picTop_MouseDown();
    void buildControls();
    void buildMenus();
    void load();
    void activate();
    void SetFonts();
    void EnableTestButtons();
    void connectOptotypeBar();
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
    // ClearPoster, leaving the scale names to a drawer that sets them.
    void clearChart(bool hideNames);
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
    void timer1Tick();
    void FillLettersForRowCombo();
    void FillNumRowsCombo();
    ListsState listsState() const;
    void restoreLists(const ListsState& lists);
    void onMenu(const QString& name);
    void resetControls();
    void placeBars();
    int twipsToPixels(double twips) const;

    // Everything below the menu bar: the picture and the two bars.
    QWidget* client_;
    std::unique_ptr<CPoster> mobjPoster;
    std::unique_ptr<CColor> gradient_;
    int32_t formCaller_ = 0;
    int32_t testType_ = 0;
    int32_t optotype_ = 0;
    int32_t barMode_ = 0;
    bool inverted_ = false;
    bool barsHidden_ = true;
    int32_t lastTestButton_ = -1;
    int32_t lastOptoButton_ = -1;
    bool listClickGuard_ = false;
    // Clear on a new window object: its boxes act once a test has been chosen.
    bool checkBoxGuard_ = false;
    bool loaded_ = false;
    // While the set-up sets the bars, their change handlers draw nothing: the drawing follows it.
    bool settingUp_ = false;
    // The test and optotype of the chart the chart object holds, which a refused set-up returns to.
    int32_t chartTestType_ = 0;
    int32_t chartOptotype_ = 0;
    // Set by a refused set-up, so that the buttons that asked for it leave the window as it was.
    bool setupRefused_ = false;
    bool blindSpotMarked_ = false;
    double markedTargetX_ = 0;
    QPoint lastMouse_;
    // A press on the picture that a release may make a click.
    bool picturePressed_ = false;
    // The application-wide filter of the key preview, installed while the window is shown.
    ChartKeyPreview* keyPreview_;
    bool unloading_ = false;
};
