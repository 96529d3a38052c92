/*
 * Checks how the examination and low-vision records open their test windows through
 * TestScreensBridge, using fake screens and a recorder in place of real display changes. Two
 * fixtures build on the database fixture: the first installs the bridge and registers a fake
 * console under its design name, the second adds a program folder, one sentence, one word list and
 * a portrait calibration. A click on a record's test button goes through the bridge to a chart, a
 * reading screen or the console, and the tests read back the caller code, the visible windows and
 * the recorded changes. Windows live in the form registry and the bridge is global, so TearDown
 * must undo both after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/testscreensbridge.h"
#include "chart/ctestscaleitem.h"
#include "core/callerwindow.h"
#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/ccalibrationoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/recordlist.h"
#include "core/updatelocaldatabase.h"
#include "examination/frmexamination.h"
#include "lowvision/frmlowvision.h"
#include "platform/formregistry.h"
#include "platform/vb.h"
#include "screens/ctestqysimulator.h"
#include "screens/frmposter.h"
#include "screens/frmposterlowvision.h"
#include "support/chartcalibration.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/recordingdisplaymodecontrol.h"
#include "support/recordingmsgbox.h"
#include "support/scopedmonitors.h"
#include "support/tempprogramfolder.h"

namespace {

using Call = RecordingDisplayModeControl::Call;

// The test console as the bridge reaches it by its design name.
class FakeConsole : public QWidget, public CallerWindow {
public:
    void setFormCaller(int16_t code) override { caller = code; }
    void showTestWindow() override { show(); }
    // Stays 0 until a caller code arrives; the tests expect 9 or 4, so 0 would mean the console
    // was never told who opened it.
    int16_t caller = 0;
};

class TestScreensOfTheProgram : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }
    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal assertion only leaves the function it stands in, so the base SetUp can fail and
        // still return here.
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        // The factory hands out the registry's own instance, so FormRegistry::form<FakeConsole>()
        // in a test is the very window the bridge opened by name.
        FormRegistry::registerFactory("frmTestConsole", [] { return FormRegistry::form<FakeConsole>(); });
        // install gives back the bridge that was in place; it is kept so that TearDown can put it
        // back.
        previous = TestScreens::install(std::make_unique<TestScreensBridge>());
    }
    void TearDown() override {
        TestScreens::install(std::move(previous));
        FormRegistry::unregisterFactory("frmTestConsole");
        FormRegistry::unloadAll();
        // Deferred deletes wait for an event loop that does not run here, so they are sent by
        // hand, before the database fixture is taken down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A global switch: left on, it would carry over into the next test.
        gDualMonitorEnabled = false;
        DatabaseTest::TearDown();
    }
    std::unique_ptr<TestScreens> previous;
    ScopedRecordingMsgBox box;
};

// A record list whose refresh does nothing, so that a lookup by the design name finds a list
// without loading the real window.
class NoRecordList : public QWidget, public RecordList {
public:
    void refreshExaminations() override {}
};

// The low-vision record with the real chart window and reading screen: one sentence and a word list of
// three words in a program folder of the test's own, the chart calibration in use.
class LowVisionTestsOfTheProgram : public TestScreensOfTheProgram {
protected:
    void SetUp() override {
        TestScreensOfTheProgram::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        ASSERT_TRUE(QDir(folder.path()).mkpath("brisvuedata"));
        folder.writeFile("brisvuedata/BV_TEST_IT_1.txt", "uno\tdue\ttre\r\n");
        // With a single sentence left, and the same text in both languages, the reading test
        // depends neither on a choice of sentence nor on the language.
        configSql("DELETE FROM tblLowVisionQySentence");
        configSql(
            "INSERT INTO tblLowVisionQySentence (lvqysentence_id, lvqysentence_IT, lvqysentence_EN, enabled) "
            "VALUES (1, 'Hoh', 'Hoh', 1)");
        FormRegistry::registerFactory(RecordList::kDesignName,
                                      [] { return FormRegistry::form<NoRecordList>(); });
    }
    void TearDown() override {
        // Unloaded and deleted here, not left to the base TearDown, so that the windows are gone
        // before gApp is reset.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FormRegistry::unregisterFactory(RecordList::kDesignName);
        gApp.reset();
        TestScreensOfTheProgram::TearDown();
    }
    // The monitors of the test, the calibration recorded at 1920 x 1080 and the portrait set in use.
    void monitors(int count) {
        // Smaller than the 1920 x 1080 of the calibration, so that starting a chart has to record
        // a resolution change.
        fakeScreens->add("DP-1", {0, 0, 1280, 1024}, {}, true);
        if (count > 1) {
            // Begins at x = 1280, where the first monitor ends, so the two lie side by side
            // without overlap.
            fakeScreens->add("DP-2", {1280, 0, 1920, 1080});
        }
        scopedMonitors = std::make_unique<ScopedMonitors>();
        useChartCalibration();
        // 100 differs from the 253 expected once the landscape set is back, so LetterHeightPixel()
        // tells which set is in use.
        gAppOptions->Calibration().setLetterHeightPixelVertical(100);
        gAppOptions->Calibration().setSelectedTestResolutionMode(1);
        // Must follow the two setters: it brings the set of the selected mode into use.
        gAppOptions->Calibration().SwapOptions();
        scopedMonitors->calibratedAt(1920, 1080);
    }
    frmLowVision* record() {
        auto* w = FormRegistry::form<frmLowVision>();
        w->setMode(1);
        w->setIDPaziente(1);
        w->showRecord();
        QApplication::processEvents();
        return w;
    }
    static frmPosterLowVision* readingScreen() {
        // form() would load a missing window, so isLoaded is asked first and a screen that never
        // opened comes back as null.
        return FormRegistry::isLoaded<frmPosterLowVision>() ? FormRegistry::form<frmPosterLowVision>()
                                                            : nullptr;
    }
    // Space on the reading screen once its start timer has fired.
    static void answer(frmPosterLowVision* screen) {
        // Emits the timer's signal directly, so the test starts without waiting for the interval.
        // The screen may be deleted by the end of this method; callers must not use the pointer
        // afterwards.
        QMetaObject::invokeMethod(screen->TimerIniTest, "timeout");
        QTest::keyClick(screen, Qt::Key_Space);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempProgramFolder folder;
    ScopedFakeScreens fakeScreens;
    ScopedRecordingDisplayModeControl control;
    // A pointer because it is built in monitors(), after the screens are added. Declared last, it
    // is destroyed first, while the fake screens still exist.
    std::unique_ptr<ScopedMonitors> scopedMonitors;
};

}  // namespace

TEST_F(LowVisionTestsOfTheProgram, OneMonitorTheChartWindowAndAFreshReadingScreenForEachReadingTest) {
    monitors(1);
    frmLowVision* w = record();
    // This acuity comes back as the TargetVisus() of both reading tests below.
    w->txtRef_od_av_value->setText("0.2");

    QTest::mouseClick(w->cmdTest[1], Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    frmPoster* chart = FormRegistry::form<frmPoster>();
    EXPECT_TRUE(chart->isVisible());
    // Caller codes do not follow the button index: cmdTest[1] gives 10 and cmdTest[2] gives 9,
    // while cmdTest[4] gives 12 and cmdTest[8] gives 16.
    EXPECT_EQ(chart->FormCaller(), 10);
    EXPECT_EQ(control->changes(), (std::vector<Call>{{"resolution", "DP-1", -1, 1920, 1080}}));
    EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
    EXPECT_EQ(gAppOptions->Calibration().LetterHeightPixel(), 253);
    FormRegistry::unload(chart);
    w->showRecord();

    // The simulator: the 50 cm message, then the reading screen; Space writes the acuity of the sentence.
    QTest::mouseClick(w->cmdStart[0], Qt::LeftButton);
    ASSERT_TRUE(w->cmdTest[4]->isEnabled());
    // Drops the messages so far, so that the count of one below covers this click alone.
    box->clear();
    // A reading screen left loaded from before gives way to a fresh one.
    QPointer<frmPosterLowVision> leftOver = FormRegistry::form<frmPosterLowVision>();
    QTest::mouseClick(w->cmdTest[4], Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leftOver.isNull());
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(33) + " 50 cm !");
    QPointer<frmPosterLowVision> first = readingScreen();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->RunningTest(), 11);
    EXPECT_EQ(first->FormCaller(), 12);
    EXPECT_DOUBLE_EQ(first->TargetVisus(), 0.2);
    QMetaObject::invokeMethod(first->TimerIniTest, "timeout");
    ASSERT_NE(first->sentenceTest(), nullptr);
    // Taken before Space is pressed, because the key closes the screen and its sentence test goes
    // with it.
    const QString acuity =
        vb::CStr(vb::Round(first->sentenceTest()->ProgressionItems()->item(1)->Visus(), 2));
    QTest::keyClick(first, Qt::Key_Space);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtQy4_av[0]->text(), acuity);
    // The slot just answered is closed and the next one opens.
    EXPECT_FALSE(w->cmdTest[4]->isEnabled());
    EXPECT_TRUE(w->cmdTest[5]->isEnabled());

    // An exercise: word list 1, stopped by Space, the slot red and the file button shown.
    QTest::mouseClick(w->cmdStart[1], Qt::LeftButton);
    box->clear();
    QTest::mouseClick(w->cmdTest[8], Qt::LeftButton);
    EXPECT_EQ(box->shown().size(), 1u);
    frmPosterLowVision* second = readingScreen();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->RunningTest(), 12);
    EXPECT_EQ(second->BrisvueFileIndex(), 1);
    EXPECT_EQ(second->FormCaller(), 16);
    EXPECT_DOUBLE_EQ(second->TargetVisus(), 0.2);
    answer(second);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->slotStatus(0), "0");
    // Colours here keep red in the low byte, so 0x0000FF is red and not blue.
    EXPECT_EQ(vb::fromQColor(w->txtBsv_ES_status[0]->palette().color(QPalette::Base)), 0x0000FF);
    // isHidden looks at the button's own state, whereas isVisible would also depend on its parents
    // being shown.
    EXPECT_FALSE(w->cmdBrisvueIni->isHidden());
    EXPECT_FALSE(w->cmdTest[8]->isEnabled());
}

TEST_F(LowVisionTestsOfTheProgram, TwoMonitorsWithTheSwitchOnTheConsoleForChartsOnlyAndNoDisplayChange) {
    monitors(2);
    gDualMonitorEnabled = true;
    frmLowVision* w = record();
    QTest::mouseClick(w->cmdTest[2], Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(FormRegistry::form<FakeConsole>()->caller, 9);
    EXPECT_TRUE(FormRegistry::form<FakeConsole>()->isVisible());
    EXPECT_TRUE(control->changes().empty());
    EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 1);
    // Asked with isLoaded, since form() would itself create the chart window.
    EXPECT_FALSE(FormRegistry::isLoaded<frmPoster>());

    // The reading tests run on the reading screen as with one monitor.
    w->showRecord();
    w->txtQyTargetVisus->setText("0.1");
    // The simulator's start button is not pressed in this test, so the target and the enabled
    // button are set by hand.
    w->cmdTest[4]->setEnabled(true);
    QTest::mouseClick(w->cmdTest[4], Qt::LeftButton);
    // The list was empty after the console opened, so this one change belongs to the reading test,
    // and it falls on DP-1 even with the switch on.
    EXPECT_EQ(control->changes(), (std::vector<Call>{{"resolution", "DP-1", -1, 1920, 1080}}));
    EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
    frmPosterLowVision* screen = readingScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->FormCaller(), 12);
    EXPECT_DOUBLE_EQ(screen->TargetVisus(), 0.1);
    // Escape: the record again, nothing written.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtQy4_av[0]->text(), "");
}

TEST_F(TestScreensOfTheProgram, MonitorsResolutionAndTheConsoleByName) {
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
    screens->add("DP-1", {0, 0, 1280, 1024}, {}, true);
    ScopedMonitors monitors;
    monitors.calibratedAt(1920, 1080);
    TestScreens* bridge = TestScreens::instance();
    EXPECT_EQ(bridge->monitorCount(), 1);
    bridge->restoreTestResolution(1);
    EXPECT_EQ(control->changes(), (std::vector<Call>{{"resolution", "DP-1", -1, 1920, 1080}}));
    // No factory is registered under this name, so showTest reports false; the registered console
    // below gives true and receives the code 4.
    EXPECT_FALSE(bridge->showTest("frmNoSuchWindow", 1));
    EXPECT_TRUE(bridge->showTest("frmTestConsole", 4));
    EXPECT_EQ(FormRegistry::form<FakeConsole>()->caller, 4);
}

// With two monitors and the switch on the examination's tests go to the console, the display untouched.
TEST_F(TestScreensOfTheProgram, TheExaminationStartsTheConsoleOnTwoMonitorsWithTheSwitchOn) {
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
    screens->add("DP-1", {0, 0, 1280, 1024}, {}, true);
    screens->add("DP-2", {1280, 0, 1920, 1080});
    ScopedMonitors monitors;
    monitors.calibratedAt(1920, 1080);
    gDualMonitorEnabled = true;
    EXPECT_EQ(TestScreens::instance()->monitorCount(), 2);
    QPointer<frmExamination> w = new frmExamination;
    w->setIDPaziente(1);
    w->setMode(1);
    w->showRecord();
    QApplication::processEvents();
    QTest::mouseClick(w->cmdTest[3], Qt::LeftButton);
    EXPECT_EQ(FormRegistry::form<FakeConsole>()->caller, 4);
    EXPECT_TRUE(FormRegistry::form<FakeConsole>()->isVisible());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(control->changes().empty());
    // Made with new and not through the registry, so the test deletes it itself; if the window has
    // already gone, the QPointer is null and the delete does nothing.
    delete w.data();
}
