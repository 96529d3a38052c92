/*
 * Checks that the calibration window stays centred on the second screen when it moves to its next
 * step. The fixture builds the globals the form works with, namely options, language and monitors,
 * and turns dual monitor mode on. The test then places the form, fills in its fields, advances it
 * and measures it again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "platform/optotypefonts.h"
#include "settings/cmonitors.h"
#include "settings/frmcalibration.h"
#include "settings/testmonitorplacement.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

// On the offscreen screens MAIN (0, 0, 1920 x 1080) and TEST (1920, 0, 1280 x 1024).

namespace {

class CalibrationOnTestMonitor : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(loadOptotypeFonts(VELTRIX_PROGRAM_DIR));
        // The options file has to be in the folder before LoadOptions() runs. The folder is a
        // member, so it outlives the options that TearDown releases.
        folder.writeFile("veltrix.ini", TempProgramFolder::testData("options/sample.ini"));
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        gLanguage = std::make_unique<CLanguage>();
        gMonitors = std::make_unique<cMonitors>();
        gDualMonitorEnabled = true;
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
    }
    void TearDown() override {
        // The form is deleted before the globals it was created with.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gMonitors.reset();
        gLanguage.reset();
        gAppOptions.reset();
        gDualMonitorEnabled = false;
        DatabaseTest::TearDown();
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
};

void expectCentredOnTest(const QWidget* w) {
    const QRect area(1920, 0, 1280, 1024);
    const QRect frame = w->frameGeometry();
    EXPECT_EQ(w->screen()->name(), "TEST");
    // Containment is checked as well as the centre, as a frame too large for the screen could
    // still be centred. One pixel of tolerance absorbs integer halving.
    EXPECT_TRUE(area.contains(frame));
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
}

}  // namespace

TEST_F(CalibrationOnTestMonitor, StaysCentredThereThroughBothSteps) {
    auto* w = FormRegistry::form<frmCalibration>();
    CenterOnTestMonitor(w, nullptr);
    QApplication::processEvents();
    expectCentredOnTest(w);
    w->txtShapeHeight->setText("10");
    w->txtShapeWidth->setText("10");
    w->cmdSroll[1]->click();
    QApplication::processEvents();
    // Stops here if the click did not advance the form, since the next check would then merely
    // repeat the first.
    ASSERT_EQ(w->step(), 1);
    expectCentredOnTest(w);
}
