/*
 * Drives the test console through its own widgets on two offscreen screens and reads the effects
 * where they land: in the chart window, in the recorded display changes, in the message boxes and
 * in the calls made on the two recording targets. The fixture lays out monitors, modes,
 * calibration and targets before each test; console() then shows the window for a caller's code
 * and running() also starts a test in it. A run goes from Run through a turn of the test monitor,
 * if one is needed, and the set-up question to the chart, and ends by Stop, a typed result, a
 * confirmed letter or the closing of the console. Tests that go through several cases mostly
 * unload the console and send the deferred deletions after each, since a new caller needs a newly
 * built window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <vector>

#include "chart/cletter.h"
#include "chart/cposter.h"
#include "chart/cscrollitem.h"
#include "core/callerwindow.h"
#include "core/labels.h"
#include "core/resulttargets.h"
#include "platform/inifile.h"
#include "platform/logicalscrollbar.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "screens/frmtestconsole.h"
#include "screens/posterwindowtest.h"
#include "screens/screenwindows.h"
#include "settings/calibrationmenu.h"
#include "settings/cmonitors.h"
#include "settings/frmdualmonitorconfig.h"
#include "support/fakescreens.h"
#include "support/recordingdisplaymodecontrol.h"
#include "support/recordingresulttarget.h"

// The test console on the offscreen screens MAIN (0, 0, 1920 x 1080) and TEST (1920, 0, 1280 x 1024), with
// the same two monitors listed by a fake and a recording display control, the examination and low-vision
// windows stood in for by recording targets.

namespace {

using Call = RecordingResultTarget::Call;
using Calls = std::vector<Call>;
using Mode = RecordingDisplayModeControl::Call;
using Modes = std::vector<Mode>;

// The two rectangles touch: kMain covers x 0 to 1919 and kTest begins at x 1920, so a window
// reaching past the right side of one lies partly on the other. They have to match the screens the
// offscreen platform is started with, because the tests compare real window geometry with them.
const QRect kMain(0, 0, 1920, 1080);
const QRect kTest(1920, 0, 1280, 1024);
// Marks the portrait calibration set in use.
constexpr double kPortraitBoxWidthMm = 99;
// SetUp writes only the portrait width, so this is the width the landscape set holds without any
// change. Reading 99 or 150 back therefore tells which of the two sets is current.
constexpr double kLandscapeBoxWidthMm = 150;

// The fakes and the recording targets are members, so they exist before SetUp runs and are
// destroyed only after TearDown has removed the pointers to them.
class TestConsole : public PosterWindow {
protected:
    void SetUp() override {
        PosterWindow::SetUp();
        // Filling the fake list creates no real screen, and the windows are placed on real ones. A
        // failure here ends SetUp, and GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        screens->add("MAIN", kMain, {}, true);
        screens->add("TEST", kTest);
        display->modes["MAIN"] = {1920, 1080, Landscape};
        display->modes["TEST"] = {1280, 1024, Landscape};
        gMonitors = std::make_unique<cMonitors>();
        // This index counts from 1: 2 means TEST, which is entry 1 of the fake list.
        gTestMonitorIndex = 2;
        gDualMonitorEnabled = true;
        // Nothing to restore unless a test records another resolution.
        gAppOptions->Calibration().setResWidth(1280);
        gAppOptions->Calibration().setResHeight(1024);
        gAppOptions->Calibration().vertical().BoxWidthMm = kPortraitBoxWidthMm;
        registerScreenWindows();
        // The same object is given twice after the name, so a write into a field and a request to
        // show the window both end up in its one list of calls, in the order they came.
        for (RecordingResultTarget* t : {&examination, &lowVision}) {
            ResultTargets::enter(t->objectName(), t, t);
        }
    }
    // The targets are taken out while the two recording members still exist. gMonitors goes last,
    // so that code run by the base's tear-down can still reach it.
    void TearDown() override {
        ResultTargets::clear();
        gDualMonitorEnabled = false;
        PosterWindow::TearDown();
        gMonitors.reset();
    }

    // The console of the caller, shown at that place on the main monitor.
    frmTestConsole* console(int32_t caller, QPoint at = {100, 60}) {
        auto* c = FormRegistry::form<frmTestConsole>();
        // The caller's code decides which tests the list holds, so it is set before the window is
        // shown. The move comes after show(), and the events are processed so that the new place
        // has taken effect when a test reads the geometry.
        c->setFormCaller(caller);
        c->show();
        c->move(at);
        QApplication::processEvents();
        return c;
    }
    // The entry is a position in the list and not a test id: for caller 3, entry 1 is the test
    // with id 2. Messages shown while the test starts are dropped at the end, so a later check of
    // the box counts only what came after the start.
    frmTestConsole* running(int32_t caller, int entry, QPoint at = {100, 60}) {
        frmTestConsole* c = console(caller, at);
        c->cboTest->setCurrentIndex(entry);
        c->cmdRun->click();
        box->clear();
        return c;
    }
    // Asks the registry at each call instead of keeping a pointer. After a stop it still gives a
    // window, so the tests check isLoaded() and not a null pointer.
    frmPoster* chart() { return FormRegistry::form<frmPoster>(); }
    // The state without a running test. It fits only a console whose list has entries, as Run
    // stays disabled for a caller without tests. The checks are not fatal, so a loop goes on to
    // its next case after a failure.
    static void expectIdle(const frmTestConsole* c) {
        EXPECT_TRUE(c->cboTest->isEnabled());
        EXPECT_TRUE(c->cmdRun->isEnabled());
        EXPECT_TRUE(c->cmdAzione[0]->isEnabled());
        EXPECT_TRUE(c->cmdAzione[1]->isEnabled());
        EXPECT_FALSE(c->cmdStop->isEnabled());
        EXPECT_FALSE(c->picOptions->isVisible());
    }
    // Keeps the order of the list, so a comparison also checks the sequence. An entry without a
    // number in its data would come out as 0, which is not one of the expected ids 1 to 6.
    static std::vector<int> entryIds(const QComboBox* list) {
        std::vector<int> out;
        for (int i = 0; i < list->count(); ++i) {
            out.push_back(list->itemData(i).toInt());
        }
        return out;
    }

    // Both replacements hold for the whole test and are undone after TearDown, in reverse order of
    // declaration, when gMonitors is already gone.
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl display;
    // The object name is also the key the target is entered under and the name recorded when it is
    // shown. In the cases below, callers 1 to 4 and 6 lead back to the examination, and 8, 9 and
    // 11 to the low-vision window.
    RecordingResultTarget examination{"frmExamination"};
    RecordingResultTarget lowVision{"frmLowVision"};
};

// A contrast field gets ids 5 and 6, an acuity field ids 1 to 4. Codes 0 and 7 belong to neither
// kind and must leave the list empty instead of falling back on one of the two.
TEST_F(TestConsole, TheListHoldsTheTestsOfTheCallersFieldKind) {
    struct Case {
        int32_t caller;
        std::vector<int> ids;
    };
    const std::vector<int> acuity{1, 2, 3, 4};
    const std::vector<int> contrast{5, 6};
    const Case cases[] = {{1, contrast}, {2, contrast}, {8, contrast}, {9, contrast}, {3, acuity},
                          {6, acuity},   {10, acuity},  {11, acuity},  {0, {}},       {7, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caller);
        frmTestConsole* c = console(k.caller);
        EXPECT_EQ(entryIds(c->cboTest), k.ids);
        // A filled list has its first entry chosen from the start, so Run works without a choice.
        // An empty combo box has the index -1, and Run is then disabled.
        EXPECT_EQ(c->cboTest->currentIndex(), k.ids.empty() ? -1 : 0);
        EXPECT_EQ(c->cmdRun->isEnabled(), !k.ids.empty());
        EXPECT_FALSE(c->cmdStop->isEnabled());
        EXPECT_FALSE(c->picOptions->isVisible());
        FormRegistry::unload(c);
        // processEvents() does not carry out deferred deletions, so they are sent by their event
        // type. Without this the window of one caller could still be there when the next case asks
        // for its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    frmTestConsole* c = console(2);
    EXPECT_EQ(c->cboTest->itemText(1), "Mars");
    EXPECT_EQ(c->windowTitle(), GetLabel(313));
    EXPECT_EQ(c->lblExecutionTest->text(), GetLabel(246));
    EXPECT_EQ(c->lblTestResult->text(), GetLabel(312));
    EXPECT_EQ(c->optOpto[8]->text(), GetLabel(28));
    // While it is open the console is itself a result target. The cast gives the address of its
    // ResultTarget base, the type the lookup returns, which need not be the address of the window
    // object.
    EXPECT_EQ(ResultTargets::find("frmTestConsole"), static_cast<ResultTarget*>(c));
}

// Three numbers describe one test: its place in the caller's list, its index and its type. Caller
// 2, entry 1 is index 5 and type 6; caller 3, entry 1 is index 1 and type 2. The type is the index
// plus one, while the entry counts from the start of the filtered list.
TEST_F(TestConsole, RunRestoresTurnsAndRunsTheTestOfTheEntrysIndexWithItsPanel) {
    struct Case {
        int32_t caller;
        int entry;
        int32_t index;
        int32_t testType;
        Modes turn;
        double boxWidthMm;
        // The widgets are looked up through functions because the console of a case is made only
        // inside the loop, after this table.
        std::vector<QWidget*> (*shown)(frmTestConsole*);
        std::vector<QWidget*> (*hidden)(frmTestConsole*);
    };
    // The recorded resolution, 1920 x 1080, differs from the mode of 1280 x 1024, so each run
    // first sets it back. As that comes before the turn, the turn swaps the restored sides and
    // asks for 1080 x 1920, not 1024 x 1280.
    const Mode restore{"resolution", "TEST", -1, 1920, 1080};
    const Case cases[] = {
        // The second contrast entry is MARS, index 5, landscape like the monitor.
        {2,
         1,
         5,
         6,
         {restore},
         kLandscapeBoxWidthMm,
         [](frmTestConsole* c) {
             return std::vector<QWidget*>{c->scrollSize, c->cboNumRows, c->optOpto[6]};
         },
         [](frmTestConsole* c) {
             return std::vector<QWidget*>{c->scrollContrast, c->chkInvert, c->optOpto[7]};
         }},
        // The second acuity entry is ETDRS, index 1, portrait by its options: the monitor is turned.
        {3,
         1,
         1,
         2,
         {restore, {"rotate", "TEST", Portrait, 1080, 1920}},
         kPortraitBoxWidthMm,
         [](frmTestConsole* c) {
             return std::vector<QWidget*>{c->scrollContrast, c->chkInvert, c->cboNumLettersForRow};
         },
         [](frmTestConsole* c) {
             return std::vector<QWidget*>{c->cboNumRows, c->optOpto[0]};
         }},
        // The fourth acuity entry is the duochrome test, index 3.
        {4,
         3,
         3,
         4,
         {restore},
         kLandscapeBoxWidthMm,
         [](frmTestConsole* c) {
             return std::vector<QWidget*>{c->scrollSize, c->scrollContrast, c->chkCursor, c->optOpto[0],
                                          c->lblNumRows};
         },
         [](frmTestConsole* c) {
             return std::vector<QWidget*>{c->chkInvert, c->optOpto[7], c->cboNumLettersForRow};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        gAppOptions->Calibration().setResWidth(1920);
        gAppOptions->Calibration().setResHeight(1080);
        // The recording control keeps the shape a turn has given the monitor. Without this reset
        // the case after ETDRS would start on a portrait monitor and record other changes.
        display->modes["TEST"] = {1280, 1024, Landscape};
        display->calls.clear();
        frmTestConsole* c = running(k.caller, k.entry);
        EXPECT_EQ(display->changes(), k.turn);
        EXPECT_EQ(c->runningTestIndex(), k.index);
        EXPECT_EQ(chart()->currentTestType(), k.testType);
        // A chart run from the console has the caller code 0, unlike the 7 it gets from the main
        // window's menu.
        EXPECT_EQ(chart()->FormCaller(), 0);
        EXPECT_EQ(gAppOptions->Calibration().BoxWidthMm(), k.boxWidthMm);
        EXPECT_TRUE(c->picOptions->isVisible());
        // isVisible() is also false for a widget whose parent is hidden. The check of the panel
        // just before is what gives the list of hidden controls its meaning: they are hidden one
        // by one, not along with the panel.
        for (QWidget* w : k.shown(c)) {
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        }
        for (QWidget* w : k.hidden(c)) {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
        // While a test runs the choice, Run, Cancel and Confirm are all locked, and only Stop of
        // the buttons checked here can be used.
        EXPECT_FALSE(c->cboTest->isEnabled());
        EXPECT_FALSE(c->cmdRun->isEnabled());
        EXPECT_FALSE(c->cmdAzione[0]->isEnabled());
        EXPECT_FALSE(c->cmdAzione[1]->isEnabled());
        EXPECT_TRUE(c->cmdStop->isEnabled());
        c->cmdStop->click();
        expectIdle(c);
        EXPECT_FALSE(chart()->isLoaded());
        FormRegistry::unload(c);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TestConsole, TheChartFillsTheTestMonitorUnlessTheConsoleStandsOnIt) {
    struct Case {
        const char* name;
        QPoint console;
        bool shown;
    };
    // What counts is whether the console is on the test monitor, not whether its corner lies on
    // its own. At x -40 or y -30 the corner is outside MAIN and the chart is still shown; at x
    // 2000, past the 1920 where TEST begins, it would cover the console and stays hidden.
    const Case cases[] = {
        {"right of and below its monitor's corner", {100, 60}, true},
        {"left of its monitor", {-40, 60}, true},
        {"above its monitor", {100, -30}, true},
        {"on the test monitor", {2000, 100}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        frmTestConsole* c = running(3, 0, k.console);
        frmPoster* f = chart();
        // Loaded and set up in either case, at the test monitor's size.
        EXPECT_TRUE(f->isLoaded());
        EXPECT_EQ(f->currentTestType(), 1);
        // The size is set even when the chart stays hidden, because the rows and lists are set up
        // for the size of the test monitor.
        EXPECT_EQ(f->size(), kTest.size());
        EXPECT_TRUE(c->picOptions->isVisible());
        EXPECT_GT(c->cboNumLettersForRow->count(), 0);
        EXPECT_EQ(f->isVisible(), k.shown);
        if (k.shown) {
            EXPECT_EQ(f->screen()->name(), "TEST");
            // The frame and not only the content has to equal the monitor, so a title bar or a
            // border would fail here.
            EXPECT_EQ(f->frameGeometry(), kTest);
            EXPECT_TRUE(f->windowState() & Qt::WindowMaximized);
        }
        c->cmdStop->click();
        FormRegistry::unload(c);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ETDRS is portrait by its options. A turn is asked only of a monitor of the other shape; when it is refused,
// the chart runs on the monitor as it stands if it fits there whole at the viewing distance, in the set of
// the shape the monitor has; otherwise the message says why and where the orientation is chosen, and the
// console stays usable.
TEST_F(TestConsole, ATurnIsTakenOnlyWhenNeededAndARefusedOneRunsTheChartOnlyWhereItFits) {
    // With modeControl false the fake control has no mode for TEST, so a turn fails without being
    // recorded. The answers are the results of the turns in order; when there are none left, a
    // turn succeeds.
    struct Case {
        const char* name;
        QRect testGeometry;
        bool modeControl;
        std::deque<int> answers;
        double distance;
        bool runs;
        Modes changes;
        double boxWidthMm;
    };
    // No recorded resolution: only the turns count here.
    gAppOptions->Calibration().setResWidth(-1);
    gAppOptions->Calibration().setResHeight(-1);
    const QRect portrait(1920, 0, 1024, 1280);
    // The sides of 1280 x 1024 swapped, as the turn asks for the new width and height along with
    // the orientation.
    const Mode turn{"rotate", "TEST", Portrait, 1024, 1280};
    // Letters grow in proportion to the distance: at 0.5 m they have a twelfth of their size at 6
    // m, which is why the chart fits the unturned monitor at the first distance and not at the
    // second. A square monitor counts as having the needed shape: no turn is asked, and the
    // portrait set is used.
    const Case cases[] = {
        {"turned", kTest, true, {}, 6, true, {turn}, kPortraitBoxWidthMm},
        {"refused, too far to fit",
         kTest,
         true,
         {DisplayChange::BadMode},
         6,
         false,
         {turn},
         kLandscapeBoxWidthMm},
        {"no mode control, too far to fit", kTest, false, {}, 6, false, {}, kLandscapeBoxWidthMm},
        {"refused, fits as it stands",
         kTest,
         true,
         {DisplayChange::BadMode},
         0.5,
         true,
         {turn},
         kLandscapeBoxWidthMm},
        {"no mode control, fits as it stands", kTest, false, {}, 0.5, true, {}, kLandscapeBoxWidthMm},
        {"portrait already, no mode control", portrait, false, {}, 6, true, {}, kPortraitBoxWidthMm},
        {"square, no mode control", QRect(1920, 0, 1024, 1024), false, {}, 6, true, {}, kPortraitBoxWidthMm},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Entry 1 is TEST, the second one added. Only the fake list gets the new shape; the real
        // offscreen screen keeps its 1280 x 1024.
        screens->list[1].geometry = screens->list[1].workArea = k.testGeometry;
        display->modes.erase("TEST");
        if (k.modeControl) {
            display->modes["TEST"] = {1280, 1024, Landscape};
        }
        display->results = k.answers;
        display->calls.clear();
        gAppOptions->setTestDistanceMeter(k.distance);
        // The case before may have left the portrait set current. SwapOptions() makes the set of
        // the selected mode the one in use, so both calls are needed, in this order.
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
        frmTestConsole* c = console(3);
        c->cboTest->setCurrentIndex(1);
        dialogs.clear();
        c->cmdRun->click();
        EXPECT_EQ(display->changes(), k.changes);
        EXPECT_EQ(chart()->isLoaded(), k.runs);
        EXPECT_EQ(gAppOptions->Calibration().BoxWidthMm(), k.boxWidthMm);
        // The selected mode and the current values have to agree: 1 goes with the width 99, 0 with
        // 150. A refused turn must not leave the portrait mode selected over the landscape values.
        EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(),
                  k.boxWidthMm == kPortraitBoxWidthMm ? 1 : 0);
        if (k.runs) {
            EXPECT_TRUE(box->shown().empty());
            EXPECT_EQ(chart()->currentTestType(), 2);
            EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestDistance"});
            c->cmdStop->click();
        } else {
            ASSERT_EQ(box->shown().size(), 1u);
            const QString& text = box->shown()[0].prompt;
            // A control that knows the monitor gives the refusal it was told to give; without a
            // mode for TEST the reason is that there is no such output.
            const int code = k.modeControl ? DisplayChange::BadMode : DisplayChange::NoOutput;
            // The first call fills %1 to %10 with the ten labels in their order, and the second
            // puts the code into the one place left, %11. The last line is thus label 2280, a
            // space and the code in brackets.
            EXPECT_EQ(text.toStdString(),
                      QStringLiteral("%1.\n%2\n%3 %4 > %5 > %6 (%7: %8).\n%9\n(%10 %11)")
                          .arg(GetLabel(1211), GetLabel(1990), GetLabel(1992), GetLabel(37), GetLabel(38),
                               GetLabel(316), GetLabel(317), GetLabel(14), GetLabel(2281), GetLabel(2280))
                          .arg(code)
                          .toStdString());
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbExclamation);
            // The turn is settled before the set-up asks for the distance, so a refused run has
            // opened no dialog.
            EXPECT_TRUE(dialogs.asked().empty());
            expectIdle(c);
            EXPECT_FALSE(chart()->isVisible());
        }
        box->clear();
        FormRegistry::unload(c);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Escape on the set-up's distance question is its Cancel: no test starts, the chart leaves the test monitor,
// which is turned back to the shape it had with its calibration set current again, and the console is back
// at Run, from which the test then starts.
TEST_F(TestConsole, EscapeOnTheDistanceQuestionStartsNoTestAndGivesTheTestMonitorBack) {
    struct Case {
        const char* name;
        QRect testGeometry;
        DisplayMode mode;
        Modes changes;
        double boxWidthMm;
    };
    gAppOptions->Calibration().setResWidth(-1);
    gAppOptions->Calibration().setResHeight(-1);
    gAppOptions->setTestDistanceMeter(6);
    // In the first case two turns are expected, to 1024 x 1280 and back to 1280 x 1024. In the
    // second the monitor has the right shape from the start, so cancelling must not turn it to
    // landscape either.
    const Case cases[] = {
        {"turned for the test",
         kTest,
         {1280, 1024, Landscape},
         {{"rotate", "TEST", Portrait, 1024, 1280}, {"rotate", "TEST", Landscape, 1280, 1024}},
         kLandscapeBoxWidthMm},
        {"of the test's shape already",
         QRect(1920, 0, 1024, 1280),
         {1024, 1280, Portrait},
         {},
         kPortraitBoxWidthMm},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        screens->list[1].geometry = screens->list[1].workArea = k.testGeometry;
        display->modes["TEST"] = k.mode;
        display->calls.clear();
        // The orientation also serves as the calibration mode: Landscape selects the set with the
        // width 150, Portrait the one with 99. The check after the Escape compares with the same
        // value.
        const int32_t shape = k.mode.orientation;
        gAppOptions->Calibration().setSelectedTestResolutionMode(shape);
        gAppOptions->Calibration().SwapOptions();
        frmTestConsole* c = console(3);
        c->cboTest->setCurrentIndex(1);
        dialogs.clear();
        dialogs.then([](QDialog* d) {
            // Typed where the keyboard goes once the question is the active window: before that the focus
            // is still on the console, which takes the Escape for itself.
            EXPECT_TRUE(QTest::qWaitFor([d] { return d->isActiveWindow(); }, 3000))
                << "the question never became the active window";
            // The key goes to the widget with the focus, as it would from a keyboard, and to the
            // dialog itself when no widget has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Escape);
            if (d->isVisible()) {
                ADD_FAILURE() << "Escape did not close the question";
                // The click on Run does not return while the question is open. Closing it here
                // lets the test end with a failure instead of hanging.
                d->reject();
            }
        });
        c->cmdRun->click();
        EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestDistance"});
        EXPECT_EQ(display->changes(), k.changes);
        EXPECT_FALSE(chart()->isLoaded());
        EXPECT_FALSE(chart()->isVisible());
        expectIdle(c);
        EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), shape);
        EXPECT_EQ(gAppOptions->Calibration().BoxWidthMm(), k.boxWidthMm);
        // The text after << is evaluated only when the check fails. There is then at least one
        // prompt, so index 0 exists.
        EXPECT_TRUE(box->shown().empty()) << box->prompts()[0];
        EXPECT_TRUE(examination.calls.empty());
        EXPECT_EQ(c->txtResult->text(), "");

        // Run again, the question answered: the test runs.
        dialogs.clear();
        c->cmdRun->click();
        EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestDistance"});
        EXPECT_TRUE(chart()->isVisible());
        EXPECT_EQ(chart()->currentTestType(), 2);
        EXPECT_TRUE(c->cmdStop->isEnabled());
        EXPECT_TRUE(c->picOptions->isVisible());
        c->cmdStop->click();
        FormRegistry::unload(c);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// At Run the values go from the chart to the console, and from then on changes go from the console
// to the chart only. The first half checks the copy, the table the way to the chart, and the end
// that nothing comes back.
TEST_F(TestConsole, TheConsolesControlsReachTheChartAndNotBack) {
    frmTestConsole* c = running(3, 0);
    frmPoster* f = chart();
    const int chartsOwn = f->cboNumLettersForRow->currentIndex();
    // A second run empties the lists of the first before it copies them again.
    c->cmdStop->click();
    c->cmdRun->click();
    // Copied from the chart, whose own selection stays.
    ASSERT_GT(f->cboNumLettersForRow->count(), 1);
    // The console shows index 0 after the copy. If that had been passed on, the chart would now
    // read 0 too, which can be noticed only when its own selection was another one.
    EXPECT_NE(chartsOwn, 0);
    EXPECT_EQ(f->cboNumLettersForRow->currentIndex(), chartsOwn);
    // This is after the second run: had the entries of the first been kept, the console would hold
    // twice as many as the chart.
    EXPECT_EQ(c->cboNumLettersForRow->count(), f->cboNumLettersForRow->count());
    EXPECT_EQ(c->cboNumLettersForRow->itemData(1), f->cboNumLettersForRow->itemData(1));
    EXPECT_EQ(c->cboNumLettersForRow->currentIndex(), 0);
    EXPECT_EQ(c->cboNumRows->count(), f->cboNumRows->count());
    EXPECT_EQ(c->scrollSize->Min(), f->scrollSize->Min());
    EXPECT_EQ(c->scrollSize->Max(), f->scrollSize->Max());
    EXPECT_EQ(c->scrollSize->Value(), f->scrollSize->Value());
    EXPECT_EQ(c->scrollContrast->maximum(), f->scrollContrast->maximum());
    EXPECT_FALSE(c->copying());

    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> reached;
    };
    // The optotype buttons count from 0 and the optotypes from 1, so button 2 has to give optotype
    // 3. For the size the console is set to its minimum, which the end of the test uses as the
    // opposite of the chart's maximum.
    const Case cases[] = {
        {"letters per row", [&] { c->cboNumLettersForRow->setCurrentIndex(1); },
         [&] { return f->cboNumLettersForRow->currentIndex() == 1; }},
        {"rows", [&] { c->cboNumRows->setCurrentIndex(c->cboNumRows->count() - 1); },
         [&] { return f->cboNumRows->currentIndex() == f->cboNumRows->count() - 1; }},
        {"size", [&] { c->scrollSize->setLogicalValue(c->scrollSize->Min()); },
         [&] { return f->scrollSize->Value() == c->scrollSize->Min(); }},
        {"contrast", [&] { c->scrollContrast->setValue(3); },
         [&] {
             // Two empty labels would also be equal, hence the demand for a text that is not
             // empty.
             return f->scrollContrast->value() == 3 &&
                    c->lblContrastValue->text() == f->lblContrastValue->text() &&
                    !f->lblContrastValue->text().isEmpty();
         }},
        {"invert", [&] { c->chkInvert->click(); }, [&] { return f->chkInvert->isChecked(); }},
        {"cursor", [&] { c->chkCursor->click(); }, [&] { return f->chkCursor->isChecked(); }},
        {"mask", [&] { c->chkMask->click(); }, [&] { return f->chkMask->isChecked(); }},
        {"optotype", [&] { c->optOpto[2]->click(); }, [&] { return f->currentOptotype() == 3; }},
    };
    // The cases build on one console and their changes stay. The checks after the loop rely on
    // what they leave: index 1 for the letters, 3 for the contrast, and invert switched on by its
    // single click.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.act();
        EXPECT_TRUE(k.reached());
    }

    const int size = c->scrollSize->Value();
    const int contrast = c->scrollContrast->value();
    const QString contrastText = c->lblContrastValue->text();
    // Each chart control is moved away from what the console shows: the size to its maximum
    // against the minimum, the contrast to 0 against 3, invert off against on, the list to 0
    // against 1. A value coming back would therefore change something visible.
    f->scrollSize->setLogicalValue(f->scrollSize->Max());
    f->scrollContrast->setValue(0);
    f->chkInvert->setChecked(false);
    f->cboNumLettersForRow->setCurrentIndex(0);
    EXPECT_EQ(c->scrollSize->Value(), size);
    EXPECT_EQ(c->scrollContrast->value(), contrast);
    EXPECT_EQ(c->lblContrastValue->text(), contrastText);
    EXPECT_TRUE(c->chkInvert->isChecked());
    EXPECT_EQ(c->cboNumLettersForRow->currentIndex(), 1);
}

TEST_F(TestConsole, ALetterClickedOnTheChartEndsTheRunWithItsResult) {
    // With a comma as decimal sign, the check for ',' below shows that the result is written in
    // the user's number format and not with a fixed dot.
    const ScopedLocale locale(commaLocale());
    // Left from the main menu's chart: the console gives it its own caller code.
    chart()->setFormCaller(7);
    frmTestConsole* c = running(3, 0);
    frmPoster* f = chart();
    const CPoster& p = f->poster();
    // The value of the size bar is the number of the page shown, and its EndIndex is the last row
    // on that page, so the letter is one that can be clicked now.
    const int32_t row = p.pages().item(f->scrollSize->Value())->EndIndex();
    const CLetter& letter = *p.rows().item(row)->Letters()->item(1);
    const double tpp = f->twipsPerPixel();
    // The letter's measures are in twips and the click needs pixels. The point is in the middle of
    // the cursor mark's width and half that width above its top, where the letter stands. With
    // left 3000, width 600, top 4500 and 15 twips per pixel it is (3300 / 15, 4200 / 15), that is
    // (220, 280).
    const QPoint at(qRound((letter.CursorLeft() + letter.CursorWidth() / 2.0) / tpp),
                    qRound((letter.CursorTop() - letter.CursorWidth() / 2.0) / tpp));
    // The confirmation is asked while mouseClick() is still running, so its answer has to be ready
    // before the click.
    box->answer(vbmsg::vbYes);
    QTest::mouseClick(f->picPoster, Qt::LeftButton, {}, at);
    EXPECT_EQ(c->txtResult->text(), vb::CStr(p.getProgressionItemVisus(row)));
    EXPECT_TRUE(c->txtResult->text().contains(','));
    EXPECT_EQ(c->txtResult->cursorPosition(), 0);
    EXPECT_FALSE(f->isLoaded());
    EXPECT_FALSE(f->isVisible());
    expectIdle(c);
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(examination.calls.empty());
    // Once more, as the write-back's own stop comes after the one of the changed box.
    c->cmdStop_Click();
    // The slot is called directly because Stop is disabled by now and a click on it would do
    // nothing. A second stop must leave the idle state as it is.
    expectIdle(c);
}

// Every question of a test run from the console stands over the console, on the examiner's monitor: the
// chart's set-up message and distance dialog, the ETDRS letters read, the confirmation; and the console's own
// message when the test monitor refuses to turn. The boxes are the program's own, not the recording ones.
TEST_F(TestConsole, EveryQuestionOfATestRunFromTheConsoleStandsOverTheConsole) {
    struct Seen {
        QString what;
        QString screen;
        bool overConsole;
    };
    std::vector<Seen> seen;
    frmTestConsole* c = nullptr;
    // Wraps an answer so that the text or name, the screen and the place are noted while the
    // dialog is still open. The console is captured by reference because the pointer is still null
    // when this function is made. The middle of the dialog is compared, as a dialog may be larger
    // than the console.
    const auto noted = [&](ScriptedModals::Answer answer) {
        return [&seen, &c, answer](QDialog* d) {
            const auto* b = qobject_cast<QMessageBox*>(d);
            seen.push_back({b ? b->text() : d->objectName(), d->screen()->name(),
                            c->frameGeometry().contains(d->frameGeometry().center())});
            answer(d);
        };
    };
    const auto yes = [](QDialog* d) {
        if (auto* b = qobject_cast<QMessageBox*>(d)) {
            b->button(QMessageBox::Yes)->click();
        }
    };
    // The call hands back the recording service, which is kept here until the last question has
    // been asked. With none set, MsgBox opens real message boxes, whose place can be measured and
    // which the scripted answers can close.
    std::unique_ptr<MsgBoxService> recording = setMsgBoxService(nullptr);
    // The chart, the row and the letter are looked up anew at each click, because the second test
    // sets up other rows than the first.
    const auto clickLetter = [&] {
        frmPoster* f = chart();
        const CPoster& p = f->poster();
        const int32_t row = p.pages().item(f->scrollSize->Value())->EndIndex();
        const CLetter& letter = *p.rows().item(row)->Letters()->item(1);
        const double tpp = f->twipsPerPixel();
        QTest::mouseClick(f->picPoster, Qt::LeftButton, {},
                          QPoint(qRound((letter.CursorLeft() + letter.CursorWidth() / 2.0) / tpp),
                                 qRound((letter.CursorTop() - letter.CursorWidth() / 2.0) / tpp)));
    };

    // LogMAR: the distance message at the set-up, then the confirmation.
    c = console(3);
    dialogs.then(noted(ScriptedModals::confirm()));
    c->cmdRun->click();
    ASSERT_TRUE(chart()->isVisible());
    ASSERT_EQ(chart()->screen()->name(), "TEST");
    dialogs.then(noted(yes));
    clickLetter();
    EXPECT_FALSE(c->txtResult->text().isEmpty());
    expectIdle(c);

    // ETDRS: the distance dialog at the set-up, the letters read and the confirmation at the click.
    c->cboTest->setCurrentIndex(1);
    dialogs.then(noted(ScriptedModals::confirm()));
    c->cmdRun->click();
    ASSERT_TRUE(chart()->isVisible());
    // Scripted answers are used up in the order they were added, one for each dialog: the first
    // goes to the letters read, the second to the confirmation.
    dialogs.then(noted(ScriptedModals::confirm()));
    dialogs.then(noted(yes));
    clickLetter();
    EXPECT_FALSE(c->txtResult->text().isEmpty());
    expectIdle(c);

    // A refused turn, told at Run; the monitor back in landscape first.
    c->txtResult->clear();
    display->modes["TEST"] = {1280, 1024, Landscape};
    display->results = {DisplayChange::BadMode};
    // At a short distance the chart would run unturned and there would be no message. At 6 m it
    // does not fit, so the refusal has to be told.
    gAppOptions->setTestDistanceMeter(6);
    dialogs.then(noted(ScriptedModals::confirm()));
    c->cmdRun->click();
    setMsgBoxService(std::move(recording));

    // Two questions come from LogMAR, three from ETDRS and one from the refused turn. The check is
    // fatal because the names below and the fixed positions 2 to 4 rely on exactly six.
    ASSERT_EQ(seen.size(), 6u);
    const char* kinds[] = {"distance message",     "LogMAR confirmation", "frmSelTestDistance",
                           "frmSelTestNumLetters", "ETDRS confirmation",  "refused turn"};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(kinds[i]);
        EXPECT_EQ(seen[i].screen, "MAIN") << seen[i].what.toStdString();
        EXPECT_TRUE(seen[i].overConsole) << seen[i].what.toStdString();
    }
    EXPECT_EQ(seen[2].what, "frmSelTestDistance");
    EXPECT_EQ(seen[3].what, "frmSelTestNumLetters");
    EXPECT_TRUE(seen[4].what.startsWith(GetLabel(35)));
    expectIdle(c);
}

// The selection dialogs of a console run stand whole on the console's monitor, also where the console
// reaches past that monitor's side: never on the test monitor, facing the patient, nor where no monitor is.
// Each belongs to the console, which the window system keeps it above.
TEST_F(TestConsole, ADialogOfTheRunStandsWholeOnTheConsolesMonitorAndBelongsToTheConsole) {
    struct Seen {
        QString side;
        QString name;
        QString screen;
        QRect frame;
        bool owned;
    };
    std::vector<Seen> seen;
    for (const char* side : {"right", "left"}) {
        frmTestConsole* c = console(3);
        // Its middle 20 pixels inside the side of the desk monitor.
        const int half = c->frameGeometry().width() / 2;
        // QRect::right() is the last pixel, 1919, so 1 is added to get the edge. A console 600
        // wide goes to x 1600 and reaches 280 pixels onto TEST, or to x -280 on the left; its
        // middle, at x 1900 or 20, keeps it on MAIN in both cases.
        c->move(side == std::string("right") ? kMain.right() + 1 - 20 - half : 20 - half, 400);
        QApplication::processEvents();
        ASSERT_EQ(c->screen()->name(), "MAIN");
        const auto noted = [&seen, c, side](QDialog* d) {
            // The transient parent is what tells the window system to keep the dialog above the
            // console. It is read while the dialog is open, and a missing window handle counts as
            // not owned.
            const QWindow* handle = d->windowHandle();
            seen.push_back({side, d->objectName(), d->screen()->name(), d->frameGeometry(),
                            handle && handle->transientParent() == c->windowHandle()});
            ScriptedModals::confirm()(d);
        };
        // ETDRS: the distance dialog at the set-up, the letters read at the click.
        c->cboTest->setCurrentIndex(1);
        dialogs.then(noted);
        c->cmdRun->click();
        ASSERT_TRUE(chart()->isVisible());
        frmPoster* f = chart();
        const CPoster& p = f->poster();
        const int32_t row = p.pages().item(f->scrollSize->Value())->EndIndex();
        const CLetter& letter = *p.rows().item(row)->Letters()->item(1);
        const double tpp = f->twipsPerPixel();
        dialogs.then(noted);
        // The recording message box is still in use in this test, so the confirmation does not
        // pass through the scripted dialogs. That leaves two dialogs for each side, four in all.
        box->answer(vbmsg::vbYes);
        QTest::mouseClick(f->picPoster, Qt::LeftButton, {},
                          QPoint(qRound((letter.CursorLeft() + letter.CursorWidth() / 2.0) / tpp),
                                 qRound((letter.CursorTop() - letter.CursorWidth() / 2.0) / tpp)));
        EXPECT_FALSE(c->txtResult->text().isEmpty());
        expectIdle(c);
        FormRegistry::unload(c);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(seen.size(), 4u);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.side.toStdString() + " " + s.name.toStdString());
        EXPECT_EQ(s.screen, "MAIN");
        // The whole frame is compared here, not only its middle: a dialog centred on a console
        // that reaches past the side would stick out with it unless it were moved back in.
        EXPECT_TRUE(kMain.contains(s.frame))
            << s.frame.width() << "x" << s.frame.height() << "+" << s.frame.x() << "+" << s.frame.y();
        EXPECT_TRUE(s.owned);
    }
    EXPECT_EQ(seen[0].name, "frmSelTestDistance");
    EXPECT_EQ(seen[1].name, "frmSelTestNumLetters");
}

// However its test stopped, the console gives the questions back: a box asked from the window the examiner
// works in then stands over that window, not over the console.
TEST_F(TestConsole, AStoppedTestGivesTheQuestionsBackToTheWindowTheExaminerWorksIn) {
    // A plain window stands in for the one the examiner works in. It lies away from the console's
    // place at (100, 60), so the middle of a box tells which of the two it was put over.
    QWidget record;
    record.setObjectName("record");
    record.setGeometry(1200, 500, 500, 400);
    const auto clickLetter = [this] {
        frmPoster* f = chart();
        const CPoster& p = f->poster();
        const int32_t row = p.pages().item(f->scrollSize->Value())->EndIndex();
        const CLetter& letter = *p.rows().item(row)->Letters()->item(1);
        const double tpp = f->twipsPerPixel();
        QTest::mouseClick(f->picPoster, Qt::LeftButton, {},
                          QPoint(qRound((letter.CursorLeft() + letter.CursorWidth() / 2.0) / tpp),
                                 qRound((letter.CursorTop() - letter.CursorWidth() / 2.0) / tpp)));
    };
    struct Way {
        const char* name;
        std::function<void(frmTestConsole*)> stop;
    };
    const Way ways[] = {
        {"Stop", [](frmTestConsole* c) { c->cmdStop->click(); }},
        {"a key typed into the result box", [](frmTestConsole* c) { QTest::keyClick(c->txtResult, '5'); }},
        {"a letter's result confirmed",
         [&](frmTestConsole*) {
             box->answer(vbmsg::vbYes);
             clickLetter();
         }},
    };
    // Asks one real message box with the record active and returns the window its middle lies in.
    // The result stays "elsewhere" if the box never opens or stands over neither window.
    const auto askedFromTheRecord = [&](frmTestConsole* c) {
        record.show();
        record.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return record.isActiveWindow(); }, 5000));
        std::unique_ptr<MsgBoxService> recording = setMsgBoxService(nullptr);
        QString over = "elsewhere";
        dialogs.then([&over, &record, c](QDialog* d) {
            const QPoint middle = d->frameGeometry().center();
            over = record.frameGeometry().contains(middle) ? "record"
                   : c->frameGeometry().contains(middle)   ? "console"
                                                           : "elsewhere";
            ScriptedModals::cancel()(d);
        });
        // MsgBox() returns only when the scripted answer has closed the box, so the place is
        // already noted when the recording service is put back.
        MsgBox(QStringLiteral("Salvare la scheda?"), vbmsg::vbOKOnly);
        setMsgBoxService(std::move(recording));
        return over;
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        frmTestConsole* c = running(3, 0);
        ASSERT_TRUE(chart()->isVisible());
        way.stop(c);
        expectIdle(c);
        ASSERT_TRUE(c->isVisible());
        EXPECT_EQ(askedFromTheRecord(c).toStdString(), "record");
    }

    // Here no chart is ever shown, so the questions have to be given back by the path of the
    // failed start and not by a stop of the run.
    SCOPED_TRACE("a refused turn");
    display->results = {DisplayChange::BadMode};
    gAppOptions->setTestDistanceMeter(6);
    frmTestConsole* c = console(3);
    c->cboTest->setCurrentIndex(1);
    box->clear();
    // No keeps the dual-monitor dialog shut, so only the record and the console are there for the
    // box that follows.
    box->answer(vbmsg::vbNo);
    c->cmdRun->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1211))) << box->shown()[0].prompt.toStdString();
    expectIdle(c);
    EXPECT_EQ(askedFromTheRecord(c).toStdString(), "record");
}

// ETDRS, portrait by its options, on a test monitor that refuses to turn and too far for the chart to fit as
// it stands: the message says so in words, with the refusal's code after them, and asks whether to open the
// dual-monitor dialog, which the examiner cannot reach from the hidden main window. No leaves the console as
// it was; Yes shows the dialog over the console, and once ETDRS is set to landscape there and confirmed, Run
// shows the chart.
TEST_F(TestConsole, ARefusedTurnOffersTheDualMonitorDialogAndRunThenShowsTheChart) {
    // The fixture registers only the screen windows. The dialog offered by the message needs its
    // own factory, which is taken out again at the end of the test.
    registerCalibrationWindows();
    std::unique_ptr<MsgBoxService> recording = setMsgBoxService(nullptr);
    gAppOptions->Calibration().setResWidth(-1);
    gAppOptions->Calibration().setResHeight(-1);
    gAppOptions->setTestDistanceMeter(6);
    ASSERT_EQ(gAppOptions->Etdrs().ResolutionMode(), Portrait);
    // One refusal for each of the first two runs. The third needs no answer, because a landscape
    // chart asks for no turn.
    display->results = {DisplayChange::BadMode, DisplayChange::BadMode};
    std::vector<QString> texts;
    frmTestConsole* c = console(3);
    // Makes the handler for one message: it keeps the text, checks the place and the default
    // button, and then clicks the button asked for with the mouse. ASSERT_NE needs a function
    // without a result, which the inner lambda is.
    const auto answer = [&texts, c](QMessageBox::StandardButton button) {
        return [&texts, c, button](QDialog* d) {
            auto* b = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(b, nullptr) << d->objectName().toStdString();
            texts.push_back(b->text());
            EXPECT_EQ(b->screen()->name(), "MAIN");
            EXPECT_TRUE(c->frameGeometry().contains(b->frameGeometry().center()));
            EXPECT_EQ(b->defaultButton(), b->button(QMessageBox::Yes));
            QTest::mouseClick(b->button(button), Qt::LeftButton);
        };
    };
    // The entry is found by the test's id, 2, and not by its place in the list.
    c->cboTest->setCurrentIndex(c->cboTest->findData(2));

    dialogs.then(answer(QMessageBox::No));
    c->cmdRun->click();
    ASSERT_EQ(texts.size(), 1u);
    const QString text = texts[0];
    const QString code = QStringLiteral("(%1 %2)").arg(GetLabel(2280)).arg(DisplayChange::BadMode);
    EXPECT_TRUE(text.startsWith(GetLabel(1211) + ".\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(GetLabel(2281) + "\n" + code)) << text.toStdString();
    // The code stands only after the words.
    EXPECT_EQ(text.count(QString::number(DisplayChange::BadMode)), 1) << text.toStdString();
    for (const int label : {1990, 1992, 37, 38, 316, 317, 14}) {
        EXPECT_TRUE(text.contains(GetLabel(label))) << label << ": " << text.toStdString();
    }
    EXPECT_FALSE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    EXPECT_FALSE(chart()->isLoaded());
    expectIdle(c);

    dialogs.then(answer(QMessageBox::Yes));
    c->cmdRun->click();
    ASSERT_EQ(texts.size(), 2u);
    // The same text again shows that the first refusal, answered with No, changed neither the
    // choice of the test nor the reason given.
    EXPECT_EQ(texts[1], text);
    expectIdle(c);
    // The click on Run has returned and the dialog is still open: it is modeless, so the console
    // is idle and can be used beside it.
    ASSERT_TRUE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    frmDualMonitorConfig* dual = FormRegistry::form<frmDualMonitorConfig>();
    ASSERT_TRUE(dual->isVisible());
    EXPECT_FALSE(dual->isModal());
    EXPECT_EQ(dual->screen()->name(), "MAIN");
    EXPECT_TRUE(c->frameGeometry().contains(dual->frameGeometry().center()));
    // Centred across the console (taller than the console, it keeps to the top of the screen).
    EXPECT_NEAR(dual->frameGeometry().center().x(), c->frameGeometry().center().x(), 1);
    EXPECT_EQ(dual->cboRes[1]->currentText(), "Verticale");
    // Up moves to the entry before the current one, so one key press changes the second list from
    // portrait to landscape.
    QTest::keyClick(dual->cboRes[1], Qt::Key_Up);
    EXPECT_EQ(dual->cboRes[1]->currentText(), "Orizzontale");
    QTest::mouseClick(dual->cmdAzione[1], Qt::LeftButton);
    EXPECT_FALSE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    // Read back from the file, so the choice is known to be stored and not only held in memory; 0
    // stands for landscape.
    EXPECT_EQ(IniFile(folder.iniPath()).readString("TEST_ETDRS", "RESOLUTIONMODE", "").toStdString(), "0");

    // The two refused turns are still in the list of calls. Emptied here, it shows that the last
    // run asks for no change at all.
    display->calls.clear();
    dialogs.clear();
    c->cmdRun->click();
    setMsgBoxService(std::move(recording));
    FormRegistry::unregisterFactory(QStringLiteral("frmDualMonitorConfig"));
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_TRUE(display->changes().empty());
    ASSERT_TRUE(chart()->isVisible());
    EXPECT_EQ(chart()->screen()->name(), "TEST");
    EXPECT_EQ(chart()->currentTestType(), 2);
    EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestDistance"});
    c->cmdStop->click();
}

// The result box can be used during a run, unlike the list and the buttons beside Stop. A change
// of its text is what stops the test, and the typed character has to stay in it.
TEST_F(TestConsole, AKeyTypedIntoTheResultBoxEndsTheRun) {
    frmTestConsole* c = running(2, 0);
    ASSERT_TRUE(chart()->isVisible());
    QTest::keyClick(c->txtResult, '5');
    EXPECT_FALSE(chart()->isLoaded());
    EXPECT_FALSE(chart()->isVisible());
    expectIdle(c);
    EXPECT_EQ(c->txtResult->text(), "5");
}

TEST_F(TestConsole, ConfirmWritesTheNumberIntoTheCallersFieldAndShowsTheCaller) {
    struct Case {
        const char* name;
        QLocale locale;
        int32_t caller;
        const char* typed;
        RecordingResultTarget* caller_;
        const char* field;
        const char* written;
    };
    // The text is read in the user's number format and written back in its shortest form: "0,80"
    // becomes "0,8", spaces around a number are dropped, and in "1,000.5" the comma only groups,
    // giving 1000.5. Acuity callers write into an av_value field and contrast callers into a
    // sen_con field.
    const Case cases[] = {
        {"comma", commaLocale(), 4, "0,80", &examination, "txtRef_os_av_value", "0,8"},
        {"comma, lens section", commaLocale(), 6, "1", &examination, "txtZel_os_av_value", "1"},
        {"dot", dotLocale(), 1, " 1.25 ", &examination, "txtRef_od_sen_con", "1.25"},
        {"dot, grouped", dotLocale(), 9, "1,000.5", &lowVision, "txtRef_os_sen_con", "1000.5"},
        {"dot, low vision acuity", dotLocale(), 11, "0.5", &lowVision, "txtRef_os_av_value", "0.5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ScopedLocale locale(k.locale);
        examination.calls.clear();
        lowVision.calls.clear();
        frmTestConsole* c = console(k.caller);
        c->txtResult->setText(k.typed);
        c->cmdAzione[1]->click();
        EXPECT_TRUE(box->shown().empty());
        // The order counts as well: the value is in the field before the caller's window is shown.
        EXPECT_EQ(k.caller_->calls,
                  (Calls{{"field", k.field, -1, k.written}, {"show", k.caller_->objectName(), -1, {}}}));
        RecordingResultTarget* other = k.caller_ == &examination ? &lowVision : &examination;
        EXPECT_TRUE(other->calls.empty());
        EXPECT_FALSE(c->isVisible());
        // The entry is gone as soon as the console closes, before the window itself is deleted by
        // the events sent next.
        EXPECT_EQ(ResultTargets::find("frmTestConsole"), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TestConsole, ConfirmRefusesATextThatIsNotANumberAndStays) {
    const ScopedLocale locale(dotLocale());
    for (const char* typed : {"abc", "", "0,5x"}) {
        SCOPED_TRACE(typed);
        frmTestConsole* c = console(3);
        c->txtResult->setText(typed);
        // The console stays open after each refusal and is used again for the next text, so the
        // old message has to go for the count of one to hold.
        box->clear();
        c->cmdAzione[1]->click();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(312) + " " + GetLabel(169));
        EXPECT_EQ(box->shown()[0].title, GetLabel(170));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbInformation);
        EXPECT_TRUE(examination.calls.empty());
        EXPECT_TRUE(c->isVisible());
        EXPECT_EQ(ResultTargets::find("frmTestConsole"), static_cast<ResultTarget*>(c));
    }
}

TEST_F(TestConsole, CancelAndTheFrameCloseWriteNothingAndShowTheCaller) {
    struct Case {
        const char* name;
        int32_t caller;
        bool run;
        bool byFrame;
        RecordingResultTarget* shown;
    };
    const Case cases[] = {
        {"cancel, examination", 3, false, false, &examination},
        {"cancel, low vision", 8, false, false, &lowVision},
        {"frame, low vision", 11, false, true, &lowVision},
        {"frame while a test runs", 2, true, true, &examination},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        examination.calls.clear();
        lowVision.calls.clear();
        frmTestConsole* c = console(k.caller);
        // A valid number is in the box, so a wrong write would show up as a field call. It is set
        // before Run because a change of the text during a run would stop the test.
        c->txtResult->setText("0.5");
        if (k.run) {
            c->cmdRun->click();
            ASSERT_TRUE(chart()->isVisible());
        }
        if (k.byFrame) {
            // Closes the window as its frame button would, which is possible during a run although
            // Cancel is disabled then. The chart has to go with it.
            c->close();
        } else {
            c->cmdAzione[0]->click();
        }
        EXPECT_FALSE(c->isVisible());
        EXPECT_FALSE(chart()->isLoaded());
        EXPECT_EQ(k.shown->calls, (Calls{{"show", k.shown->objectName(), -1, {}}}));
        RecordingResultTarget* other = k.shown == &examination ? &lowVision : &examination;
        EXPECT_TRUE(other->calls.empty());
        EXPECT_EQ(ResultTargets::find("frmTestConsole"), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TestConsole, TheRecordWindowsFindItByItsDesignName) {
    QWidget* w = FormRegistry::byName("frmTestConsole");
    ASSERT_NE(qobject_cast<frmTestConsole*>(w), nullptr);
    // setProperty() returns true only for a property the class declares. For an unknown name it
    // would store a dynamic property and return false, and FormCaller() would not change.
    EXPECT_TRUE(w->setProperty("FormCaller", 9));
    EXPECT_EQ(qobject_cast<frmTestConsole*>(w)->FormCaller(), 9);
    // The examination and low-vision windows reach it through the caller interface.
    auto* caller = dynamic_cast<CallerWindow*>(w);
    // The cast goes from QWidget to an interface beside it, which works only when the actual
    // object has both as bases; otherwise it gives null.
    ASSERT_NE(caller, nullptr);
    caller->setFormCaller(int16_t{3});
    caller->showTestWindow();
    EXPECT_EQ(qobject_cast<frmTestConsole*>(w)->FormCaller(), 3);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(qobject_cast<frmTestConsole*>(w)->isModal());
}

}  // namespace
