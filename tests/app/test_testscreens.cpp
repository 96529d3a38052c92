#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/testscreensbridge.h"
#include "core/callerwindow.h"
#include "core/cappoptions.h"
#include "core/ccalibrationoptions.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "examination/frmexamination.h"
#include "platform/formregistry.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/recordingdisplaymodecontrol.h"
#include "support/recordingmsgbox.h"
#include "support/scopedmonitors.h"

namespace {

using Call = RecordingDisplayModeControl::Call;

// The test console as the bridge reaches it by its design name.
class FakeConsole : public QWidget, public CallerWindow {
public:
    void setFormCaller(int16_t code) override { caller = code; }
    void showTestWindow() override { show(); }
    int16_t caller = 0;
};

class TestScreensOfTheProgram : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }
    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        FormRegistry::registerFactory("frmTestConsole", [] { return FormRegistry::form<FakeConsole>(); });
        previous = TestScreens::install(std::make_unique<TestScreensBridge>());
    }
    void TearDown() override {
        TestScreens::install(std::move(previous));
        FormRegistry::unregisterFactory("frmTestConsole");
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gDualMonitorEnabled = false;
        DatabaseTest::TearDown();
    }
    std::unique_ptr<TestScreens> previous;
    ScopedRecordingMsgBox box;
};

}  // namespace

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
    delete w.data();
}
