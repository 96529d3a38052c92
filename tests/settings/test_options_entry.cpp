/*
 * Checks how the options window turns a typed viewing distance into a stored number, how it draws
 * its letter sets, and how the colours frame is titled. The controls are reached through the
 * window's own members rather than by simulated keys. Distances are read back from the settings
 * file by a separate options object, and the letter lists are rendered to an image whose pixel
 * rows are searched for ink. That rendering needs the optotype fonts, so the fixture loads them
 * before anything else is built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/optotypefonts.h"
#include "settings/frmoptions.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

// The options window as it reads what is typed and as it shows the letter sets.

namespace {

class OptionsEntry : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A failure here skips the test body: with a substitute font the measured rows would say
        // nothing about the real symbols.
        ASSERT_TRUE(loadOptotypeFonts(VELTRIX_PROGRAM_DIR));
        folder.writeFile("veltrix.ini", sample());
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
        gApp->setSezione("APP");
        gAppOptions = std::make_unique<CAppOptions>(folder.path(), "veltrix");
        gAppOptions->LoadOptions();
        gLanguage = std::make_unique<CLanguage>();
        gDbName = "VELTRIX.db";
    }
    void TearDown() override {
        // The windows are unloaded and their posted deletion delivered while the global objects
        // still exist.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gApp.reset();
        gAppOptions.reset();
        gLanguage.reset();
        gDbName.clear();
        DatabaseTest::TearDown();
    }
    static QByteArray sample() { return TempProgramFolder::testData("options_dialog/sample.ini"); }
    frmOptions* open() {
        frmOptions* f = FormRegistry::form<frmOptions>();
        f->show();
        // Lets layout and painting settle, so row positions and images taken afterwards are final.
        QApplication::processEvents();
        return f;
    }
    // Loads a new object from disk, so the value has been through both writing and reading. It
    // must run under the locale that was in force when the file was written, since the decimal
    // mark may depend on it.
    double storedDistance() const {
        CAppOptions saved(folder.path(), "veltrix");
        saved.LoadOptions();
        return saved.TestDistanceMeter();
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
};

// Pixel rows of the image with ink in them (darker than mid-grey).
std::vector<bool> inkRows(const QImage& image) {
    std::vector<bool> rows(size_t(image.height()), false);
    for (int y = 0; y < image.height(); ++y) {
        // The scan of a row ends at its first dark pixel, as one is enough.
        for (int x = 0; x < image.width() && !rows[size_t(y)]; ++x) {
            rows[size_t(y)] = qGray(image.pixel(x, y)) < 128;
        }
    }
    return rows;
}

}  // namespace

// "4,5" is four and a half metres whatever the locale, also the C locale a plain start gets.
TEST_F(OptionsEntry, TypedDistancesStoreTheSameValueUnderEveryLocale) {
    // One comma or one point is the decimal mark, and blanks around the number are ignored.
    // Grouping is not accepted, so "1.000,5" and "1 000" are refused, as are exponents and units.
    // Zero can stand for "refused" because it is not a valid distance.
    const struct {
        const char* typed;
        double metres;  // 0: refused
    } cases[] = {
        {"4,5", 4.5}, {"4.5", 4.5}, {"1,00", 1}, {" 3,25 ", 3.25}, {"12", 12},   {"1.000,5", 0}, {"4,5,0", 0},
        {"1e1", 0},   {"4,5 m", 0}, {"0", 0},    {"-1,5", 0},      {"1 000", 0}, {"", 0},
    };
    for (const QLocale& locale : {QLocale::c(), dotLocale(), commaLocale()}) {
        ScopedLocale scope(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " \"" + c.typed + "\"");
            folder.writeFile("veltrix.ini", sample());
            box->clear();
            frmOptions* f = open();
            // Puts the whole text in at once, without the filtering that key presses may undergo,
            // so the check made on confirming has to judge it.
            f->txtTestViewingDistance->setText(QString::fromLatin1(c.typed));
            f->cmdAzione[1]->click();
            if (c.metres > 0) {
                EXPECT_TRUE(box->shown().empty());
                EXPECT_DOUBLE_EQ(storedDistance(), c.metres);
            } else {
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(59) + " " + GetLabel(169));
                EXPECT_EQ(folder.readFile("veltrix.ini"), sample());
                // After a refusal the window is still open; it is cancelled so that the next case
                // starts with a new one.
                f->cmdAzione[0]->click();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Each symbol fills its em: rows exactly as tall would run into each other. Rendered, every row's ink stays
// inside the row, with blank pixel rows between one symbol and the next.
TEST_F(OptionsEntry, LetterSetRowsKeepTheirSymbolsApart) {
    frmOptions* f = open();
    const struct {
        int page;
        QTabWidget* sets;
    } tests[] = {{1, f->SSTab2}, {3, f->SSTab3}, {4, f->SSTab4}, {5, f->SSTab5}, {6, f->SSTab6}};
    for (const auto& t : tests) {
        // Both the outer page and the inner set are brought to the front, so the list is laid out
        // at its real size before it is grabbed.
        f->SSTab1->setCurrentIndex(t.page);
        for (int set = 0; set < t.sets->count(); ++set) {
            t.sets->setCurrentIndex(set);
            QApplication::processEvents();
            auto* list = t.sets->currentWidget()->findChild<QListWidget*>();
            ASSERT_NE(list, nullptr);
            SCOPED_TRACE(list->objectName().toStdString());
            const QImage image = list->viewport()->grab().toImage();
            const std::vector<bool> ink = inkRows(image);
            int shown = 0;
            for (int i = 0; i < list->count(); ++i) {
                const QRect row = list->visualItemRect(list->item(i));
                // The checks below read one pixel row above and one below, so rows at the edge of
                // the image or cut off by it are left out. With a height of 200, a row may end at
                // 198 at the latest.
                if (row.top() < 1 || row.bottom() + 1 >= image.height()) {
                    continue;
                }
                ++shown;
                SCOPED_TRACE(list->item(i)->text().toStdString());
                // The pixel rows just outside this one must be blank; ink there would mean that
                // symbols touch or run over the edge.
                EXPECT_FALSE(ink[size_t(row.top() - 1)]);
                EXPECT_FALSE(ink[size_t(row.bottom() + 1)]);
                bool inked = false;
                for (int y = row.top(); y <= row.bottom(); ++y) {
                    inked = inked || ink[size_t(y)];
                }
                // An empty row would pass the two checks above, so the symbol must also have been
                // drawn.
                EXPECT_TRUE(inked);
            }
            // Guards against a list in which nearly all rows were left out and nothing was
            // measured.
            EXPECT_GE(shown, 3);
        }
    }
}

TEST_F(OptionsEntry, TheColoursFrameHoldsNoSecondColoursFrame) {
    frmOptions* f = open();
    EXPECT_EQ(f->Frame8->title(), GetLabel(60));
    EXPECT_TRUE(f->Frame78->title().isEmpty());
    // Goes through group boxes at any depth, so a title given to another inner frame is caught as
    // well as one on Frame78.
    for (const QGroupBox* inner : f->Frame8->findChildren<QGroupBox*>()) {
        EXPECT_TRUE(inner->title().isEmpty()) << inner->objectName().toStdString();
    }
    // Choosing another language sets the captions again, and keeps it so.
    f->cboLanguages->setCurrentIndex(f->cboLanguages->findText("English"));
    EXPECT_EQ(f->Frame8->title(), GetLabel(60));
    EXPECT_TRUE(f->Frame78->title().isEmpty());
}
