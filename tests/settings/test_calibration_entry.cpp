/*
 * Drives the calibration dialog as an examiner would: types a height and width, moves on with the
 * step button or Enter, then confirms or cancels. The fixture gives each test its own settings
 * file, one fake 1920 by 1080 screen and a recording message box. Results are read in three
 * places: the dialog's step, the live options, and the settings file loaded again from disk. The
 * refusal test compares the file byte for byte, while the locale test loads the stored numbers
 * back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/optotypefonts.h"
#include "settings/cmonitors.h"
#include "settings/frmcalibration.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

// What the examiner types into step 1, and how it ends up in the settings file.

namespace {

class CalibrationEntry : public DatabaseTest {
protected:
    // The order matters: the settings file must exist before LoadOptions reads it, and the fake
    // screen is added before the monitors object is built. Mode 0 followed by SwapOptions makes
    // the landscape set current, which is why the tests look for results in the horizontal values.
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(loadOptotypeFonts(VELTRIX_PROGRAM_DIR));
        folder.writeFile("veltrix.ini", TempProgramFolder::testData("options/sample.ini"));
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        gLanguage = std::make_unique<CLanguage>();
        screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
        gMonitors = std::make_unique<cMonitors>();
        gDualMonitorEnabled = false;
        gAppOptions->Calibration().setSelectedTestResolutionMode(0);
        gAppOptions->Calibration().SwapOptions();
    }
    // Forms go first, and the posted deferred deletes are run at once, so that no dialog is still
    // alive when the global options, language and monitors are released.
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
    static void type(frmCalibration* w, const QString& height, const QString& width) {
        w->txtShapeHeight->setText(height);
        w->txtShapeWidth->setText(width);
    }
    // Loads the file into a fresh options object, so a value that was changed only in memory does
    // not pass for a saved one.
    CCalibrationOptions stored() const {
        CAppOptions saved(folder.path(), "veltrix");
        saved.LoadOptions();
        return saved.Calibration();
    }

    TempProgramFolder folder;
    ScopedFakeScreens screens;
    ScopedRecordingMsgBox box;
};

}  // namespace

// A measure is a monitor's plausible size, 10 to 2,000 mm; anything else, and anything a conversion could
// not hold, is message 48 and nothing is written.
TEST_F(CalibrationEntry, MeasuresOutsideTenToTwoThousandMillimetresAreRefused) {
    const QByteArray before = folder.readFile("veltrix.ini");
    // The texts fail for different reasons: "9,99" is 9.99 and just under 10, "2000,01" is just
    // over 2000, "1.000,5" has two marks, and "1,5" is a proper number but far too small.
    const char* refused[] = {
        "9,99", "9.999", "2000,01", "2000.001", "1e-300", "1E400", "99999999999999999999",
        "0",    "-150",  "1.000,5", "15 cm",    "",       "1,5"};
    for (const char* text : refused) {
        for (const bool inHeight : {true, false}) {
            SCOPED_TRACE(std::string(text) + (inHeight ? " as height" : " as width"));
            auto* w = open();
            box->clear();
            // The other field gets a valid 100 or 150, so only the text under test can cause the
            // refusal.
            type(w, inHeight ? text : "100", inHeight ? "150" : text);
            w->cmdSroll[1]->click();
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(48));
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            EXPECT_EQ(box->shown()[0].title, GetLabel(12));
            EXPECT_EQ(w->step(), 0);
            // Confirm stays disabled while the dialog is in step one, so a refused measure cannot
            // be saved from there.
            EXPECT_FALSE(w->cmdAzione[1]->isEnabled());
            EXPECT_EQ(gAppOptions->Calibration().BoxHeightMm(), 100);
            EXPECT_EQ(gAppOptions->Calibration().BoxWidthMm(), 150);
            w->cmdAzione[0]->click();
            EXPECT_EQ(folder.readFile("veltrix.ini"), before);
        }
    }
}

// The same texts store the same values whatever the locale: the one mark is the decimal mark.
TEST_F(CalibrationEntry, TypedNumbersStoreTheSameValueUnderEveryLocale) {
    struct Case {
        const char* height;
        const char* width;
        double heightMm;
        double widthMm;
    };
    // Comma and dot both serve as the decimal mark: "100,5" gives 100.5 and "150.25" gives 150.25.
    // Outer spaces and a leading plus are accepted, so "+530" gives 530. The first two rows also
    // pin the limits 10 and 2000 as valid.
    const Case cases[] = {
        {"10", "2000", 10, 2000},
        {"10,0", "2000.0", 10, 2000},
        {"100,5", "150.25", 100.5, 150.25},
        {" 1000,75 ", "+530", 1000.75, 530},
    };
    for (const QLocale& locale : {QLocale::c(), dotLocale(), commaLocale()}) {
        ScopedLocale scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.height + " x " + c.width);
            box->clear();
            auto* w = open();
            type(w, c.height, c.width);
            w->cmdSroll[1]->click();
            ASSERT_EQ(w->step(), 1);
            w->cmdAzione[1]->click();
            EXPECT_TRUE(box->shown().empty());
            // Confirming unloads the form, so open() starts the next case with a new dialog at
            // step one.
            ASSERT_FALSE(FormRegistry::isLoaded<frmCalibration>());
            EXPECT_DOUBLE_EQ(stored().BoxHeightMmHorrizontal(), c.heightMm);
            EXPECT_DOUBLE_EQ(stored().BoxWidthMmHorrizontal(), c.widthMm);
            // Refreshes the current set from the stored landscape one before the next case opens
            // the dialog.
            gAppOptions->Calibration().SwapOptions();
        }
    }
}

TEST_F(CalibrationEntry, EnterInStepOneIsNext) {
    auto* w = open();
    type(w, "100", "150");
    w->txtShapeWidth->setFocus();
    QTest::keyClick(w->txtShapeWidth, Qt::Key_Return);
    EXPECT_EQ(w->step(), 1);
    EXPECT_TRUE(w->cmdAzione[1]->isEnabled());
    // In step 2 Enter does not confirm.
    QTest::keyClick(w, Qt::Key_Enter);
    EXPECT_EQ(w->step(), 1);
    EXPECT_TRUE(FormRegistry::isLoaded<frmCalibration>());

    // A refused measure at Enter is message 48, as at ">".
    w->cmdSroll[0]->click();
    type(w, "abc", "150");
    QTest::keyClick(w->txtShapeHeight, Qt::Key_Enter);
    EXPECT_EQ(w->step(), 0);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(48));
}

TEST_F(CalibrationEntry, LetterButtonsRepeatWhileHeld) {
    auto* w = open();
    for (QPushButton* b : {w->cmdHeight[0], w->cmdHeight[1], w->cmdWidth[0], w->cmdWidth[1]}) {
        EXPECT_TRUE(b->autoRepeat()) << b->objectName().toStdString();
    }
    // A held button with auto-repeat keeps sending clicks. That suits small size changes, but
    // stepping, cancelling and confirming must happen once per press.
    for (QPushButton* b : {w->cmdSroll[0], w->cmdSroll[1], w->cmdAzione[0], w->cmdAzione[1]}) {
        EXPECT_FALSE(b->autoRepeat()) << b->objectName().toStdString();
    }
}
