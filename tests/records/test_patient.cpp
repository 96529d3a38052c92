/*
 * Drives the patient window as a user would, with key presses and mouse clicks, and checks the
 * result in the widgets, in the recorded message boxes and in the database file. The fixture
 * supplies a fixed clock, a current user and a second connection that reads the stored rows
 * independently of the window. Tests open windows in mode 1 for a new patient or mode 6 for a
 * stored one, then edit, save, cancel or print through the cmdAzione buttons. Closed windows are
 * deleted late, so a test must run dropClosedWindows before it checks that one is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/reportwindow.h"
#include "platform/datebox.h"
#include "platform/formregistry.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "records/cuser.h"
#include "records/frmpatient.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/typing.h"

namespace {

// The expected texts are compared word for word with what the message box recorded, so a change of
// wording in the labels has to be made here too.
const QString kTitle = QStringLiteral("Veltrix");
const QString kFirstNameMessage = QStringLiteral("Nome non valido");
const QString kSurnameMessage = QStringLiteral("Cognome non valido");
const QString kBirthDateMessage = QStringLiteral("Data di nascita non valido");
const QString kGoneMessage = QStringLiteral("Il paziente non esiste più nell'archivio.");
const QString kNotSavedMessage = QStringLiteral("Il paziente non è stato salvato:");
const QString kNoPatientMessage = QStringLiteral("Nessun paziente selezionato");

// The row as the file holds it, read through a connection of its own.
class StoredRows {
public:
    // The connection name is fixed, so only one of these objects may exist at a time: adding a
    // second connection under the same name would replace the first. A separate SQLite connection
    // sees committed changes only, so a save left in an open transaction would not be found.
    explicit StoredRows(const QString& file) : name_(QStringLiteral("test:patient-reader")) {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        c.setDatabaseName(file);
        c.open();
    }
    // A connection may be removed only when no query uses it any more. The queries in count and
    // row are locals, so they are gone by now.
    ~StoredRows() { QSqlDatabase::removeDatabase(name_); }

    // Returns -1 when the query fails, so that a test expecting no rows cannot pass on an
    // unreadable table.
    int count() const {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.exec(QStringLiteral("SELECT COUNT(*) FROM tblPatients"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Each column's value and its storage class ("text", "integer", "null", ...).
    std::map<QString, std::pair<QVariant, QString>> row(qint64 id) const {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare(QStringLiteral("SELECT * FROM tblPatients WHERE patient_id = ?"));
        q.addBindValue(id);
        q.exec();
        std::map<QString, std::pair<QVariant, QString>> out;
        // An id without a row gives an empty map, and a later at() on it throws. Tests that need
        // the row check for it first or rely on that.
        if (!q.next()) {
            return out;
        }
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i) {
            const QString column = record.fieldName(i);
            // The storage class needs a query of its own, because the value read through Qt does
            // not reliably show how SQLite stored it. A column name cannot be bound as a
            // parameter, so it is put into the statement; it comes from the table's own record.
            QSqlQuery type(QSqlDatabase::database(name_));
            type.prepare(
                QStringLiteral("SELECT typeof(%1) FROM tblPatients WHERE patient_id = ?").arg(column));
            type.addBindValue(id);
            type.exec();
            type.next();
            out[column] = {q.value(i), type.value(0).toString()};
        }
        return out;
    }

private:
    QString name_;
};

// Stands in for the report window: records what the caller asked of it.
class RecordingReport : public QWidget, public ReportWindow {
public:
    struct Shown {
        int32_t kind;
        int32_t id;
    };
    // The list is static because the report object is made by the registered factory and the test
    // never holds it. It outlives the test, so TearDown has to clear it.
    static std::vector<Shown>& shown() {
        static std::vector<Shown> list;
        return list;
    }
    void setPrintType(int32_t kind) override { kind_ = kind; }
    void setIDScheda(int32_t id) override { id_ = id; }
    // Takes down the values set up to this point and returns at once instead of waiting for a
    // user. A caller that forgot a setter shows up as -1 in the list.
    void showModal() override { shown().push_back({kind_, id_}); }

private:
    int32_t kind_ = -1;
    int32_t id_ = -1;
};

// Processing events alone does not reliably carry out a deleteLater made outside a running event
// loop, so the deferred deletions are sent explicitly. Only then does a QPointer to a closed
// window become null.
void dropClosedWindows() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sends real mouse events, so a disabled button does not react, just as for the user. Calls that
// expect an effect therefore also prove that the button was enabled.
void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The user's pick of a row with the arrow keys, from no current row: the first press reaches the empty row.
void pickRow(LookupCombo* box, int row) {
    // Presses Down once for each row between the current one and the target: row 1 from -1 takes
    // two presses, row 3 from row 2 takes one. It never moves up, so a box already at or past the
    // target stays where it is.
    for (int i = box->currentRow(); i < row; ++i) {
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
    }
}

// Common ground for the window tests: database, clock, user and message box are replaced or set
// before a test runs, and the windows it opened are closed before these are taken away.
class PatientRecord : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here. Going on would open a reader on a database that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        // The raw pointer is kept so that tests can move the time, while ScopedClock takes over
        // ownership. It must not be used after scopedClock is reset.
        clock = new FakeClock;
        // Ages, the limit for birth dates and the stored time stamps in the tests are all worked
        // out from this moment, 2 January 2026.
        clock->time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        scopedClock = std::make_unique<ScopedClock>(std::unique_ptr<FakeClock>(clock));
        gUser = std::make_shared<CUser>();
        // Saves are expected to carry this id as creator and updater, until a test changes it.
        gUser->setIDUser(5);
        rows = std::make_unique<StoredRows>(clinicFile());
    }

    void TearDown() override {
        // Windows go first, while the database, user and clock they may use still exist. Those a
        // test has already closed and deleted are null here and are skipped.
        for (const QPointer<frmPatient>& w : opened) {
            if (w) {
                w->close();
            }
        }
        dropClosedWindows();
        FormRegistry::unregisterFactory(ReportWindow::kDesignName);
        // Forms still loaded are unloaded after the factory is gone, and the second pass below
        // deletes what that leaves behind.
        FormRegistry::unloadAll();
        dropClosedWindows();
        RecordingReport::shown().clear();
        // The reader gives up its connection before the base class takes down the database. The
        // resets also hold when SetUp stopped early, since resetting an empty pointer does
        // nothing.
        rows.reset();
        gUser.reset();
        scopedClock.reset();
        DatabaseTest::TearDown();
    }

    frmPatient* open(int mode, int id = -1) {
        auto* w = new frmPatient();
        // Mode and id are set before the window is shown. The id is passed on in mode 6 only; in
        // other modes the argument is ignored.
        w->setMode(mode);
        if (mode == 6) {
            w->setIDScheda(id);
        }
        w->show();
        QCoreApplication::processEvents();
        // Kept as a QPointer, so TearDown can tell a window that has deleted itself from one still
        // open.
        opened.push_back(w);
        return w;
    }

    // A patient as another program or an older version may have stored it; the values bound in order.
    static qint64 storePatient(const QString& columns, const QVariantList& values) {
        // One placeholder for each value: three values give "?,?,?". The column list must name as
        // many columns in the same order, and a null QVariant stores Null.
        QStringList marks;
        for (int i = 0; i < values.size(); ++i) {
            marks << QStringLiteral("?");
        }
        QSqlQuery q = clinicSql(
            QStringLiteral("INSERT INTO tblPatients (%1) VALUES (%2)").arg(columns, marks.join(u',')),
            values);
        // The id SQLite gave the new row, which tests pass to open in mode 6.
        return q.lastInsertId().toLongLong();
    }

    // A new patient typed in, the lookups untouched.
    static void typeNewPatient(frmPatient* w) {
        QTest::keyClicks(w->txtFirstName, "Mario");
        QTest::keyClicks(w->txtSurName, "Rossi");
        // Day, month, year: 4 May 1980, stored as "1980-05-04". On the fixture's date this patient
        // is 45.
        QTest::keyClicks(w->txtBirthDate, "04/05/1980");
    }

    // Viewing allows Close (0) and Edit (1) but not Save (2) and Cancel (3). Print (4) is left
    // out, because it also depends on whether a report window is registered. The note is tested
    // for read-only and not for being disabled, unlike the two frames.
    static void expectViewState(frmPatient* w) {
        SCOPED_TRACE("view state");
        for (int i : {0, 1}) {
            EXPECT_TRUE(w->cmdAzione[i]->isEnabled()) << i;
        }
        for (int i : {2, 3}) {
            EXPECT_FALSE(w->cmdAzione[i]->isEnabled()) << i;
        }
        EXPECT_FALSE(w->Frame2->isEnabled());
        EXPECT_FALSE(w->Frame3->isEnabled());
        EXPECT_TRUE(w->txtNote->isReadOnly());
    }

    // While editing, Save and Cancel are the only buttons enabled. Print must be off whether or
    // not a report window exists.
    static void expectEditState(frmPatient* w) {
        SCOPED_TRACE("edit state");
        for (int i : {0, 1, 4}) {
            EXPECT_FALSE(w->cmdAzione[i]->isEnabled()) << i;
        }
        for (int i : {2, 3}) {
            EXPECT_TRUE(w->cmdAzione[i]->isEnabled()) << i;
        }
        EXPECT_TRUE(w->Frame2->isEnabled());
        EXPECT_TRUE(w->Frame3->isEnabled());
        EXPECT_FALSE(w->txtNote->isReadOnly());
    }

    FakeClock* clock = nullptr;
    std::unique_ptr<ScopedClock> scopedClock;
    std::unique_ptr<StoredRows> rows;
    // Takes the place of the real message box for the whole test, so nothing waits for a user.
    // Answers are queued before the action that asks, and shown() lists what was asked.
    ScopedRecordingMsgBox box;
    std::vector<QPointer<frmPatient>> opened;
};

}  // namespace

TEST_F(PatientRecord, NewPatientIsSavedAndReadBackFromTheFile) {
    frmPatient* w = open(1);
    EXPECT_EQ(w->windowTitle(), "Nuovo paziente");
    EXPECT_EQ(w->IDScheda(), -1);
    expectEditState(w);
    // The first sex in description order.
    EXPECT_EQ(w->cboSex->currentText(), "Femmina");
    for (LookupCombo* list :
         {w->cboCountry, w->cboProfession, w->cboSubsidy, w->cboEntitled, w->cboInfirmity}) {
        EXPECT_EQ(list->currentRow(), -1) << list->objectName().toStdString();
        EXPECT_EQ(list->text(), "") << list->objectName().toStdString();
    }

    typeNewPatient(w);
    // 2026 less 1980 is 46, and the birthday on 4 May is still to come, so 45.
    EXPECT_EQ(w->txtAge->text(), "45");
    click(w->cmdAzione[2]);
    // The text after the check is evaluated only when the check fails, and then the list has a
    // first entry to read.
    EXPECT_TRUE(box->shown().empty()) << box->shown().front().prompt.toStdString();

    ASSERT_EQ(rows->count(), 1);
    ASSERT_GT(w->IDScheda(), 0);
    const auto row = rows->row(w->IDScheda());
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.at("firstname").first.toString(), "Mario");
    EXPECT_EQ(row.at("surname").first.toString(), "Rossi");
    // Boxes left empty are stored as empty text, while the lookups left alone below are stored as
    // Null. The value alone would not tell the two apart, as Null also reads as "", hence the
    // storage class.
    for (const char* column : {"address1", "address2", "town", "prov", "cap", "codfis", "sanitarycardnumber",
                               "hospital", "phonenumber", "mobilenumber", "faxnumber", "email", "note"}) {
        EXPECT_EQ(row.at(column).second, "text") << column;
        EXPECT_EQ(row.at(column).first.toString(), "") << column;
    }
    for (const char* column : {"country_id", "profession_id", "subsidy_id", "entitled_id", "infirmity_id"}) {
        EXPECT_EQ(row.at(column).second, "null") << column;
    }
    EXPECT_EQ(row.at("sex_id").first.toInt(), 2);
    EXPECT_EQ(row.at("birthdate").first.toString(), "1980-05-04");
    EXPECT_EQ(row.at("usercreator_id").first.toInt(), 5);
    EXPECT_EQ(row.at("creationdate").first.toString(), "2026-01-02 03:04:05");
    // A first save fills the update columns as well, with the same user and time as the creation
    // columns.
    EXPECT_EQ(row.at("userupdate_id").first.toInt(), 5);
    EXPECT_EQ(row.at("lastupdate").first.toString(), "2026-01-02 03:04:05");
    // The mode stays 1 after the save, so Mode() does not tell whether the patient is stored
    // already. The title and the id do.
    EXPECT_EQ(w->Mode(), 1);
    EXPECT_EQ(w->windowTitle(), "Scheda paziente") << "no longer a new patient";
    expectViewState(w);
    EXPECT_FALSE(w->cmdAzione[4]->isEnabled()) << "no report window yet";
}

TEST_F(PatientRecord, EditAndSaveUpdateTheSameRow) {
    frmPatient* w = open(1);
    typeNewPatient(w);
    click(w->cmdAzione[2]);
    const qint64 id = w->IDScheda();
    ASSERT_EQ(rows->count(), 1);

    // Time and user change between the two saves, so the row can show which columns the second
    // save touched: creator 5 and the January date must stay, updater 8 and the February date must
    // be new.
    clock->time = QDateTime(QDate(2026, 2, 3), QTime(10, 11, 12));
    gUser->setIDUser(8);
    click(w->cmdAzione[1]);
    EXPECT_EQ(w->Mode(), 2);
    expectEditState(w);
    QTest::keyClicks(w->txtTown, "Roma");
    // Row 1 is the first country in description order.
    pickRow(w->cboCountry, 1);
    EXPECT_EQ(w->cboCountry->text(), "Albania");
    // Saving had preselected "Femmina" for this patient; one press of Down moves on to "Maschio",
    // whose id 1 is checked in the row below.
    w->cboSex->setFocus();
    QTest::keyClick(w->cboSex, Qt::Key_Down);
    EXPECT_EQ(w->cboSex->currentText(), "Maschio");
    click(w->cmdAzione[2]);
    EXPECT_TRUE(box->shown().empty());

    ASSERT_EQ(rows->count(), 1);
    const auto row = rows->row(id);
    EXPECT_EQ(row.at("town").first.toString(), "Roma");
    // The row stores the entry's id and not its position: "Albania" is in row 1 of the list but
    // has id 16.
    EXPECT_EQ(row.at("country_id").first.toInt(), 16);
    EXPECT_EQ(row.at("sex_id").first.toInt(), 1);
    EXPECT_EQ(row.at("firstname").first.toString(), "Mario");
    EXPECT_EQ(row.at("usercreator_id").first.toInt(), 5);
    EXPECT_EQ(row.at("creationdate").first.toString(), "2026-01-02 03:04:05");
    EXPECT_EQ(row.at("userupdate_id").first.toInt(), 8);
    EXPECT_EQ(row.at("lastupdate").first.toString(), "2026-02-03 10:11:12");
    EXPECT_EQ(w->Mode(), 2);
    EXPECT_EQ(w->IDScheda(), id);
    expectViewState(w);
}

TEST_F(PatientRecord, CancelOnANewPatientClosesWithoutARow) {
    QPointer<frmPatient> w = open(1);
    typeNewPatient(w);
    // Escape does not give up what was typed unless the user says so.
    box->answer(vbmsg::vbNo);
    // The queued No answers the question Escape raises, so the window has to survive the key. The
    // Cancel button further down then closes it.
    QTest::keyClick(w->txtSurName, Qt::Key_Escape);
    dropClosedWindows();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    click(w->cmdAzione[3]);
    dropClosedWindows();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(rows->count(), 0);
}

// Escape on a new patient is Cancel: an untouched window closes; one with input first asks, and No keeps
// the window editing with the input as it was. A stored patient, viewed or edited, is not closed by it.
TEST_F(PatientRecord, EscapeOnANewPatientIsCancelAskingFirstWhenSomethingWasTyped) {
    // One entry for each kind of control that can hold input, since a change in any of them has to
    // be noticed. The function makes the change, and the name serves the trace and marks the
    // untouched case.
    const struct {
        const char* name;
        std::function<void(frmPatient*)> input;
    } inputs[] = {
        {"nothing", [](frmPatient*) {}},
        {"a first name", [](frmPatient* w) { QTest::keyClicks(w->txtFirstName, "Mario"); }},
        {"a sex",
         [](frmPatient* w) {
             w->cboSex->setFocus();
             QTest::keyClick(w->cboSex, Qt::Key_Down);
         }},
        {"a note", [](frmPatient* w) { QTest::keyClicks(w->txtNote, "x"); }},
        {"a birth date", [](frmPatient* w) { QTest::keyClicks(w->txtBirthDate, "04/05/1980"); }},
    };
    for (const auto& in : inputs) {
        for (const int answer : {vbmsg::vbNo, vbmsg::vbYes}) {
            SCOPED_TRACE(std::string(in.name) + (answer == vbmsg::vbYes ? ", Yes" : ", No"));
            const bool typed = std::string(in.name) != "nothing";
            // An untouched window asks nothing, so there is no No to test. Its single run goes
            // under Yes, which leads to the check that the window closed.
            if (!typed && answer == vbmsg::vbNo) {
                continue;
            }
            QPointer<frmPatient> w = open(1);
            // QApplication has a focus widget only while a window is active, and the key press
            // below is sent to that widget.
            QApplication::setActiveWindow(w);
            in.input(w);
            // Noted before Escape, so the comparison after No works for each kind of input,
            // including those that leave both texts empty.
            const QString shownNote = w->txtNote->toPlainText();
            const QString shownName = w->txtFirstName->text();
            box->clear();
            if (typed) {
                box->answer(answer);
            }
            // The key goes to the control with the focus, as it would for the user, so a control
            // that swallowed Escape would make the test fail. The window itself is the fallback.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(),
                            Qt::Key_Escape);
            dropClosedWindows();
            if (typed) {
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(2475));
                // The low four bits of the value choose the buttons, and the default button is a
                // separate bit, so the two are tested apart.
                EXPECT_EQ(box->shown()[0].buttons & 0xF, vbmsg::vbYesNo);
                EXPECT_EQ(box->shown()[0].buttons & vbmsg::vbDefaultButton2, vbmsg::vbDefaultButton2)
                    << "No is the default";
            } else {
                EXPECT_TRUE(box->shown().empty()) << box->prompts()[0];
            }
            if (answer == vbmsg::vbYes) {
                EXPECT_TRUE(w.isNull()) << "closed";
            } else {
                ASSERT_FALSE(w.isNull());
                EXPECT_TRUE(w->isVisible());
                expectEditState(w);
                EXPECT_EQ(w->txtFirstName->text(), shownName);
                EXPECT_EQ(w->txtNote->toPlainText(), shownNote);
                // Closes the window that No kept open, so the next case starts without it.
                click(w->cmdAzione[3]);
                dropClosedWindows();
            }
            EXPECT_EQ(rows->count(), 0);
        }
    }
    // A saved new patient, a viewed one and one being edited stay: Escape is no way out of those.
    box->clear();
    QPointer<frmPatient> saved = open(1);
    typeNewPatient(saved);
    click(saved->cmdAzione[2]);
    ASSERT_EQ(rows->count(), 1);
    const qint64 id = saved->IDScheda();
    // Three windows now show the same row: one just saved, one only viewed and one with unsaved
    // input. Escape is sent to each of them, and none may close or ask.
    QPointer<frmPatient> viewed = open(6, int(id));
    QPointer<frmPatient> edited = open(6, int(id));
    click(edited->cmdAzione[1]);
    QTest::keyClicks(edited->txtTown, "Pisa");
    for (QPointer<frmPatient>* w : {&saved, &viewed, &edited}) {
        QTest::keyClick(w->data()->txtSurName, Qt::Key_Escape);
    }
    dropClosedWindows();
    EXPECT_FALSE(saved.isNull());
    EXPECT_FALSE(viewed.isNull());
    ASSERT_FALSE(edited.isNull());
    EXPECT_EQ(edited->txtTown->text(), "Pisa");
    EXPECT_TRUE(box->shown().empty()) << box->prompts()[0];
}

// The stored row exactly: what is Null shows as an empty box.
TEST_F(PatientRecord, CancelWhileEditingShowsTheStoredRowAgain) {
    // The town is stored as Null explicitly and the sex is left out. After Cancel both have to
    // show as empty, not with the text typed or the sex a new patient starts with.
    const qint64 id = storePatient("firstname, surname, town, profession_id, birthdate, note",
                                   {"Anna", "Bianchi", QVariant(), 3, "1990-06-15", "prima riga\nseconda"});
    frmPatient* w = open(6, int(id));
    EXPECT_EQ(w->windowTitle(), "Scheda paziente");
    expectViewState(w);
    EXPECT_EQ(w->txtAge->text(), "35");
    EXPECT_EQ(w->cboSex->currentIndex(), -1) << "no sex is stored";

    click(w->cmdAzione[1]);
    // The changes cover text boxes, lookups, the sex list, the date and the note, so a control
    // missed when the row is shown again would keep its new value.
    QTest::keyClicks(w->txtFirstName, "lena");
    QTest::keyClicks(w->txtTown, "Pisa");
    pickRow(w->cboCountry, 2);
    pickRow(w->cboProfession, 1);
    w->cboSex->setFocus();
    QTest::keyClick(w->cboSex, Qt::Key_Down);
    w->txtBirthDate->selectAll();
    QTest::keyClicks(w->txtBirthDate, "01/01/2000");
    // The age follows the typed date at once, before a save: 1 January 2000 makes 26 on 2 January
    // 2026.
    EXPECT_EQ(w->txtAge->text(), "26");
    QTest::keyClicks(w->txtNote, "!");

    click(w->cmdAzione[3]);
    // Cancel brings back the view state but leaves the mode at 2.
    EXPECT_EQ(w->Mode(), 2);
    expectViewState(w);
    EXPECT_EQ(w->txtFirstName->text(), "Anna");
    EXPECT_EQ(w->txtTown->text(), "");
    // A stored Null comes back as no current row, -1, and not as the empty row, which is row 0.
    EXPECT_EQ(w->cboCountry->currentRow(), -1);
    EXPECT_EQ(w->cboCountry->text(), "");
    EXPECT_EQ(w->cboProfession->text(), "Pensionato");
    EXPECT_EQ(w->cboSex->currentIndex(), -1);
    EXPECT_EQ(w->txtBirthDate->text(), "15/06/1990");
    EXPECT_EQ(w->txtAge->text(), "35");
    EXPECT_EQ(w->txtNote->toPlainText(), "prima riga\nseconda");
    EXPECT_EQ(rows->row(id).at("firstname").first.toString(), "Anna");

    // No birth date stored: the date box and the age empty again.
    const qint64 undated = storePatient("firstname, surname", {"Luca", "Verdi"});
    frmPatient* other = open(6, int(undated));
    EXPECT_EQ(other->txtBirthDate->text(), "");
    EXPECT_EQ(other->txtAge->text(), "");
    // With no stored date to put back, Cancel must empty the date box and the age too, or the 26
    // from the typed date would stay on display.
    click(other->cmdAzione[1]);
    QTest::keyClicks(other->txtBirthDate, "01/01/2000");
    EXPECT_EQ(other->txtAge->text(), "26");
    click(other->cmdAzione[3]);
    EXPECT_EQ(other->txtBirthDate->text(), "");
    EXPECT_EQ(other->txtAge->text(), "");
}

TEST_F(PatientRecord, CheckDataStopsAtTheFirstFailureWithItsFocus) {
    // The checks run in the order first name, surname, birth date, and only the first failure is
    // reported. A single blank passes as a name, so " " moves the failure on to the next box. 31
    // February and the year-first form are refused as dates; today's date is still accepted.
    const struct {
        const char* firstName;
        const char* surname;
        const char* birthDate;
        // Null marks the case that saves. It has to stay last, because the other cases expect an
        // empty table.
        const QString* message;
        const char* focus;
    } cases[] = {
        {"", "", "", &kFirstNameMessage, "txtFirstName"},
        {"", "Rossi", "04/05/1980", &kFirstNameMessage, "txtFirstName"},
        {" ", "", "04/05/1980", &kSurnameMessage, "txtSurName"},
        {" ", " ", "", &kBirthDateMessage, "txtBirthDate"},
        {"Mario", "Rossi", "31/02/1980", &kBirthDateMessage, "txtBirthDate"},
        {"Mario", "Rossi", "1980-05-04", &kBirthDateMessage, "txtBirthDate"},
        // The day after today.
        {"Mario", "Rossi", "03/01/2026", &kBirthDateMessage, "txtBirthDate"},
        {"Mario", "Rossi", "02/01/2026", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firstName) + "|" + c.surname + "|" + c.birthDate);
        box->clear();
        frmPatient* w = open(1);
        QTest::keyClicks(w->txtFirstName, c.firstName);
        QTest::keyClicks(w->txtSurName, c.surname);
        QTest::keyClicks(w->txtBirthDate, c.birthDate);
        // Moves the focus away from the boxes under test, so that the focus found afterwards was
        // put there by the check.
        w->txtNote->setFocus();
        click(w->cmdAzione[2]);
        if (!c.message) {
            EXPECT_TRUE(box->shown().empty());
            EXPECT_EQ(rows->count(), 1);
            continue;
        }
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, *c.message);
        EXPECT_EQ(box->shown()[0].title, kTitle);
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        ASSERT_NE(w->focusWidget(), nullptr);
        // This is the window's own focus child, which is known even when the window is not the
        // active one.
        EXPECT_EQ(w->focusWidget()->objectName(), c.focus);
        expectEditState(w);
        EXPECT_EQ(w->IDScheda(), -1);
        EXPECT_EQ(rows->count(), 0);
        w->close();
    }
}

// A birth date typed over the stored one that is no date stays in the box and stops the save.
TEST_F(PatientRecord, AnImpossibleBirthDateTypedOverTheShownOneIsKeptAndRefused) {
    const qint64 id = storePatient("firstname, surname, birthdate", {"Anna", "Rossi", "1990-06-15"});
    frmPatient* w = open(6, int(id));
    // The box can report hasFocus only in the active window, and that is checked further down.
    QApplication::setActiveWindow(w);
    click(w->cmdAzione[1]);
    w->txtBirthDate->setFocus();
    // With the shown date selected, the first key replaces it, so the box holds just the new text.
    w->txtBirthDate->selectAll();
    QTest::keyClicks(w->txtBirthDate, "31/02/1980");
    click(w->cmdAzione[2]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, kBirthDateMessage);
    // The box must not fall back to the stored date: a save with 15/06/1990 silently restored
    // would hide the user's mistake. The file keeps the old date in any case.
    EXPECT_EQ(w->txtBirthDate->text(), "31/02/1980");
    EXPECT_TRUE(w->txtBirthDate->property(DateBox::kInvalidProperty).toBool());
    EXPECT_TRUE(w->txtBirthDate->hasFocus());
    expectEditState(w);
    EXPECT_EQ(rows->row(id).at("birthdate").first.toString(), "1990-06-15");
}

TEST_F(PatientRecord, AgeInCompletedYearsAcrossABirthdayAndANewYear) {
    // The years are counted by birthday: someone born on 31/12/2010 is 14 on 30/12/2025 and 15 a
    // day later. A birthday on 29 February counts from 1 March in a common year, so 28/02/2025
    // still gives 16. A date after today empties the age.
    const struct {
        QDate today;
        const char* birthDate;
        const char* age;
    } cases[] = {
        {QDate(2025, 1, 1), "31/12/2010", "14"},   {QDate(2025, 12, 30), "31/12/2010", "14"},
        {QDate(2025, 12, 31), "31/12/2010", "15"}, {QDate(2026, 1, 1), "31/12/2010", "15"},
        {QDate(2025, 6, 14), "15/06/2000", "24"},  {QDate(2025, 6, 15), "15/06/2000", "25"},
        {QDate(2025, 2, 28), "29/02/2008", "16"},  {QDate(2025, 3, 1), "29/02/2008", "17"},
        {QDate(2024, 2, 29), "29/02/2008", "16"},  {QDate(2026, 1, 2), "02/01/2026", "0"},
        {QDate(2026, 1, 1), "31/12/2025", "0"},    {QDate(2026, 1, 2), "03/01/2026", ""},
    };
    frmPatient* w = open(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + c.birthDate);
        // The clock is set before the date is typed, because the age is worked out when the date
        // changes and not when the clock does.
        clock->time = QDateTime(c.today, QTime(12, 0));
        w->txtBirthDate->clear();
        // A mark no calculation can produce, so an age left over from the case before cannot pass
        // for a new one.
        w->txtAge->setText("?");
        QTest::keyClicks(w->txtBirthDate, c.birthDate);
        EXPECT_EQ(w->txtAge->text(), c.age);
    }

    // A text that is no date leaves the age as it was.
    clock->time = QDateTime(QDate(2026, 1, 2), QTime(12, 0));
    w->txtBirthDate->setText("04/05/1980");
    EXPECT_EQ(w->txtAge->text(), "45");
    // These are an impossible date, an unfinished one and an empty box. None may clear the age,
    // unlike a valid date in the future.
    for (const char* text : {"31/02/1980", "04/05/19", ""}) {
        w->txtBirthDate->setText(text);
        EXPECT_EQ(w->txtAge->text(), "45") << text;
    }
}

// Entitlements in description order: the empty row, "Avente diritto", "Esente ticket" (id 4), ...
TEST_F(PatientRecord, MinorRuleForANewPatient) {
    frmPatient* w = open(1);
    pickRow(w->cboEntitled, 1);
    ASSERT_EQ(w->cboEntitled->text(), "Avente diritto");

    // Born on 10 March 2009, the patient is 16 on 2 January 2026, so the entitlement chosen by
    // hand gives way to row 2, "Esente ticket", and the box changes colour.
    w->txtBirthDate->setText("10/03/2009");
    EXPECT_EQ(w->txtAge->text(), "16");
    EXPECT_EQ(w->cboEntitled->text(), "Esente ticket");
    EXPECT_EQ(w->cboEntitled->backColor(), frmPatient::kMinorColor);

    // Another date of the same age leaves a choice made by hand.
    pickRow(w->cboEntitled, 3);
    // The age is still 16, and the rule acts only when the age changes. Running it for each new
    // date would overwrite the user's choice.
    w->txtBirthDate->setText("11/03/2009");
    EXPECT_EQ(w->cboEntitled->currentRow(), 3);

    // The limit is the 18th birthday: 02/01/2008 makes 18 today and clears the choice to the empty
    // row 0, while 03/01/2008 is still 17 and selects row 2. The ages run 18, 17, 76, 0, so each
    // case differs from the one before and the rule has to act.
    const struct {
        const char* birthDate;
        int row;
        int32_t colour;
    } cases[] = {
        {"02/01/2008", 0, frmPatient::kAdultColor},
        {"03/01/2008", 2, frmPatient::kMinorColor},
        {"01/01/1950", 0, frmPatient::kAdultColor},
        {"02/01/2026", 2, frmPatient::kMinorColor},
    };
    for (const auto& c : cases) {
        w->txtBirthDate->setText(c.birthDate);
        EXPECT_EQ(w->cboEntitled->currentRow(), c.row) << c.birthDate;
        EXPECT_EQ(w->cboEntitled->backColor(), c.colour) << c.birthDate;
    }

    w->txtBirthDate->setText("01/01/1950");
    QTest::keyClicks(w->txtFirstName, "Mario");
    QTest::keyClicks(w->txtSurName, "Rossi");
    click(w->cmdAzione[2]);
    ASSERT_EQ(rows->count(), 1);
    // The empty row the adult rule selected is stored as Null, like a list never touched.
    EXPECT_EQ(rows->row(w->IDScheda()).at("entitled_id").second, "null");
}

TEST_F(PatientRecord, MinorRuleOnlyForANewPatient) {
    const qint64 id =
        storePatient("firstname, surname, birthdate, entitled_id", {"Anna", "Bianchi", "1990-06-15", 1});
    frmPatient* w = open(6, int(id));
    // Read from the window and not taken from a constant, since the point is that the colour does
    // not change.
    const int32_t normal = w->cboEntitled->backColor();
    EXPECT_EQ(w->cboEntitled->text(), "Non avente diritto");
    // The age follows the new date to 6, but the entitlement stays, because a stored patient's
    // entitlement is not the rule's to change. The same is tried again below after Edit, with mode
    // 2 and age 11.
    w->txtBirthDate->setText("01/01/2020");
    EXPECT_EQ(w->txtAge->text(), "6");
    EXPECT_EQ(w->cboEntitled->text(), "Non avente diritto");

    click(w->cmdAzione[1]);
    ASSERT_EQ(w->Mode(), 2);
    w->txtBirthDate->setText("01/01/2015");
    EXPECT_EQ(w->txtAge->text(), "11");
    EXPECT_EQ(w->cboEntitled->text(), "Non avente diritto");
    EXPECT_EQ(w->cboEntitled->backColor(), normal);
    click(w->cmdAzione[2]);
    EXPECT_EQ(rows->row(id).at("entitled_id").first.toInt(), 1);
}

TEST_F(PatientRecord, MinorRuleWithOneEntitlementOnly) {
    // Leaves one entitlement, so the list holds the empty row and one entry. It has to run before
    // the window opens and fills its list.
    configSql("DELETE FROM tblEntitled WHERE entitled_id <> 2");
    frmPatient* w = open(1);
    ASSERT_EQ(w->cboEntitled->rowCount(), 2);
    pickRow(w->cboEntitled, 1);
    w->txtBirthDate->setText("01/01/2020");
    EXPECT_TRUE(box->shown().empty());
    // The row the rule would select for a minor, row 2, does not exist here. The choice stays as
    // it was and no message appears, but the colour still marks a minor.
    EXPECT_EQ(w->cboEntitled->currentRow(), 1) << "the list has no second entitlement";
    EXPECT_EQ(w->cboEntitled->backColor(), frmPatient::kMinorColor);
    w->txtBirthDate->setText("01/01/1950");
    EXPECT_EQ(w->cboEntitled->currentRow(), 0);
    EXPECT_EQ(w->cboEntitled->backColor(), frmPatient::kAdultColor);
}

// A disabled entry still shows for the patient that has it, and ids whose entries are gone are written
// back as they were.
TEST_F(PatientRecord, StoredEntriesOutsideTheListsAreShownAndSavedBack) {
    // Country 23 is a disabled entry, while profession 999 and sex 9 have no entry at all.
    const qint64 id = storePatient("firstname, surname, birthdate, country_id, profession_id, sex_id",
                                   {"Anna", "Bianchi", "1990-06-15", 23, 999, 9});
    frmPatient* w = open(6, int(id));
    EXPECT_EQ(w->cboCountry->text(), "Jugoslavia");
    EXPECT_EQ(w->cboProfession->currentRow(), -1);
    EXPECT_EQ(w->cboSex->currentIndex(), -1);
    click(w->cmdAzione[1]);
    // Changes something unrelated, so the save writes the row while the lists with unknown ids
    // still show nothing.
    QTest::keyClicks(w->txtPhoneNumber, "0501234");
    click(w->cmdAzione[2]);
    EXPECT_TRUE(box->shown().empty());
    const auto row = rows->row(id);
    EXPECT_EQ(row.at("phonenumber").first.toString(), "0501234");
    EXPECT_EQ(row.at("country_id").first.toInt(), 23);
    // The list shows no row for 999, yet the id must survive. Writing what the list shows would
    // turn it into Null and lose data the user never touched.
    EXPECT_EQ(row.at("profession_id").first.toInt(), 999);
    EXPECT_EQ(row.at("sex_id").first.toInt(), 9);

    // A new patient is offered the enabled entries only.
    frmPatient* fresh = open(1);
    EXPECT_EQ(fresh->cboCountry->findText("Jugoslavia"), -1);
}

TEST_F(PatientRecord, AFailedInsertIsReportedAndTheInputKept) {
    // The trigger makes SQLite refuse the insert with a known text, which must reach the user
    // inside the message.
    clinicSql(
        "CREATE TRIGGER refuse BEFORE INSERT ON tblPatients BEGIN SELECT RAISE(ABORT, 'archivio pieno'); "
        "END");
    frmPatient* w = open(1);
    typeNewPatient(w);
    pickRow(w->cboCountry, 1);
    click(w->cmdAzione[2]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(kNotSavedMessage));
    EXPECT_TRUE(box->shown()[0].prompt.contains("archivio pieno")) << box->shown()[0].prompt.toStdString();
    EXPECT_EQ(box->shown()[0].title, kTitle);
    expectEditState(w);
    // The id must stay -1 after a failed insert, or the next save would try to update a row that
    // was never written.
    EXPECT_EQ(w->IDScheda(), -1);
    EXPECT_EQ(w->windowTitle(), "Nuovo paziente");
    EXPECT_EQ(w->txtFirstName->text(), "Mario");
    EXPECT_EQ(w->cboCountry->text(), "Albania");
    EXPECT_EQ(rows->count(), 0);

    clinicSql("DROP TRIGGER refuse");
    // The same window saves once the cause is gone, without anything typed again, and exactly one
    // row results.
    click(w->cmdAzione[2]);
    ASSERT_EQ(rows->count(), 1);
    EXPECT_EQ(w->windowTitle(), "Scheda paziente");
    EXPECT_EQ(rows->row(w->IDScheda()).at("country_id").first.toInt(), 16);
}

TEST_F(PatientRecord, APatientDeletedWhileEditedIsReportedAndTheInputKept) {
    const qint64 id = storePatient("firstname, surname, birthdate", {"Anna", "Bianchi", "1990-06-15"});
    frmPatient* w = open(6, int(id));
    click(w->cmdAzione[1]);
    // The row disappears after the window has loaded it. In SQL an update that finds no row is not
    // an error, so success of the statement alone would not reveal this.
    clinicSql("DELETE FROM tblPatients WHERE patient_id = ?", {id});
    QTest::keyClicks(w->txtTown, "Pisa");
    click(w->cmdAzione[2]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, kNotSavedMessage + " " + kGoneMessage);
    expectEditState(w);
    EXPECT_EQ(w->Mode(), 2);
    EXPECT_EQ(w->txtTown->text(), "Pisa");
    // The save must not bring the deleted patient back as a new row.
    EXPECT_EQ(rows->count(), 0);

    // Nothing to show again: Cancel says so and closes.
    box->clear();
    // Taken before Cancel, since the plain pointer w cannot tell whether the window has been
    // deleted.
    QPointer<frmPatient> gone = w;
    click(w->cmdAzione[3]);
    dropClosedWindows();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, kGoneMessage);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(PatientRecord, OpeningAPatientThatIsGoneSaysSoAndCloses) {
    // The table is empty, so no row has id 77. The message and the closing come from opening
    // alone, without a click.
    QPointer<frmPatient> w = open(6, 77);
    dropClosedWindows();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, kGoneMessage);
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    EXPECT_TRUE(w.isNull());
}

TEST_F(PatientRecord, PrintShowsThePatientSheetOfTheStoredRow) {
    // Registered before the window opens, because Print is enabled only when a report window is
    // available. Even then it stays off until the patient has been saved.
    FormRegistry::registerFactory(ReportWindow::kDesignName, [] { return new RecordingReport(); });
    frmPatient* w = open(1);
    EXPECT_FALSE(w->cmdAzione[4]->isEnabled());
    typeNewPatient(w);
    click(w->cmdAzione[2]);
    ASSERT_TRUE(w->cmdAzione[4]->isEnabled());
    click(w->cmdAzione[4]);
    ASSERT_EQ(RecordingReport::shown().size(), 1u);
    // The report gets kind 0 and the id of the saved row, and it is shown exactly once.
    EXPECT_EQ(RecordingReport::shown()[0].kind, 0);
    EXPECT_EQ(RecordingReport::shown()[0].id, w->IDScheda());
    expectViewState(w);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(PatientRecord, SeveralWindowsEachDeletedWhenClosed) {
    const qint64 anna = storePatient("firstname, surname, birthdate", {"Anna", "Bianchi", "1990-06-15"});
    const qint64 luca = storePatient("firstname, surname, birthdate", {"Luca", "Verdi", "1985-01-20"});
    QPointer<frmPatient> first = open(6, int(anna));
    QPointer<frmPatient> second = open(6, int(luca));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(first->txtFirstName->text(), "Anna");
    EXPECT_EQ(second->txtFirstName->text(), "Luca");
    // Closing one window must delete it and leave the other alone, so windows may not share state
    // that goes away with the first.
    click(first->cmdAzione[0]);
    dropClosedWindows();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
}

TEST_F(PatientRecord, CaptionsInTheCurrentLanguage) {
    const struct {
        const char* language;
        const char* firstName;
        const char* frame;
        const char* close;
        const char* title;
    } cases[] = {{"IT", "Nome", "Scheda anagrafica", "Chiudi", "Nuovo paziente"},
                 {"EN", "First name", "Patient details", "Close", "New patient"}};
    for (const auto& c : cases) {
        // Set before the window is made, so the captions are expected in the language current at
        // that time.
        gLangCode = c.language;
        frmPatient* w = open(1);
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(w->lblFirstName->text(), c.firstName);
        EXPECT_EQ(w->Frame2->title(), c.frame);
        // The print button and the frame carry the same caption, so one column of the table serves
        // both.
        EXPECT_EQ(w->cmdAzione[4]->text(), c.frame);
        EXPECT_EQ(w->cmdAzione[0]->text(), c.close);
        EXPECT_EQ(w->lblFaxNumber->text(), "Fax");
        EXPECT_EQ(w->lblEmail->text(), "Email");
        // Controls are found by object name, spelled as in the code; those in an array carry their
        // index in brackets, as in "cmdAzione(3)". Renaming one breaks such lookups without a
        // compiler error.
        EXPECT_EQ(w->findChild<QLineEdit*>("txtHosipital"), w->txtHosipital);
        EXPECT_EQ(w->findChild<QPushButton*>("cmdAzione(3)"), w->cmdAzione[3]);
        // Goes through the labels actually in the window, so one added later without a caption
        // fails here too.
        for (QLabel* label : w->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
        }
        w->close();
    }
}

TEST_F(PatientRecord, EditAndPrintNeedAStoredPatient) {
    FormRegistry::registerFactory(ReportWindow::kDesignName, [] { return new RecordingReport(); });
    auto* w = new frmPatient();
    // A mode that is neither new (1) nor stored (6), and no id is given, so Edit and Print have no
    // patient to work on.
    w->setMode(7);
    w->show();
    opened.push_back(w);
    QCoreApplication::processEvents();
    for (int i : {1, 4}) {
        box->clear();
        // Enabled by hand, so that the click reaches the button's own check whatever state the
        // mode left it in.
        w->cmdAzione[i]->setEnabled(true);
        click(w->cmdAzione[i]);
        ASSERT_EQ(box->shown().size(), 1u) << i;
        EXPECT_EQ(box->shown()[0].prompt, kNoPatientMessage);
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    }
    // A refused Edit must not switch to mode 2, and a refused Print must not open the report.
    EXPECT_EQ(w->Mode(), 7);
    EXPECT_TRUE(RecordingReport::shown().empty());
}

// A lookup list's description typed in another letter case is its row; a typed text that is none of its rows
// stops the save with the list's name, the text kept and nothing written.
TEST_F(PatientRecord, ATypedLookupIsItsRowInAnyCaseAndAnUnknownOneIsNamedAndKept) {
    frmPatient* w = open(1);
    QApplication::setActiveWindow(w);
    typeNewPatient(w);
    // Pairs the database column with its list, so the same table drives the refusals and the final
    // comparison with the stored row.
    const std::pair<const char*, LookupCombo*> lists[] = {
        {"country_id", w->cboCountry},   {"profession_id", w->cboProfession}, {"subsidy_id", w->cboSubsidy},
        {"entitled_id", w->cboEntitled}, {"infirmity_id", w->cboInfirmity},
    };
    for (const auto& [column, list] : lists) {
        for (const QString& text : unknownLookupTexts(list)) {
            SCOPED_TRACE(list->objectName().toStdString() + " " + text.toStdString());
            box->clear();
            const QString before = list->text();
            typeAndTab(list, text);
            click(w->cmdAzione[2]);
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(rec::captionOf(list)));
            EXPECT_NE(rec::captionOf(list), list->objectName()) << "named by its caption";
            EXPECT_EQ(list->text(), text);
            EXPECT_EQ(QApplication::focusWidget(), list);
            expectEditState(w);
            EXPECT_EQ(rows->count(), 0);
            // The old text is put back, because the save stops at a list it cannot resolve. A bad
            // text left here would keep the checks of the next list from being about that list.
            list->setText(before);
        }
    }
    // The caption is the label's text followed by the frame's title in brackets, which tells the
    // user where to look.
    EXPECT_EQ(rec::captionOf(w->cboCountry), w->lblCountry->text() + " (" + w->Frame2->title() + ")");
    box->clear();
    for (const auto& [column, list] : lists) {
        // Row 0 is the empty row, so row 1 is the first real entry. Column 1 holds the description
        // and column 0 the id compared with the stored value at the end.
        const QString typed = list->columnText(1, 1).toUpper();
        typeAndTab(list, typed);
        // The match must not rewrite the box in the list's own letter case; only the id that is
        // saved shows that the row was found.
        EXPECT_EQ(list->text(), typed) << "as typed";
    }
    click(w->cmdAzione[2]);
    ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
    const auto row = rows->row(w->IDScheda());
    for (const auto& [column, list] : lists) {
        EXPECT_EQ(row.at(column).first.toString(), list->columnText(1, 0)) << column;
    }
}
