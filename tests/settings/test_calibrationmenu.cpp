/*
 * Checks which dialog OpenScreenCalibration leads to. With one monitor, or with the dual-monitor
 * switch off, it makes the landscape set current and runs the calibration dialog modally. With two
 * monitors and the switch on, it tries to turn the test monitor and shows the dual-monitor dialog
 * whether or not the turn succeeds. Fake screens and a recording mode control supply the monitors
 * and note each requested turn.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "settings/calibrationmenu.h"
#include "settings/cmonitors.h"
#include "settings/frmdualmonitorconfig.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/recordingdisplaymodecontrol.h"

namespace {

// Stands in for the calibration dialog: records how it was opened.
class CalibrationStandIn : public QDialog {
public:
    static inline int modalRuns = 0;
    // Returns at once instead of starting an event loop, so a modal opening is counted without
    // blocking the test.
    int exec() override {
        ++modalRuns;
        return 0;
    }
};

class CalibrationMenu : public DatabaseTest {
protected:
    // Starts with the portrait set current, whose width is 99 against 150 for landscape. A later
    // reading of 150 therefore proves that the call under test switched the set.
    void SetUp() override {
        DatabaseTest::SetUp();
        gAppOptions = std::make_unique<CAppOptions>();
        gAppOptions->Calibration().horizontal().BoxWidthMm = 150;
        gAppOptions->Calibration().vertical().BoxWidthMm = 99;
        gAppOptions->Calibration().setSelectedTestResolutionMode(1);
        gAppOptions->Calibration().SwapOptions();
        FormRegistry::registerFactory("frmCalibration",
                                      [] { return FormRegistry::form<CalibrationStandIn>(); });
        CalibrationStandIn::modalRuns = 0;
    }
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gMonitors.reset();
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }
    // The screens and their modes are set up before the monitors object is built. With a count of
    // 2 the second screen lies to the right of the primary one, starting at x = 1920.
    void monitors(int count) {
        screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
        control->modes["DP-1"] = {1920, 1080, Landscape};
        if (count > 1) {
            screens->add("DP-2", {1920, 0, 1920, 1080});
            control->modes["DP-2"] = {1920, 1080, Landscape};
        }
        gMonitors = std::make_unique<cMonitors>();
    }

    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
};

}  // namespace

TEST_F(CalibrationMenu, OneMonitorOrSwitchOffOpensTheDialogModalWithoutTurning) {
    // Each pair fails just one condition for the dual-monitor path: one monitor with the switch
    // on, then two monitors with it off.
    for (const auto& [count, dual] : {std::pair{1, true}, std::pair{2, false}}) {
        monitors(count);
        gDualMonitorEnabled = dual;
        OpenScreenCalibration(nullptr);
        EXPECT_EQ(CalibrationStandIn::modalRuns, 1);
        EXPECT_TRUE(control->changes().empty());
        EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
        EXPECT_EQ(gAppOptions->Calibration().BoxWidthMm(), 150);  // landscape made current first
        CalibrationStandIn::modalRuns = 0;
        // monitors() adds to the list, so without clearing it the second pass would hold DP-1
        // twice.
        screens->list.clear();
    }
}

TEST_F(CalibrationMenu, ATestMonitorThatTurnsGetsTheDualMonitorDialog) {
    monitors(2);
    gDualMonitorEnabled = true;
    OpenScreenCalibration(nullptr);
    const auto changes = control->changes();
    ASSERT_EQ(changes.size(), 2u);  // already landscape: the first turn changes nothing
    // The monitor is turned to portrait and then back to landscape, so the trial leaves it in the
    // orientation it started with.
    EXPECT_EQ(changes[0].orientation, 1);
    EXPECT_EQ(changes[1].orientation, 0);
    EXPECT_TRUE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    EXPECT_EQ(CalibrationStandIn::modalRuns, 0);
}

// The orientation of each test lives in the dual-monitor dialog: a test monitor that cannot turn reaches it
// too, and calibrates from there the shape it has.
TEST_F(CalibrationMenu, ATestMonitorThatRefusesToTurnGetsTheDualMonitorDialogToo) {
    monitors(2);
    gDualMonitorEnabled = true;
    // The first requested turn is answered with a refusal. Since nothing was turned, no second
    // request to turn back may follow, hence the single change expected below.
    control->results = {DisplayChange::BadMode};
    OpenScreenCalibration(nullptr);
    EXPECT_EQ(control->changes().size(), 1u);
    ASSERT_TRUE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->cboRes[1]->isEnabled());
    EXPECT_EQ(CalibrationStandIn::modalRuns, 0);
    EXPECT_FALSE(FormRegistry::form<CalibrationStandIn>()->isVisible());
}
