/*
 * Exercises the dialog that assigns an orientation to each of nine tests and starts calibration
 * for either shape. Confirm writes the choices and the calibration resolution in one go, while
 * cancel leaves both the file and the live options alone. The two calibration buttons turn the
 * second monitor and make the matching set current. If the turn is refused, calibration opens only
 * when the monitor already has the requested shape; otherwise a message gives the refusal code.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/inifile.h"
#include "settings/cmonitors.h"
#include "settings/frmdualmonitorconfig.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/fileevents.h"
#include "support/recordingdisplaymodecontrol.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

namespace {

class DualMonitorDialog : public DatabaseTest {
protected:
    // DP-1 is the primary screen and DP-2 the one to be turned, so DP-2 is the output whose
    // current mode the fake control has to know. Both screens are added before the monitors object
    // is built.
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

// Each row shows its test's stored orientation (-1: no choice) and confirm writes all nine, the untouched row
// without a choice as -1 again, and the recorded calibration resolution.
TEST_F(DualMonitorDialog, ShowsEachTestsOrientationAndSavesAllNine) {
    // Each row pairs a settings section with a reader for its option. The readers capture nothing,
    // so they convert to plain function pointers and serve both the live options and the ones
    // loaded again. Except for TEST_FLAG, the chosen value differs from the shown one, so a row
    // that was not saved is noticed.
    const struct {
        const char* section;
        int32_t (*mode)(CAppOptions&);
        int shown;
        int chosen;
    } rows[] = {
        {"TEST_LOGMAR", [](CAppOptions& o) { return o.LogMar().ResolutionMode(); }, 0, 1},
        {"TEST_ETDRS", [](CAppOptions& o) { return o.Etdrs().ResolutionMode(); }, 1, 0},
        {"TEST_FLAG", [](CAppOptions& o) { return o.Flag().ResolutionMode(); }, -1, -1},
        {"TEST_DUAL_COLOR", [](CAppOptions& o) { return o.DualColor().ResolutionMode(); }, 0, 1},
        {"TEST_PELLI_ROBSON", [](CAppOptions& o) { return o.PelliRobson().ResolutionMode(); }, -1, 0},
        {"TEST_MARS", [](CAppOptions& o) { return o.Mars().ResolutionMode(); }, 1, 0},
        {"TEST_BINOCULAR", [](CAppOptions& o) { return o.Binocular().ResolutionMode(); }, 0, 1},
        {"TEST_BLIND_SPOT", [](CAppOptions& o) { return o.BlindSpot().ResolutionMode(); }, 1, 0},
        {"TEST_ASTIGMATIC", [](CAppOptions& o) { return o.Astigmatic().ResolutionMode(); }, 1, 0},
    };
    // The dialog shows the store, which holds one value that the file lacks.
    gAppOptions->Astigmatic().setResolutionMode(1);
    // Created after the store was changed, so the last row has to show 1.
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    EXPECT_EQ(dialog->cboRes[0]->currentText(), "Orizzontale");
    EXPECT_EQ(dialog->cboRes[1]->currentText(), "Verticale");
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(dialog->cboRes[i]->count(), 2) << rows[i].section;
        // A combo box reports index -1 when nothing is selected, which matches the stored -1 for
        // no choice.
        EXPECT_EQ(dialog->cboRes[i]->currentIndex(), rows[i].shown) << rows[i].section;
        dialog->cboRes[i]->setCurrentIndex(rows[i].chosen);
    }
    // Set while the dialog is already open, so confirm must save the resolution as it stands at
    // that moment.
    gAppOptions->Calibration().setResWidth(1366);
    gAppOptions->Calibration().setResHeight(768);

    // Starts watching just before the click, so the fixture's own writing of the file is not
    // counted.
    FileEvents events(folder.iniPath());
    dialog->cmdAzione[1]->click();
    EXPECT_FALSE(FormRegistry::isLoaded<frmDualMonitorConfig>());
    // The orientations and the resolution reach the file together.
    EXPECT_EQ(events.opens(), 1);
    EXPECT_EQ(events.replacements(), 1);
    CAppOptions saved(folder.path(), "veltrix");
    saved.LoadOptions();
    const IniFile written(folder.iniPath());
    for (const auto& row : rows) {
        EXPECT_EQ(row.mode(*gAppOptions), row.chosen) << row.section;
        EXPECT_EQ(row.mode(saved), row.chosen) << row.section;
        // The fallback text "missing" tells an absent key from one that was really written as -1,
        // which the options object alone might not show.
        EXPECT_EQ(written.readString(row.section, "RESOLUTIONMODE", "missing"), QString::number(row.chosen))
            << row.section;
    }
    EXPECT_EQ(saved.Calibration().ResWidth(), 1366);
    EXPECT_EQ(saved.Calibration().ResHeight(), 768);
}

TEST_F(DualMonitorDialog, CancelStoresNothing) {
    const QByteArray before = folder.readFile("veltrix.ini");
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    // Moves the first row from its stored 0 to 1, so the check for 0 after cancel has a real
    // change to reject.
    dialog->cboRes[0]->setCurrentIndex(1);
    dialog->cmdAzione[0]->click();
    EXPECT_EQ(folder.readFile("veltrix.ini"), before);
    EXPECT_EQ(gAppOptions->LogMar().ResolutionMode(), 0);
}

TEST_F(DualMonitorDialog, CalibrationButtonsTurnTheTestMonitorAndSelectTheSet) {
    // Portrait comes first because the monitor starts in landscape; each click then asks for a
    // real turn. Width and height trade places with the orientation: 1920 by 1080 becomes 1080 by
    // 1920 and back again.
    const struct {
        int button;
        int orientation;
        int width, height;
    } cases[] = {{1, 1, 1080, 1920}, {0, 0, 1920, 1080}};
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    for (const auto& c : cases) {
        // Forgets earlier calls, so that the single change expected belongs to this click.
        control->calls.clear();
        dialog->cmdCal[c.button]->click();
        const auto changes = control->changes();
        ASSERT_EQ(changes.size(), 1u) << c.button;
        EXPECT_EQ(changes[0].output, "DP-2");
        EXPECT_EQ(changes[0].orientation, c.orientation);
        EXPECT_EQ(changes[0].width, c.width);
        EXPECT_EQ(changes[0].height, c.height);
        EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), c.orientation);
        // Picks the stored set for the requested orientation; the current set must equal it, which
        // shows that the swap followed the mode change.
        const CalibrationSet& stored = c.orientation == 0 ? gAppOptions->Calibration().horizontal()
                                                          : gAppOptions->Calibration().vertical();
        EXPECT_EQ(gAppOptions->Calibration().current(), stored);
    }
}

// A refused turn opens the calibration only for the shape the monitor has: a set measured on the other shape
// would draw every chart of that orientation at a false size.
TEST_F(DualMonitorDialog, ARefusedTurnCalibratesOnlyTheShapeTheMonitorHas) {
    ScopedRecordingMsgBox box;
    // A plain dialog takes the place of the calibration form, and its visibility tells whether
    // calibration was opened.
    FormRegistry::registerFactory("frmCalibration", [] { return FormRegistry::form<QDialog>(); });
    // Both turns are refused on the same landscape monitor. Portrait does not match its shape, so
    // calibration stays closed; landscape does match, so it opens although the mode could not be
    // set.
    const struct {
        const char* name;
        int button;
        int refusal;
        bool opens;
    } cases[] = {
        {"portrait refused on a landscape monitor", 1, DisplayChange::BadMode, false},
        {"landscape, no mode control, landscape monitor", 0, DisplayChange::Unsupported, true},
    };
    auto* dialog = FormRegistry::form<frmDualMonitorConfig>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        // Puts the landscape set back before each case. After the refused portrait turn the mode
        // must still be 0, not the 1 of the button that was clicked.
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
        control->results = {c.refusal};
        dialog->cmdCal[c.button]->click();
        EXPECT_EQ(FormRegistry::form<QDialog>()->isVisible(), c.opens);
        EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), c.opens ? c.button : 0);
        if (c.opens) {
            EXPECT_TRUE(box->shown().empty());
        } else {
            ASSERT_EQ(box->shown().size(), 1u);
            // The first arg call fills %1 and %2 with the two labels, and the second puts the
            // refusal code into %3.
            EXPECT_EQ(box->shown()[0].prompt,
                      QStringLiteral("%1.\n(%2 %3)").arg(GetLabel(1211), GetLabel(2280)).arg(c.refusal));
        }
        // Hidden again so that a dialog opened in one case is not taken as opened in a later one.
        FormRegistry::form<QDialog>()->hide();
    }
    // Removes the factory so that the plain dialog does not stay registered under this name after
    // the test.
    FormRegistry::unregisterFactory("frmCalibration");
}
