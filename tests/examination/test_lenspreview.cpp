/*
 * Checks the two lens preview windows, one for a picture and one for a description, against files
 * in a temporary program folder and rows in a test database. The fixture points gApp at that
 * folder. A test sets a window's code or id, shows it, lets Qt process events and then reads the
 * widgets. Picture windows come from FormRegistry and have to be closed and deleted before the
 * next one is requested, while description windows are built and destroyed by the test itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "core/capp.h"
#include "core/generale.h"
#include "examination/frmpicpreview.h"
#include "examination/frmtextpreview.h"
#include "platform/formregistry.h"
#include "support/databasefixture.h"
#include "support/lenspicturefiles.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

namespace {

class LensPreviewTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        gApp = std::make_unique<CApp>(folder.path(), QStringLiteral("veltrix"));
    }
    void TearDown() override {
        // The order matters: windows go first, while gApp and the database still exist. No event
        // loop runs between tests, so the deferred deletions have to be delivered by hand.
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gApp.reset();
        DatabaseTest::TearDown();
    }

    frmPicPreview* showPicture(const QString& code, int32_t prismBase) {
        frmPicPreview* w = FormRegistry::form<frmPicPreview>();
        // Code and prism base are both set before show, so the window has its full input by the
        // time it is displayed.
        w->setLenTypeCode(code);
        w->setIDScheda(prismBase);
        w->show();
        QApplication::processEvents();
        return w;
    }

    QString picturePath(const QString& name) const {
        // An empty name stays empty instead of becoming the images folder, so it can be compared
        // with the loadedFile of a window without a picture.
        return name.isEmpty() ? QString() : folder.file(QStringLiteral("images/") + name);
    }

    TempProgramFolder folder;
    ScopedRecordingMsgBox box;
};

const QColor kWhiteArea(255, 255, 255);

}  // namespace

TEST_F(LensPreviewTest, ThePictureIsTheCodesOrItsPrismBasesFile) {
    // The colours all differ, so the colour seen tells which file was drawn. Names differing just
    // in letter case need a file system that keeps them apart.
    const struct File {
        const char* name;
        QColor colour;
    } files[] = {
        {"KORMELQ.jpg", QColor(200, 30, 30)},     {"KORMELQ_7.jpg", QColor(30, 200, 30)},
        {"KORMELQ_12.jpg", QColor(30, 30, 200)},  {"KORMELQA.jpg", QColor(200, 200, 30)},
        {"KORMELQA_1.jpg", QColor(30, 200, 200)}, {"KORMELD.jpg", QColor(200, 30, 200)},
        {"kormelq.jpg", QColor(120, 60, 0)},      {"kormelq_7.jpg", QColor(0, 60, 120)},
        {"KORMELD_7.jpg", QColor(90, 90, 90)},
    };
    for (const File& f : files) {
        ASSERT_TRUE(LensPictureFiles::write(folder.path(), f.name, f.colour)) << f.name;
    }
    // This file exists but cannot be decoded, so it is expected to count as no picture.
    folder.writeFile(QStringLiteral("images/KORMELG.jpg"), "not a picture");
    // A base of -1 selects the plain file. KORMELD with 7 still gives KORMELD.jpg although
    // KORMELD_7.jpg exists, and KORMELQA with 3 gives nothing: it does not fall back to
    // KORMELQA.jpg.
    const struct Case {
        const char* code;
        int32_t prismBase;
        const char* shown;  // empty: no picture
    } cases[] = {
        {"KORMELQ", 7, "KORMELQ_7.jpg"},
        {"KORMELQ", 12, "KORMELQ_12.jpg"},
        {"KORMELQ", -1, "KORMELQ.jpg"},
        {"KORMELQA", 1, "KORMELQA_1.jpg"},
        {"KORMELQA", -1, "KORMELQA.jpg"},
        {"KORMELD", 7, "KORMELD.jpg"},
        // The two codes are compared exactly, letter case included.
        {"kormelq", 7, "kormelq.jpg"},
        {"KORMELQ ", 7, ""},
        {"KORMELQA", 3, ""},
        {"KORMELY", -1, ""},
        {"KORMELG", -1, ""},
        {"../images/KORMELQ", -1, ""},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.prismBase));
        frmPicPreview* w = showPicture(QString::fromLatin1(c.code), c.prismBase);
        EXPECT_EQ(w->windowTitle(), "Kormel System");
        EXPECT_EQ(w->loadedFile(), picturePath(QString::fromLatin1(c.shown)));
        // With no picture expected, no name matches below and the window's own background colour
        // remains the expected one.
        QColor expected = w->palette().color(w->backgroundRole());
        for (const File& f : files) {
            if (QLatin1String(f.name) == QLatin1String(c.shown)) {
                expected = f.colour;
            }
        }
        const QColor seen = LensPictureFiles::centreColour(w->Image1);
        // JPEG is lossy, so the colours are compared for closeness, not equality.
        EXPECT_TRUE(LensPictureFiles::near(seen, expected))
            << seen.name().toStdString() << " for " << expected.name().toStdString();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(FormRegistry::isLoaded<frmPicPreview>()) << "Close unloads the window";
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(LensPreviewTest, ThePictureFitsItsAreaWithItsShapeKept) {
    ASSERT_TRUE(LensPictureFiles::write(folder.path(), "KORMELD.jpg", Qt::red, QSize(2000, 500)));
    ASSERT_TRUE(LensPictureFiles::write(folder.path(), "KORMELG.jpg", Qt::red, QSize(30, 60)));
    frmPicPreview* w = showPicture(QStringLiteral("KORMELD"), -1);
    // 11580 x 9270 twips at 15 twips a pixel.
    ASSERT_EQ(w->Image1->size(), QSize(772, 618));
    // Width is the limit here: 772 / 2000 = 0.386, and 500 * 0.386 = 193.
    EXPECT_EQ(w->Image1->pixmap().size(), QSize(772, 193));
    EXPECT_GE(w->Command1->width(), w->Image1->width());
    w->Command1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = showPicture(QStringLiteral("KORMELG"), -1);
    // Height is the limit here, and a small picture is enlarged: 618 / 60 = 10.3, and 30 * 10.3 =
    // 309.
    EXPECT_EQ(w->Image1->pixmap().size(), QSize(309, 618));
}

TEST_F(LensPreviewTest, TheDescriptionIsTheLensTypesInTheLanguageAndEmptyWhenDisabled) {
    configSql(
        "UPDATE tblExZelLenTypes SET lentypefulldesc_IT = ?, lentypefulldesc_EN = ? WHERE lentype_id = 3",
        {"Prima riga\nSeconda riga", "First line\nSecond line"});
    configSql("UPDATE tblExZelLenTypes SET enabled = 0 WHERE lentype_id = 4");
    const struct Case {
        const char* language;
        int32_t type;
        const char* text;
    } cases[] = {
        {"IT", 3, "Prima riga\nSeconda riga"},
        {"EN", 3, "First line\nSecond line"},
        {"IT", 4, ""},
        {"EN", 4, ""},
        {"EN", 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.type));
        // Set before the window is built, so that its text is looked up in this case's language.
        gLangCode = QString::fromLatin1(c.language);
        frmTextPreview w;
        w.setIDScheda(c.type);
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.windowTitle(), "Kormel System");
        EXPECT_EQ(w.txtText->toPlainText(), QString::fromUtf8(c.text));
        EXPECT_EQ(w.txtText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(w.txtText->size(), QSize(769, 617));
    }
}

TEST_F(LensPreviewTest, TypingIntoTheDescriptionStoresNothing) {
    auto w = std::make_unique<frmTextPreview>();
    w->setIDScheda(1);
    w->show();
    QApplication::processEvents();
    const QString before = w->txtText->toPlainText();
    // An empty text would make the final comparison prove little.
    ASSERT_FALSE(before.isEmpty());
    w->txtText->setFocus();
    QTest::keyClicks(w->txtText, "typed");
    // The box does accept typing, so the unchanged row below shows that the edit was not saved.
    EXPECT_NE(w->txtText->toPlainText(), before);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    // Destroying the window before the query means that a write made on closing or destruction
    // would be noticed too.
    w.reset();
    QSqlQuery q = configSql("SELECT lentypefulldesc_IT FROM tblExZelLenTypes WHERE lentype_id = 1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), before);
}
