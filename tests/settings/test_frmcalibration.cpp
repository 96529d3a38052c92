/*
 * Drives the calibration form through its two steps by clicking its buttons, and checks the result
 * on screen, in the working options and in the ini file. The fixture supplies a temporary program
 * folder, one fake 1280 x 1024 screen and the global options, language and monitor list. A typical
 * test opens the form, enters the measured height and width to reach step two, changes the letter
 * pixel by pixel, then confirms or cancels. Saved values are read back through a second options
 * object, so they come from disk and not from memory.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <vector>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/utility.h"
#include "platform/formregistry.h"
#include "platform/optotypefonts.h"
#include "platform/picturesurface.h"
#include "settings/cmonitors.h"
#include "settings/frmcalibration.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/fileevents.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

namespace {

// The box of the pixels drawn in that colour.
QRect boundsOf(const QImage& image, QRgb colour) {
    // Starts out null. Uniting a null rectangle with a pixel gives that pixel, so the first match
    // sets the box, and without a match the result stays null with width and height 0.
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, so only red, green and blue are compared.
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                r |= QRect(x, y, 1, 1);
            }
        }
    }
    return r;
}

class Calibration : public DatabaseTest {
protected:
    // The ini file has to be in the folder before the options load. The landscape box and
    // orientation 0 are set before SwapOptions, which brings the chosen set into the working
    // values; the sizes expected in step two are worked out from this 4500 x 3000 twip box.
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(loadOptotypeFonts(VELTRIX_PROGRAM_DIR));
        folder.writeFile("veltrix.ini", TempProgramFolder::testData("options/sample.ini"));
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        gLanguage = std::make_unique<CLanguage>();
        screens->add("DP-1", {0, 0, 1280, 1024}, {}, true);
        gMonitors = std::make_unique<cMonitors>();
        gDualMonitorEnabled = false;
        auto& c = gAppOptions->Calibration();
        c.setBoxWidthTwipsHorrizontal(4500);
        c.setBoxHeightTwipsHorrizontal(3000);
        c.setSelectedTestResolutionMode(0);
        c.SwapOptions();
    }
    // Forms go first, while the options, language and monitors still exist. No event loop runs
    // here, so the DeferredDelete events are sent by hand to destroy widgets queued with
    // deleteLater before the globals are reset.
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gMonitors.reset();
        gLanguage.reset();
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }
    frmCalibration* open() {
        auto* w = FormRegistry::form<frmCalibration>();
        w->show();
        return w;
    }
    // Height comes before width: measure(w, "53", "80") means 53 mm high and 80 mm wide. The click
    // moves the form from step 0 to step 1 only if it accepts both numbers.
    static void measure(frmCalibration* w, const QString& height, const QString& width) {
        w->txtShapeHeight->setText(height);
        w->txtShapeWidth->setText(width);
        w->cmdSroll[1]->click();
    }

    TempProgramFolder folder;
    ScopedFakeScreens screens;
    ScopedRecordingMsgBox box;
};

}  // namespace

TEST_F(Calibration, RefusesMeasuresThatAreNotPositiveNumbers) {
    auto* w = open();
    for (const auto& [h, wd] : {std::pair{"", "80"}, {"abc", "80"}, {"53", "0"}, {"-5", "80"}}) {
        // One form serves all the pairs, so earlier messages are cleared for the count of one to
        // hold.
        box->clear();
        measure(w, h, wd);
        ASSERT_EQ(box->shown().size(), 1u) << h << " " << wd;
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(48));
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_EQ(w->step(), 0);
        EXPECT_FALSE(w->cmdAzione[1]->isEnabled());
    }
}

TEST_F(Calibration, StepTwoSizesTheAreaAndDrawsTheLetterAtItsCell) {
    auto* w = open();
    // 15 twips per pixel offscreen at 96 DPI.
    EXPECT_EQ(w->Shape1->size(), QSize(300, 200));
    measure(w, "53", "80");
    EXPECT_EQ(w->step(), 1);
    EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
    // 4500 x 90 / 80 = 5062.5 -> 5062 twips; 3000 x 90 / 53 = 5094.3 -> 5094; the square 3938 by 3962.
    EXPECT_EQ(MmToTwipsX(90), 5062);
    EXPECT_EQ(MmToTwipsY(90), 5094);
    // At 15 twips per pixel, 5062 / 15 = 337.47 gives 337 and 5094 / 15 = 339.6 gives 340.
    EXPECT_EQ(w->picLetterTest->size(), QSize(337, 340));
    // The square is 70 mm on either axis: 4500 x 70 / 80 = 3937.5 gives 3938 twips, 263 pixels;
    // 3000 x 70 / 53 = 3962.3 gives 3962 twips, 264 pixels.
    EXPECT_EQ(w->Label5->geometry(), QRect(0, 0, 263, 264));

    // Taken as the base for the checks below, which then hold whatever letter size the ini file
    // brings.
    const double h0 = gAppOptions->Calibration().LetterHeightPixel();
    const double w0 = gAppOptions->Calibration().LetterWidthPixel();
    for (int i = 0; i < 3; ++i) {
        w->cmdHeight[0]->click();
    }
    w->cmdWidth[1]->click();
    EXPECT_EQ(gAppOptions->Calibration().LetterHeightPixel(), h0 + 3);
    EXPECT_EQ(gAppOptions->Calibration().LetterWidthPixel(), w0 - 1);
    // Only the newest letter shows, blue, from the top-left corner, at exactly the cell asked for.
    const QRect p = boundsOf(w->picLetterTest->image(), qRgb(0, 0, 255));
    EXPECT_EQ(p.topLeft(), QPoint(0, 0));
    EXPECT_EQ(p.height(), int(h0) + 3);
    EXPECT_EQ(p.width(), int(w0) - 1);

    w->cmdSroll[0]->click();
    EXPECT_EQ(w->step(), 0);
    EXPECT_FALSE(w->cmdAzione[1]->isEnabled());
}

TEST_F(Calibration, ConfirmStoresTheSelectedOrientationOnly) {
    const QByteArray before = folder.readFile("veltrix.ini");
    auto* w = open();
    measure(w, "100", "150");
    // Each click adds one pixel, so the loop ends at exactly 280 as long as the loaded height is a
    // whole number not above it.
    while (gAppOptions->Calibration().LetterHeightPixel() < 280) {
        w->cmdHeight[0]->click();
    }
    // Watching starts just before the confirm, so the counts leave out the writes made by the
    // set-up.
    FileEvents events(folder.iniPath());
    w->cmdAzione[1]->click();
    EXPECT_FALSE(FormRegistry::isLoaded<frmCalibration>());
    // The set and its resolution reach the file in one replacement, never one without the other.
    EXPECT_EQ(events.opens(), 1);
    EXPECT_EQ(events.writesInPlace(), 0);
    EXPECT_EQ(events.replacements(), 1);

    CAppOptions saved(folder.path(), "veltrix");
    saved.LoadOptions();
    const CCalibrationOptions& s = saved.Calibration();
    EXPECT_EQ(s.BoxWidthMmHorrizontal(), 150);
    EXPECT_EQ(s.BoxHeightMmHorrizontal(), 100);
    EXPECT_EQ(s.LetterHeightPixelHorrizontal(), 280);
    EXPECT_EQ(s.ResWidth(), 1280);
    EXPECT_EQ(s.ResHeight(), 1024);
    // The old contents go under a second name so that both versions can be loaded and their
    // portrait sets compared.
    folder.writeFile("original.ini", before);
    CAppOptions old(folder.path(), "original");
    old.LoadOptions();
    EXPECT_EQ(s.vertical(), old.Calibration().vertical());

    // The next chart uses the new values at once: a 70 mm letter at the calibrated cell, the box in twips.
    gAppOptions->Calibration().SwapOptions();
    EXPECT_EQ(MmToLetterHeightPx(70), 280);
    // 4500 twips measured as 150 mm and 3000 as 100 mm both make 30 twips per mm, so the box
    // converts back to its own size.
    EXPECT_EQ(MmToTwipsX(150), 4500);
    EXPECT_EQ(MmToTwipsY(100), 3000);
}

// The resolution written at confirm: with dual-monitor mode on two monitors, the test monitor's in landscape
// order, and only for the landscape calibration; otherwise the first monitor's as it stands.
TEST_F(Calibration, ConfirmRecordsTheResolution) {
    const QRect main(0, 0, 1280, 1024);
    const struct {
        const char* what;
        std::vector<QRect> monitors;
        bool dual;
        int orientation;
        int width;
        int height;
    } cases[] = {
        {"one monitor", {main}, false, 0, 1280, 1024},
        {"one monitor standing", {QRect(0, 0, 1024, 1280)}, false, 0, 1024, 1280},
        {"one monitor, portrait set", {main}, true, 1, 1280, 1024},
        {"two monitors, dual mode off", {main, QRect(1280, 0, 1080, 1920)}, false, 0, 1280, 1024},
        {"test monitor standing", {main, QRect(1280, 0, 1080, 1920)}, true, 0, 1920, 1080},
        {"test monitor lying", {main, QRect(1280, 0, 1920, 1080)}, true, 0, 1920, 1080},
        {"portrait set keeps the resolution", {main, QRect(1280, 0, 1080, 1920)}, true, 1, 1366, 768},
    };
    for (const auto& c : cases) {
        screens->list.clear();
        for (const QRect& m : c.monitors) {
            // The list is still empty when the arguments for the first monitor are evaluated, so
            // that one alone becomes primary.
            screens->add(QString("DP-%1").arg(screens->list.size() + 1), m, {}, screens->list.empty());
        }
        gMonitors = std::make_unique<cMonitors>();
        gDualMonitorEnabled = c.dual;
        auto& calibration = gAppOptions->Calibration();
        calibration.setSelectedTestResolutionMode(c.orientation);
        calibration.SwapOptions();
        // Options and ini file carry over from row to row. Starting from a size that none of these
        // monitors has keeps a row from passing on the previous row's result, and lets the last
        // row show that 1366 x 768 was left alone.
        calibration.setResWidth(1366);
        calibration.setResHeight(768);
        auto* w = open();
        measure(w, "100", "150");
        w->cmdAzione[1]->click();
        ASSERT_FALSE(FormRegistry::isLoaded<frmCalibration>()) << c.what;

        CAppOptions saved(folder.path(), "veltrix");
        saved.LoadOptions();
        EXPECT_EQ(saved.Calibration().ResWidth(), c.width) << c.what;
        EXPECT_EQ(saved.Calibration().ResHeight(), c.height) << c.what;
    }
}

TEST_F(Calibration, CancelWritesNothing) {
    const QByteArray before = folder.readFile("veltrix.ini");
    auto* w = open();
    measure(w, "100", "150");
    w->cmdHeight[0]->click();
    w->cmdAzione[0]->click();
    EXPECT_EQ(folder.readFile("veltrix.ini"), before);
    // The click before the cancel had changed the working height; swapping again brings back the
    // stored 265.
    gAppOptions->Calibration().SwapOptions();
    EXPECT_EQ(gAppOptions->Calibration().LetterHeightPixel(), 265);
}

TEST_F(Calibration, TheLetterNeverGoesBelowOnePixel) {
    auto* w = open();
    gAppOptions->Calibration().setLetterWidthPixel(2);
    measure(w, "100", "150");
    // The first click takes the width from 2 to 1, and the other three must leave it there.
    for (int i = 0; i < 4; ++i) {
        w->cmdWidth[1]->click();
    }
    EXPECT_EQ(gAppOptions->Calibration().LetterWidthPixel(), 1);
}
