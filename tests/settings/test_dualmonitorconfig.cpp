#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "settings/cmonitors.h"
#include "settings/frmdualmonitorconfig.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/fileevents.h"
#include "support/recordingdisplaymodecontrol.h"
#include "support/tempprogramfolder.h"

namespace {

class DualMonitorDialog : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        folder.writeFile("veltrix.ini", TempProgramFolder::testData("options/sample.ini"));
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
        screens->add("DP-2", {1920, 0, 1920, 1080});
        control->modes["DP-2"] = {1920, 1080, Landscape};
        gMonitors = std::make_unique<cMonitors>();
    }
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gMonitors.reset();
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }

    TempProgramFolder folder;
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
};

}  // namespace

TEST_F(DualMonitorDialog, ShowsEachTestsOrientationAndSavesAllNine) {
    // The sample holds 0 for LogMAR, 1 for ETDRS, nothing for the flag chart, 1 for the blind spot.
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    EXPECT_EQ(dialog->cboRes[0]->currentText(), "Orizzontale");
    EXPECT_EQ(dialog->cboRes[1]->currentText(), "Verticale");
    EXPECT_EQ(dialog->cboRes[2]->currentIndex(), -1);
    EXPECT_EQ(dialog->cboRes[7]->currentIndex(), 1);
    EXPECT_EQ(dialog->cboRes[0]->count(), 2);

    dialog->cboRes[0]->setCurrentIndex(1);
    FileEvents events(folder.iniPath());
    dialog->cmdAzione[1]->click();
    // The orientations and the resolution reach the file together.
    EXPECT_EQ(events.opens(), 1);
    EXPECT_EQ(events.replacements(), 1);
    EXPECT_EQ(gAppOptions->LogMar().ResolutionMode(), 1);
    EXPECT_EQ(gAppOptions->Flag().ResolutionMode(), -1);  // no choice stays no choice
    CAppOptions saved(folder.path(), "veltrix");
    saved.LoadOptions();
    EXPECT_EQ(saved.LogMar().ResolutionMode(), 1);
    EXPECT_EQ(saved.Etdrs().ResolutionMode(), 1);
    EXPECT_EQ(saved.Flag().ResolutionMode(), -1);
    EXPECT_FALSE(FormRegistry::isLoaded<frmDualMonitorConfig>());
}

TEST_F(DualMonitorDialog, CancelStoresNothing) {
    const QByteArray before = folder.readFile("veltrix.ini");
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    dialog->cboRes[0]->setCurrentIndex(1);
    dialog->cmdAzione[0]->click();
    EXPECT_EQ(folder.readFile("veltrix.ini"), before);
    EXPECT_EQ(gAppOptions->LogMar().ResolutionMode(), 0);
}

TEST_F(DualMonitorDialog, CalibrationButtonsTurnTheTestMonitorAndSelectTheSet) {
    const struct {
        int button;
        int orientation;
        int width, height;
    } cases[] = {{1, 1, 1080, 1920}, {0, 0, 1920, 1080}};
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    for (const auto& c : cases) {
        control->calls.clear();
        dialog->cmdCal[c.button]->click();
        const auto changes = control->changes();
        ASSERT_EQ(changes.size(), 1u) << c.button;
        EXPECT_EQ(changes[0].output, "DP-2");
        EXPECT_EQ(changes[0].orientation, c.orientation);
        EXPECT_EQ(changes[0].width, c.width);
        EXPECT_EQ(changes[0].height, c.height);
        EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), c.orientation);
        const CalibrationSet& stored = c.orientation == 0 ? gAppOptions->Calibration().horizontal()
                                                          : gAppOptions->Calibration().vertical();
        EXPECT_EQ(gAppOptions->Calibration().current(), stored);
    }
}
