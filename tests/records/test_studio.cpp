/*
 * Drives the practice-details window, frmStudio, through real clicks and key presses and checks
 * what it shows against what reaches the single-row table tblStudio. A test sets the row with SQL
 * first, opens the window, works its buttons, then reads the file back through a connection of its
 * own, so a value merely held in the window cannot pass as saved. Message boxes and file dialogs
 * are replaced by recorders: answers are queued before the click that needs them, and the recorded
 * prompts are checked after it. The fixture supplies the database, the signed-in user and a
 * temporary folder of sample pictures, and takes the window down before the database goes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/database.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "records/cuser.h"
#include "records/frmstudio.h"
#include "records/recordwindows.h"
#include "support/databasefixture.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/typing.h"

namespace {

// Kept as a literal because the refusal of an empty name is checked word for word, not through
// GetLabel as most other prompts here are.
const QString kNameMessage = QStringLiteral("Nome Studio non valido !!!");

// The practice row as the file holds it, each column's value with its storage class.
using StoredRow = std::map<QString, std::pair<QVariant, QString>>;

// Reads the table through a separate named connection, so only what has been written to the file
// is seen. The result is ordered by studio_id, which makes begin() the row with the lowest key. A
// file that cannot be opened or an empty table gives an empty map, so callers that dereference
// begin() rely on a row being there.
std::map<qint64, StoredRow> storedRows(const QString& file) {
    const QString name = QStringLiteral("test:studio-reader");
    std::map<qint64, StoredRow> out;
    {
        // The inner block ends the life of the handle and of its queries before removeDatabase
        // runs; Qt warns about a connection still in use if any of them outlives that call. It
        // also frees the name for the next call, since one test reads the rows several times.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(file);
        c.open();
        QSqlQuery q(c);
        q.exec("SELECT * FROM tblStudio");
        while (q.next()) {
            StoredRow row;
            const QSqlRecord record = q.record();
            for (int i = 0; i < record.count(); ++i) {
                // The storage class needs its own query, because a Null and an empty text both
                // turn into "" through toString(). A column name cannot be a bound parameter, so
                // it is put into the SQL text, while the key is bound. For a town never filled in,
                // the pair is a null value and "null"; for one saved from an emptied box it is ""
                // and "text".
                QSqlQuery type(c);
                type.prepare(
                    QString("SELECT typeof(%1) FROM tblStudio WHERE studio_id = ?").arg(record.fieldName(i)));
                type.addBindValue(q.value("studio_id"));
                type.exec();
                type.next();
                row[record.fieldName(i)] = {q.value(i), type.value(0).toString()};
            }
            out[q.value("studio_id").toLongLong()] = row;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// A one-pixel GIF in blue: Qt reads GIF but does not write it.
const unsigned char kBlueGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                  0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                  0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// Shared ground for the tests. Most of them change tblStudio with UPDATE, so they depend on the
// starting schema already holding a practice row; those that need another set of rows delete it
// first.
class Practice : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the rest would run on a database that was never made ready.
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        gUser = std::make_shared<CUser>();
        gUser->setIDUser(7);
        ASSERT_TRUE(pictures.isValid());
        // An even, wide picture: the middle sample is plain red wherever it lands, and JPEG
        // compression can shift the colour only slightly, which the limits in isRed allow for.
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(picture("red.jpg"), "JPG"));
        QFile gif(picture("blue.gif"));
        ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
        gif.write(reinterpret_cast<const char*>(kBlueGif), sizeof kBlueGif);
        // Closing flushes the bytes to disk before a window tries to read the picture. The text
        // file below gets the same from its destructor when SetUp ends.
        gif.close();
        // A PNG under a JPEG name, and a text under one: neither is a JPEG or GIF picture.
        ASSERT_TRUE(red.save(picture("png.jpg"), "PNG"));
        QFile text(picture("text.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
    }

    // Windows go first, while the user and the database they may still reach exist, and the base
    // class closes up last.
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::processEvents();
        // processEvents does not carry out deleteLater requests when no event loop is running, so
        // deferred deletions have to be sent explicitly. Otherwise a closed window could live on
        // into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMDI::clearMenuActions();
        gUser.reset();
        DatabaseTest::TearDown();
    }

    QString picture(const QString& name) const { return QDir(pictures.path()).filePath(name); }

    // Opened for viewing, shown without waiting so that the test can use it.
    static frmStudio* open() {
        // The registry hands out the window and TearDown unloads it there, so tests use the
        // pointer without deleting it. The mode is set before show, and 6 is the same mode the
        // menu item is expected to give.
        auto* w = FormRegistry::form<frmStudio>();
        w->setMode(6);
        w->setWindowModality(Qt::NonModal);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    // Replaces the content by key events, as a user would, so the signals for edited text fire,
    // which setText does not cause. The box has to be open for editing.
    static void retype(QWidget* box, const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(box)) {
            line->selectAll();
            // keyClicks with an empty text sends no key at all and would leave the selected text
            // in place, so emptying a line takes a Delete key. This covers line boxes only; the
            // note is emptied with clear() by its test.
            if (text.isEmpty()) {
                QTest::keyClick(line, Qt::Key_Delete);
                return;
            }
        }
        if (auto* note = qobject_cast<QPlainTextEdit*>(box)) {
            note->selectAll();
        }
        QTest::keyClicks(box, text);
    }

    // The button indexes as the tests use them: 0 closes the window, 1 starts editing, 2 saves and
    // 3 cancels. The note is tested for being read-only, apart from the three frames, which are
    // tested for being disabled.
    static bool viewState(frmStudio* w) {
        return w->cmdAzione[0]->isEnabled() && w->cmdAzione[1]->isEnabled() &&
               !w->cmdAzione[2]->isEnabled() && !w->cmdAzione[3]->isEnabled() && !w->Frame1->isEnabled() &&
               !w->Frame2->isEnabled() && !w->Frame3->isEnabled() && w->txtNote->isReadOnly();
    }
    // Spelled out instead of negating viewState: a window stuck halfway, say with Save enabled but
    // one frame still locked, fails both checks.
    static bool editState(frmStudio* w) {
        return !w->cmdAzione[0]->isEnabled() && !w->cmdAzione[1]->isEnabled() &&
               w->cmdAzione[2]->isEnabled() && w->cmdAzione[3]->isEnabled() && w->Frame1->isEnabled() &&
               w->Frame2->isEnabled() && w->Frame3->isEnabled() && !w->txtNote->isReadOnly();
    }

    // The colour in the middle of the shown logo; none without a picture.
    static std::optional<QColor> logoColour(frmStudio* w) {
        // A null pixmap has no pixel to sample, so it is reported as no colour. Integer halving
        // stays inside even the smallest picture: one pixel wide gives column 0, and a width of 40
        // gives column 20.
        const QPixmap shown = w->imgLogo->pixmap();
        if (shown.isNull()) {
            return std::nullopt;
        }
        const QImage image = shown.toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    // Limits instead of an exact match, because JPEG is lossy: a red of 254 with a blue of 0
    // passes. With no picture both this and isBlue are false, so expecting a colour also demands
    // that a logo is shown.
    static bool isRed(const std::optional<QColor>& c) { return c && c->red() > 200 && c->blue() < 60; }
    static bool isBlue(const std::optional<QColor>& c) { return c && c->blue() > 200 && c->red() < 60; }

    static qint64 onlyKey() {
        QSqlQuery q = clinicSql("SELECT studio_id FROM tblStudio");
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // The folder and its files are removed when the fixture is destroyed, which is after TearDown
    // has closed the windows using them.
    QTemporaryDir pictures;
    // Recorded boxes pile up until clear() is called, so a test that checks one step after another
    // clears in between to count only the latest.
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
};

// Pairs a table column with the window's box for it. The box is a pointer to member, so the table
// can be built before any window exists and is applied with w->*c.box.
struct Column {
    const char* column;
    QLineEdit* frmStudio::*box;
    int maxLength;
};

// The order matters to the save test, which numbers the boxes as it goes: studioname gets "v1",
// studioweb "v10". The country, the note and the logo are handled separately since they are not
// plain line boxes.
const Column kTextColumns[] = {
    {"studioname", &frmStudio::txtStudio, 255},
    {"studioaddress", &frmStudio::txtAddress, 255},
    {"studiotown", &frmStudio::txtTown, 255},
    {"studiocap", &frmStudio::txtCap, 10},
    {"studioprov", &frmStudio::txtProv, 20},
    {"studiopiva", &frmStudio::txtPiva, 20},
    {"studiophonenumber", &frmStudio::txtPhoneNumber, 30},
    {"studiofaxnumber", &frmStudio::txtFaxNumber, 30},
    {"studioemail", &frmStudio::txtEmail, 150},
    {"studioweb", &frmStudio::txtWeb, 255},
};

}  // namespace

TEST_F(Practice, OpensForViewingWithTheStoredRow) {
    // Covers the awkward values on loading: a Null town must show as an empty box, the leading
    // zeros of '00100' must survive, and the note must keep its line break.
    clinicSql(
        "UPDATE tblStudio SET country_id = 23, studioname = 'Studio Blu', studiotown = NULL, "
        "studiocap = '00100', studionote = 'Riga 1\nRiga 2', studiologo = ?",
        {picture("red.jpg")});
    auto* w = open();
    EXPECT_EQ(w->windowTitle(), GetLabel(254));
    EXPECT_TRUE(viewState(w));
    EXPECT_EQ(w->Frame1->title(), "Logo");
    EXPECT_EQ(w->Frame2->title(), GetLabel(253));
    EXPECT_EQ(w->lblFax->text(), "Fax");
    EXPECT_EQ(w->lblEmail->text(), "Email");
    EXPECT_EQ(w->cmdImg[0]->text(), GetLabel(298));
    EXPECT_EQ(w->txtStudio->text(), "Studio Blu");
    EXPECT_EQ(w->txtTown->text(), "");
    EXPECT_EQ(w->txtCap->text(), "00100");
    EXPECT_EQ(w->txtNote->toPlainText(), "Riga 1\nRiga 2");
    // A country since disabled is listed and shown.
    EXPECT_EQ(w->cboCountry->value(), "23");
    EXPECT_EQ(w->cboCountry->text(), "Jugoslavia");
    EXPECT_EQ(w->logoPath(), picture("red.jpg"));
    EXPECT_TRUE(isRed(logoColour(w)));
    for (const Column& c : kTextColumns) {
        EXPECT_EQ((w->*c.box)->maxLength(), c.maxLength) << c.column;
    }
}

// Saves twice in one window, first with everything filled and then with everything but the name
// emptied, so the second save also proves that an existing value can be cleared.
TEST_F(Practice, ModifyAndSaveWriteEveryColumn) {
    auto* w = open();
    w->cmdAzione[1]->click();
    EXPECT_EQ(w->Mode(), 2);
    EXPECT_TRUE(editState(w));
    int n = 0;
    for (const Column& c : kTextColumns) {
        retype(w->*c.box, QString("v%1").arg(++n));
    }
    retype(w->txtNote, "Nota");
    w->cboCountry->setCurrentRow(2);
    const QString country = w->cboCountry->value();
    // Row 0 is the empty entry, so row 2 should be a real country. If it were not, the later
    // comparison of country_id would prove nothing, hence the hard stop.
    ASSERT_NE(country, "-1");
    dialogs->files.push_back(picture("blue.gif"));
    w->cmdImg[0]->click();
    w->cmdAzione[2]->click();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(viewState(w));

    StoredRow row = storedRows(clinicFile()).begin()->second;
    // Counting restarts at 0 so that the walk over the same table expects the very values typed
    // above.
    n = 0;
    for (const Column& c : kTextColumns) {
        EXPECT_EQ(row[c.column].first.toString(), QString("v%1").arg(++n)) << c.column;
    }
    EXPECT_EQ(row["studionote"].first.toString(), "Nota");
    EXPECT_EQ(row["country_id"].first.toString(), country);
    EXPECT_EQ(row["studiologo"].first.toString(), picture("blue.gif"));

    // Empty boxes are empty texts; the empty row and no logo are Null.
    w->cmdAzione[1]->click();
    for (const Column& c : kTextColumns) {
        // The name is left alone because an empty one is refused and would block the whole save;
        // that is why "v1" is still expected at the end.
        if (c.box != &frmStudio::txtStudio) {
            retype(w->*c.box, "");
        }
    }
    w->txtNote->clear();
    w->cboCountry->setCurrentRow(0);
    // The answer is queued before the click, since the question is asked and answered while
    // click() is still running.
    box->answer(vbmsg::vbYes);
    w->cmdImg[1]->click();
    w->cmdAzione[2]->click();
    // The one box is the question about removing the logo; the save itself must add none.
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(storedRows(clinicFile()).size(), 1u);
    row = storedRows(clinicFile()).begin()->second;
    for (const Column& c : kTextColumns) {
        if (c.box != &frmStudio::txtStudio) {
            // Comparing the pair checks value and storage class together, so a Null written for an
            // emptied box would fail here although it reads as "".
            EXPECT_EQ(row[c.column], std::make_pair(QVariant(""), QString("text"))) << c.column;
        }
    }
    EXPECT_EQ(row["studionote"].second, "text");
    EXPECT_EQ(row["country_id"].second, "null");
    EXPECT_EQ(row["studiologo"].second, "null");
    EXPECT_EQ(row["studioname"].first.toString(), "v1");
}

TEST_F(Practice, AnEmptyNameIsRefusedAndBlanksPass) {
    clinicSql("UPDATE tblStudio SET studioname = 'Studio Blu'");
    auto* w = open();
    w->cmdAzione[1]->click();
    retype(w->txtStudio, "");
    retype(w->txtTown, "Roma");
    w->cmdAzione[2]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, kNameMessage);
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    EXPECT_EQ(box->shown()[0].title, "Attenzione ...");
    // Asks the window for its own focus child, which works even when the window is not the active
    // one on the desktop.
    EXPECT_EQ(w->focusWidget(), w->txtStudio);
    EXPECT_TRUE(editState(w));
    // Roma was typed but the town is still Null in the file: a refused name holds back the whole
    // row, not just the name.
    EXPECT_EQ(storedRows(clinicFile()).begin()->second["studiotown"].second, "null");

    box->clear();
    // Three blanks count as a name and are stored untrimmed; only a truly empty text is refused.
    retype(w->txtStudio, "   ");
    w->cmdAzione[2]->click();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(viewState(w));
    EXPECT_EQ(storedRows(clinicFile()).begin()->second["studioname"].first.toString(), "   ");
}

TEST_F(Practice, ChoosingALogoTakesOnlyAPictureThatCanBeRead) {
    auto* w = open();
    w->cmdAzione[1]->click();
    struct Step {
        std::optional<QString> chosen;  // none: the dialog cancelled
        QString heldAfter;
        bool blueAfter;
    };
    // The steps build on each other. The first gives the window a blue logo, the next four must
    // leave that logo and its path alone, and the last shows that a good choice still replaces it.
    // png.jpg holds a perfectly readable picture, so its refusal depends on the actual format and
    // not on the file name or on a failed load.
    const Step steps[] = {
        {picture("blue.gif"), picture("blue.gif"), true},    {std::nullopt, picture("blue.gif"), true},
        {picture("png.jpg"), picture("blue.gif"), true},     {picture("text.jpg"), picture("blue.gif"), true},
        {picture("missing.jpg"), picture("blue.gif"), true}, {picture("red.jpg"), picture("red.jpg"), false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.chosen.value_or("cancelled").toStdString());
        // Cleared for each step, so the count below proves that this click opened exactly one
        // dialog.
        dialogs->asked.clear();
        dialogs->files.push_back(s.chosen);
        w->cmdImg[0]->click();
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].kind, "open");
        EXPECT_EQ(dialogs->asked[0].filter, "Pictures (*.jpg *.gif)");
        EXPECT_EQ(w->logoPath(), s.heldAfter);
        EXPECT_TRUE(s.blueAfter ? isBlue(logoColour(w)) : isRed(logoColour(w)));
    }
    // Unsuitable files are passed over silently: no step may have raised a message.
    EXPECT_TRUE(box->shown().empty());
}

// Follows the three outcomes in turn: No keeps path and picture, Yes drops both, and a further
// click with nothing left to remove gives a notice instead of a question. The table receives its
// Null only with the save at the end.
TEST_F(Practice, RemovingTheLogoAsksFirst) {
    clinicSql("UPDATE tblStudio SET studioname = 'Studio', studiologo = ?", {picture("red.jpg")});
    auto* w = open();
    w->cmdAzione[1]->click();

    box->answer(vbmsg::vbNo);
    w->cmdImg[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(256));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbQuestion);
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    EXPECT_EQ(w->logoPath(), picture("red.jpg"));
    EXPECT_TRUE(isRed(logoColour(w)));

    box->clear();
    box->answer(vbmsg::vbYes);
    w->cmdImg[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(w->logoPath(), "");
    EXPECT_FALSE(logoColour(w));

    box->clear();
    w->cmdImg[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(257));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    EXPECT_EQ(w->logoPath(), "");

    box->clear();
    w->cmdAzione[2]->click();
    EXPECT_EQ(storedRows(clinicFile()).begin()->second["studiologo"].second, "null");
}

TEST_F(Practice, CancelBringsTheStoredRowBack) {
    clinicSql("UPDATE tblStudio SET studioname = 'Studio Blu', country_id = NULL, studiologo = ?",
              {picture("red.jpg")});
    auto* w = open();
    w->cmdAzione[1]->click();
    retype(w->txtStudio, "Altro");
    w->cboCountry->setCurrentRow(1);
    dialogs->files.push_back(picture("blue.gif"));
    w->cmdImg[0]->click();
    ASSERT_TRUE(isBlue(logoColour(w)));
    w->cmdAzione[3]->click();
    EXPECT_TRUE(viewState(w));
    EXPECT_EQ(w->txtStudio->text(), "Studio Blu");
    EXPECT_EQ(w->cboCountry->text(), "");
    // An empty text alone would not prove that the empty entry is selected, so the value is also
    // run through the conversion that gives Null for the database.
    EXPECT_TRUE(rec::lookupOrNull(w->cboCountry->value()).isNull());
    EXPECT_EQ(w->logoPath(), picture("red.jpg"));
    EXPECT_TRUE(isRed(logoColour(w)));
    EXPECT_EQ(storedRows(clinicFile()).begin()->second["studioname"].first.toString(), "Studio Blu");

    // No stored logo: the one chosen meanwhile goes.
    clinicSql("UPDATE tblStudio SET studiologo = NULL");
    w->cmdAzione[1]->click();
    dialogs->files.push_back(picture("blue.gif"));
    w->cmdImg[0]->click();
    ASSERT_TRUE(isBlue(logoColour(w)));
    w->cmdAzione[3]->click();
    EXPECT_EQ(w->logoPath(), "");
    EXPECT_FALSE(logoColour(w));
}

// Every box the window fills shows where its text starts, however narrow: after opening, after Cancel,
// and when the window is opened again.
TEST_F(Practice, EveryBoxShowsTheStartOfItsText) {
    clinicSql(
        "UPDATE tblStudio SET country_id = 1, studioname = 'Centro di Ipovisione e Ottica Optometrica San "
        "Marco di Rimini', studioaddress = 'Via Circonvallazione Occidentale 128, scala B, interno 4', "
        "studiotown = 'San Giovanni in Marignano', studiocap = '47842', studioprov = 'Rimini', "
        "studiopiva = '01234567890', studiophonenumber = '+39 0541 123456 interno 204', "
        "studiofaxnumber = '+39 0541 654321 interno 205', studioemail = "
        "'segreteria.ipovisione@centro-ottica-sanmarco.example.it', studioweb = "
        "'https://www.centro-ottica-sanmarco.example.it/ipovisione'");
    // setText leaves a line box's cursor at the end, which scrolls a long text so that its
    // beginning is hidden; position 0 is what brings the start into view. Counting the filled
    // boxes keeps the check from passing on an empty window.
    const auto expectStarts = [](frmStudio* w, const char* when) {
        SCOPED_TRACE(when);
        int filled = 0;
        // The search goes through nested children too, so it also finds the line box inside the
        // country list.
        for (const QLineEdit* box : w->findChildren<QLineEdit*>()) {
            if (box->text().isEmpty()) {
                continue;
            }
            ++filled;
            EXPECT_EQ(box->cursorPosition(), 0)
                << box->objectName().toStdString() << " " << box->text().toStdString();
        }
        // The ten boxes of the row and the country's.
        EXPECT_EQ(filled, 11);
    };
    auto* w = open();
    ASSERT_EQ(w->txtPiva->text(), "01234567890");
    expectStarts(w, "opened");
    // The VAT number shows whole: inside the box's frame and the two pixels a line box keeps either side.
    const int frame = w->txtPiva->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w->txtPiva);
    // The room needed is the text width plus frame and margin on both sides: a frame of 2 pixels
    // adds 2 * (2 + 2) = 8.
    EXPECT_LE(w->txtPiva->fontMetrics().horizontalAdvance(w->txtPiva->text()) + 2 * (frame + 2),
              w->txtPiva->width());
    w->cmdAzione[1]->click();
    w->txtPiva->setFocus();
    // Moves the cursor off the start and alters the text, so Cancel has to restore both. The
    // twelfth character fits, as the box takes 20.
    QTest::keyClick(w->txtPiva, Qt::Key_End);
    QTest::keyClicks(w->txtPiva, "9");
    w->cmdAzione[3]->click();
    ASSERT_EQ(w->txtPiva->text(), "01234567890");
    expectStarts(w, "cancelled");
    w->cmdAzione[0]->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Makes sure the old window is really gone; otherwise open() could return it again and the
    // third check would not see a fresh one.
    ASSERT_FALSE(FormRegistry::isLoaded<frmStudio>());
    expectStarts(open(), "opened again");
    EXPECT_TRUE(box->shown().empty());
}

// A stored path whose file cannot be read is kept and written back.
TEST_F(Practice, AnUnreadableStoredLogoKeepsItsPath) {
    const QString gone = picture("gone.jpg");
    clinicSql("UPDATE tblStudio SET studioname = 'Studio', studiologo = ?", {gone});
    auto* w = open();
    EXPECT_EQ(w->logoPath(), gone);
    EXPECT_FALSE(logoColour(w));
    // Starts editing and saves with nothing touched: the path is held apart from the picture, so a
    // failed load must not turn into a Null on saving.
    w->cmdAzione[1]->click();
    w->cmdAzione[2]->click();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(storedRows(clinicFile()).begin()->second["studiologo"].first.toString(), gone);
}

TEST_F(Practice, AnEmptyTableGainsItsRowOnce) {
    clinicSql("DELETE FROM tblStudio");
    auto* w = open();
    EXPECT_EQ(w->txtStudio->text(), "");
    EXPECT_EQ(w->logoPath(), "");
    EXPECT_EQ(w->cboCountry->text(), "");
    EXPECT_TRUE(rec::lookupOrNull(w->cboCountry->value()).isNull());
    // The first round has to insert a row and the second has to update that same row. A window
    // that did not take note of the new row would insert again and give two.
    for (const char* name : {"Primo", "Secondo"}) {
        w->cmdAzione[1]->click();
        retype(w->txtStudio, name);
        w->cmdAzione[2]->click();
        EXPECT_TRUE(box->shown().empty());
        const auto rows = storedRows(clinicFile());
        ASSERT_EQ(rows.size(), 1u) << name;
        EXPECT_EQ(rows.begin()->second.at("studioname").first.toString(), name);
    }
}

TEST_F(Practice, TheLowestKeyIsTheRowShownAndSaved) {
    clinicSql("DELETE FROM tblStudio");
    // Inserted out of order, so the expected row, 3, is neither the first nor the last one added.
    clinicSql("INSERT INTO tblStudio (studio_id, studioname) VALUES (5, 'Cinque')");
    clinicSql("INSERT INTO tblStudio (studio_id, studioname) VALUES (3, 'Tre')");
    clinicSql("INSERT INTO tblStudio (studio_id, studioname) VALUES (8, 'Otto')");
    auto* w = open();
    EXPECT_EQ(w->txtStudio->text(), "Tre");
    w->cmdAzione[1]->click();
    retype(w->txtStudio, "Tre bis");
    w->cmdAzione[2]->click();
    const auto rows = storedRows(clinicFile());
    ASSERT_EQ(rows.size(), 3u);
    // All three rows are checked, because an update without the right key would also rename the
    // others.
    EXPECT_EQ(rows.at(3).at("studioname").first.toString(), "Tre bis");
    EXPECT_EQ(rows.at(5).at("studioname").first.toString(), "Cinque");
    EXPECT_EQ(rows.at(8).at("studioname").first.toString(), "Otto");
}

TEST_F(Practice, AFailedSaveIsReportedAndTheWindowStaysEditing) {
    clinicSql("UPDATE tblStudio SET studioname = 'Studio'");
    auto* w = open();
    w->cmdAzione[1]->click();
    retype(w->txtStudio, "Nuovo nome");
    // Made only after the window has loaded its row, so opening works and just the save fails. The
    // trigger's own text must turn up in the prompt, which shows that the database's reason is
    // passed on to the user.
    clinicSql(
        "CREATE TRIGGER refuse BEFORE UPDATE ON tblStudio BEGIN SELECT RAISE(ABORT, 'refused here'); END");
    w->cmdAzione[2]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1800) + " "));
    EXPECT_TRUE(box->shown()[0].prompt.contains("refused here"));
    EXPECT_TRUE(editState(w));
    EXPECT_EQ(w->txtStudio->text(), "Nuovo nome");

    // The row deleted meanwhile: reported, never a new row in its place.
    clinicSql("DROP TRIGGER refuse");
    // An UPDATE that matches no row is no SQL error, so the save has to notice by itself that
    // nothing was changed. Unlike a window opened on an empty table, one that had loaded a row
    // must not insert a new one.
    clinicSql("DELETE FROM tblStudio");
    box->clear();
    w->cmdAzione[2]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1800) + " "));
    EXPECT_TRUE(editState(w));
    EXPECT_TRUE(storedRows(clinicFile()).empty());
}

// Every signed-in user reaches the practice details, opened modally for viewing.
TEST_F(Practice, TheMenuItemOpensTheWindowForViewing) {
    clinicSql("UPDATE tblStudio SET studioname = 'Studio Blu'");
    registerRecordWindows();
    FormRegistry::unregisterFactory("frmMain");
    frmMDI mdi;
    QAction* item = mdi.menuItem("mnuStudio");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    QString shown;
    int mode = 0;
    bool modal = false;
    // Queued before the trigger because opening a modal window blocks there until it closes. The
    // timer fires inside that window's event loop, reads its state and closes it, which lets
    // trigger() return; the captured locals are still alive for that reason. If no such window is
    // active, the starting values remain and the checks below fail.
    QTimer::singleShot(0, [&] {
        if (auto* w = qobject_cast<frmStudio*>(QApplication::activeModalWidget())) {
            shown = w->txtStudio->text();
            mode = w->Mode();
            modal = w->isModal();
            w->cmdAzione[0]->click();
        }
    });
    item->trigger();
    EXPECT_EQ(shown, "Studio Blu");
    EXPECT_EQ(mode, 6);
    EXPECT_TRUE(modal);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FormRegistry::isLoaded<frmStudio>());
    EXPECT_TRUE(box->shown().empty());
}

// The country typed in another letter case is its row; a typed text that is no country stops the save with
// the list's name, the text kept and nothing written.
TEST_F(Practice, ATypedCountryIsItsRowInAnyCaseAndAnUnknownOneIsNamedAndKept) {
    clinicSql("UPDATE tblStudio SET studioname = 'Studio Blu', country_id = 1");
    const auto stored = storedRows(clinicFile());
    auto* w = open();
    // QApplication::focusWidget(), used below, reports a widget only in the active window, so the
    // window is activated first.
    QApplication::setActiveWindow(w);
    w->cmdAzione[1]->click();
    // Editing is started once for the whole loop, since a refused save must leave the window in
    // that state. The former text is put back at the end of each round, so every attempt starts
    // from a valid country.
    for (const QString& text : unknownLookupTexts(w->cboCountry)) {
        SCOPED_TRACE(text.toStdString());
        box->clear();
        const QString before = w->cboCountry->text();
        typeAndTab(w->cboCountry, text);
        w->cmdAzione[2]->click();
        ASSERT_EQ(box->shown().size(), 1u);
        // The message names the list by its label followed by the title of its frame in brackets;
        // label 253 is the title the first test expects on Frame2.
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(GetLabel(181) + " (" + GetLabel(253) + ")"));
        EXPECT_EQ(w->cboCountry->text(), text);
        EXPECT_EQ(QApplication::focusWidget(), w->cboCountry);
        EXPECT_TRUE(editState(w));
        // Compares the complete table, values and storage classes, with the state before opening.
        EXPECT_EQ(storedRows(clinicFile()), stored);
        w->cboCountry->setText(before);
    }
    box->clear();
    // Row 2 of the list in capitals: column 1 holds the name and column 0 the key. The box keeps
    // the capitals as typed, while the save must write the key of that row.
    const QString typed = w->cboCountry->columnText(2, 1).toUpper();
    typeAndTab(w->cboCountry, typed);
    EXPECT_EQ(w->cboCountry->text(), typed) << "as typed";
    w->cmdAzione[2]->click();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(storedRows(clinicFile()).begin()->second["country_id"].first.toString(),
              w->cboCountry->columnText(2, 0));
}
