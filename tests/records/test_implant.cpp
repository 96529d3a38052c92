/*
 * Drives the implant dialog with simulated keys and clicks, then checks what it shows against what
 * lands in tblZelPlants. The fixture prepares a database with three lens types, one patient, user
 * 5 and a fixed clock; open() builds the dialog for a new record (mode 1) or a stored one (mode
 * 2). A test then confirms with cmdAzione[1] or cancels with cmdAzione[0] and reads the result
 * back through row() and count(). Messages the dialog raises collect in one recorder per test, so
 * a test that checks several cases clears it in between.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/updatelocaldatabase.h"
#include "platform/datebox.h"
#include "platform/lookupcombo.h"
#include "platform/msgbox.h"
#include "records/cuser.h"
#include "records/frminsplant.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/sqlitetool.h"
#include "support/typing.h"

namespace {

// Prompt expected whenever a confirm is stopped by an empty or impossible date.
const QString kBadDate = QStringLiteral("Data impianto non valida !!!");

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The user's pick of a row with the arrow keys, from no current row.
void pickRow(LookupCombo* box, int row) {
    // Counts from the current row, which is -1 when nothing is chosen, so pickRow(box, 1) presses
    // Down twice: once onto the empty row 0 and once onto row 1. A target at or above the current
    // row sends no key.
    for (int i = box->currentRow(); i < row; ++i) {
        QTest::keyClick(box->lineEdit(), Qt::Key_Down);
    }
}

// Fixture for all the tests below. The dialog depends on the clock, the global user and the
// database, so these are set up before open() is called and outlive the dialog in TearDown.
class ImplantRecord : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // statements below would run on a database that was not prepared.
        if (HasFatalFailure()) {
            return;
        }
        UpgradeDatabase();
        // The raw pointer is kept so that a test can change the time. Ownership passes to
        // scopedClock on the next line, so the pointer must not be deleted here and is valid only
        // until TearDown resets scopedClock.
        clock = new FakeClock;
        scopedClock = std::make_unique<ScopedClock>(std::unique_ptr<FakeClock>(clock));
        gUser = std::make_shared<CUser>();
        // Id 5 is the one expected later in usercreator_id and userupdate_id.
        gUser->setIDUser(5);
        // Two lens types in use and one no longer offered.
        configSql("DELETE FROM tblExZelLenTypes");
        configSql(
            "INSERT INTO tblExZelLenTypes (lentype_id, lentype_IT, lentype_EN, enabled) VALUES "
            "(1, 'Torica', 'Toric', 1), (2, 'Monofocale', 'Monofocal', 1), (3, 'Multifocale', 'Multifocal', "
            "0)");
        // The implants' patient; the dialog names them.
        clinicSql("INSERT INTO tblPatients (patient_id, surname, firstname) VALUES (7, 'Neri', 'Carla')");
    }

    void TearDown() override {
        // The dialog goes first, while the user, the clock and the database still exist. gUser is
        // global and would otherwise carry over into the next test.
        dialog.reset();
        gUser.reset();
        scopedClock.reset();
        DatabaseTest::TearDown();
    }

    // Replaces the dialog held by the fixture. The previous one is destroyed, so a pointer
    // returned by an earlier call must not be used afterwards; the tests reassign w for that
    // reason.
    frmInsPlant* open(int mode, int id = -1, int patient = 7) {
        dialog = std::make_unique<frmInsPlant>();
        // The setters are called in a different order for each mode. A new record has its patient
        // before the mode is set; a stored one gets the mode, then the opener's patient, and the
        // record's id last.
        if (mode == 1) {
            dialog->setIDPaziente(patient);
            dialog->setMode(1);
        } else {
            dialog->setMode(mode);
            dialog->setIDPaziente(patient);
            dialog->setIDScheda(id);
        }
        dialog->show();
        // Lets the events queued by show() run before the test looks at the widgets.
        QCoreApplication::processEvents();
        return dialog.get();
    }

    // Inserts a row directly, bypassing the dialog, and returns its plant_id. One placeholder is
    // made for each value, so {7, 1} gives VALUES (?,?), and the column list must name exactly as
    // many columns. Columns left out keep their default, which the Null checks rely on.
    static qint64 store(const QString& columns, const QVariantList& values) {
        QStringList marks;
        for (int i = 0; i < values.size(); ++i) {
            marks << "?";
        }
        return clinicSql(QString("INSERT INTO tblZelPlants (%1) VALUES (%2)").arg(columns, marks.join(',')),
                         values)
            .lastInsertId()
            .toLongLong();
    }

    // Each column's value and its storage class.
    static std::map<QString, std::pair<QVariant, QString>> row(qint64 id) {
        // An unknown id returns an empty map. The tests read it with at(), which throws on a
        // missing column, so a row that is not there fails the test instead of passing as blank
        // values.
        std::map<QString, std::pair<QVariant, QString>> out;
        QSqlQuery q = clinicSql("SELECT * FROM tblZelPlants WHERE plant_id = ?", {id});
        if (!q.next()) {
            return out;
        }
        for (int i = 0; i < q.record().count(); ++i) {
            const QString column = q.record().fieldName(i);
            // The storage class is asked of SQLite because Null and empty text both turn into ""
            // through toString(); typeof tells them apart as "null" and "text". The column name is
            // put into the SQL because a name cannot be bound.
            QSqlQuery type = clinicSql(
                QString("SELECT typeof(%1) FROM tblZelPlants WHERE plant_id = ?").arg(column), {id});
            type.next();
            out[column] = {q.value(i), type.value(0).toString()};
        }
        return out;
    }
    static int count() {
        QSqlQuery q = clinicSql("SELECT count(*) FROM tblZelPlants");
        // -1 keeps a failed query from passing as an empty table in the tests that expect 0.
        return q.next() ? q.value(0).toInt() : -1;
    }

    FakeClock* clock = nullptr;
    std::unique_ptr<ScopedClock> scopedClock;
    ScopedRecordingMsgBox box;
    std::unique_ptr<frmInsPlant> dialog;
};

}  // namespace

// Pins the defaults of a new record and how they are stored. Option indexes are zero based while
// the columns hold index plus one: optEyeType[2] is stored as 3 and optOdPosition[1] as 2.
TEST_F(ImplantRecord, ANewRecordConfirmedAtOnce) {
    frmInsPlant* w = open(1);
    EXPECT_EQ(w->windowTitle(), GetLabel(238) + " ( NERI CARLA )");
    // The fake clock starts at 2026-01-02 03:04:05. The box shows it day first, the row stores it
    // as 2026-01-02, and the creation and update stamps keep the time as well.
    EXPECT_EQ(w->txtDate->text(), "02/01/2026");
    EXPECT_TRUE(w->optEyeType[2]->isChecked());
    EXPECT_TRUE(w->optOdPosition[1]->isChecked());
    EXPECT_TRUE(w->optOsPosition[1]->isChecked());
    // Inside this loop box is a line edit and hides the fixture's message recorder of the same
    // name.
    for (QLineEdit* box : {w->txtOd_len_max, w->txtOd_len_min, w->txtOs_len_max, w->txtOs_len_min}) {
        EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
    }
    EXPECT_EQ(w->txtNote->toPlainText(), "");
    for (LookupCombo* list : {w->cboOd_len_type_id, w->cboOs_len_type_id}) {
        EXPECT_EQ(list->currentRow(), -1);
        // The empty row, then the lens types in use by their text.
        ASSERT_EQ(list->rowCount(), 3);
        // The order is by text and not by id: Monofocale has id 2 and Torica id 1. Multifocale is
        // missing because its enabled flag is 0.
        EXPECT_EQ(list->columnText(1, 1), "Monofocale");
        EXPECT_EQ(list->columnText(2, 1), "Torica");
    }
    EXPECT_EQ(w->lblBirthDate->text(), GetLabel(242));
    EXPECT_EQ(w->Frame1->title(), "ODX");
    EXPECT_EQ(w->Frame2->title(), "OSX");
    EXPECT_EQ(w->Frame4->title(), "Note");
    EXPECT_EQ(w->optEyeType[2]->text(), GetLabel(245));
    EXPECT_EQ(w->optOdPosition[0]->text(), GetLabel(243));

    click(w->cmdAzione[1]);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    ASSERT_EQ(count(), 1);
    ASSERT_GT(w->IDScheda(), 0);
    const auto r = row(w->IDScheda());
    EXPECT_EQ(r.at("patient_id").first.toInt(), 7);
    // No examination was given to the dialog, and that is stored as 0, not as Null.
    EXPECT_EQ(r.at("examination_id").first.toInt(), 0);
    EXPECT_EQ(r.at("planteyetype").first.toInt(), 3);
    EXPECT_EQ(r.at("od_len_postion").first.toInt(), 2);
    EXPECT_EQ(r.at("os_len_postion").first.toInt(), 2);
    // A length left empty or a lens type not chosen must be stored as Null, since a 0 would read
    // as a real value. The empty note below differs: it is stored as empty text.
    for (const char* column :
         {"od_len_max", "od_len_min", "os_len_max", "os_len_min", "od_lentype_id", "os_lentype_id"}) {
        EXPECT_EQ(r.at(column).second, "null") << column;
    }
    EXPECT_EQ(r.at("plantdate").first.toString(), "2026-01-02");
    EXPECT_EQ(r.at("plantnote").second, "text");
    EXPECT_EQ(r.at("plantnote").first.toString(), "");
    EXPECT_EQ(r.at("usercreator_id").first.toInt(), 5);
    EXPECT_EQ(r.at("creationdate").first.toString(), "2026-01-02 03:04:05");
    EXPECT_EQ(r.at("userupdate_id").first.toInt(), 5);
    EXPECT_EQ(r.at("lastupdate").first.toString(), "2026-01-02 03:04:05");
}

TEST_F(ImplantRecord, TheExaminationOfANewRecordIsTheOpenersOne) {
    // Built by hand because open() has no parameter for the examination. setIDEx comes after
    // setMode here and still has to reach the insert.
    dialog = std::make_unique<frmInsPlant>();
    dialog->setIDPaziente(7);
    dialog->setMode(1);
    dialog->setIDEx(12);
    dialog->show();
    click(dialog->cmdAzione[1]);
    EXPECT_EQ(row(dialog->IDScheda()).at("examination_id").first.toInt(), 12);
}

// Each eye's values reach its own columns and come back into its own boxes, in the user's number form.
TEST_F(ImplantRecord, EachEyeKeepsItsOwnValuesInEitherLocale) {
    // Each case gives the four texts as typed and two of them as shown on reopening. Point and
    // comma are accepted under both locales, and blanks around a number are dropped: "0,5" typed
    // under the point locale is stored as 0.5 and shown as "0.5".
    const struct {
        QLocale locale;
        const char* odMax;
        const char* odMin;
        const char* osMax;
        const char* osMin;
        const char* shownOdMax;
        const char* shownOsMin;
    } cases[] = {
        {dotLocale(), "21.5", "-1.25", "18", "0,5", "21.5", "0.5"},
        {commaLocale(), "21,5", " -1.25 ", "18", "0.5", "21,5", "0,5"},
    };
    for (const auto& c : cases) {
        // Lives until the end of the iteration, so typing, saving and reopening all happen under
        // the same locale.
        const ScopedLocale locale(c.locale);
        SCOPED_TRACE(c.locale.name().toStdString());
        frmInsPlant* w = open(1);
        QTest::keyClicks(w->txtOd_len_max, c.odMax);
        QTest::keyClicks(w->txtOd_len_min, c.odMin);
        QTest::keyClicks(w->txtOs_len_max, c.osMax);
        QTest::keyClicks(w->txtOs_len_min, c.osMin);
        // Only the right-hand choices that differ between the eyes are touched: the od position
        // goes to option 0 while os keeps its default. Row 1 is id 2 and row 2 is id 1, so swapped
        // eyes, or a row number stored in place of an id, would show up.
        click(w->optEyeType[1]);
        click(w->optOdPosition[0]);
        pickRow(w->cboOd_len_type_id, 1);
        pickRow(w->cboOs_len_type_id, 2);
        QTest::keyClicks(w->txtNote, "prima");
        QTest::keyClick(w->txtNote, Qt::Key_Return);
        QTest::keyClicks(w->txtNote, "seconda");
        click(w->cmdAzione[1]);
        ASSERT_TRUE(box->shown().empty());
        const qint64 id = w->IDScheda();
        const auto r = row(id);
        EXPECT_DOUBLE_EQ(r.at("od_len_max").first.toDouble(), 21.5);
        EXPECT_DOUBLE_EQ(r.at("od_len_min").first.toDouble(), -1.25);
        EXPECT_DOUBLE_EQ(r.at("os_len_max").first.toDouble(), 18);
        EXPECT_DOUBLE_EQ(r.at("os_len_min").first.toDouble(), 0.5);
        EXPECT_EQ(r.at("planteyetype").first.toInt(), 2);
        EXPECT_EQ(r.at("od_len_postion").first.toInt(), 1);
        EXPECT_EQ(r.at("os_len_postion").first.toInt(), 2);
        EXPECT_EQ(r.at("od_lentype_id").first.toInt(), 2);
        EXPECT_EQ(r.at("os_lentype_id").first.toInt(), 1);
        EXPECT_EQ(r.at("plantnote").first.toString(), "prima\nseconda");

        w = open(2, int(id));
        EXPECT_EQ(w->windowTitle(), GetLabel(239) + " ( NERI CARLA )");
        EXPECT_EQ(w->txtOd_len_max->text(), c.shownOdMax);
        // Built with the default locale, so it reads -1.25 or -1,25 depending on the case.
        EXPECT_EQ(w->txtOd_len_min->text(), QLocale().toString(-1.25));
        EXPECT_EQ(w->txtOs_len_max->text(), "18");
        EXPECT_EQ(w->txtOs_len_min->text(), c.shownOsMin);
        EXPECT_TRUE(w->optEyeType[1]->isChecked());
        EXPECT_TRUE(w->optOdPosition[0]->isChecked());
        EXPECT_TRUE(w->optOsPosition[1]->isChecked());
        EXPECT_EQ(w->cboOd_len_type_id->text(), "Monofocale");
        EXPECT_EQ(w->cboOs_len_type_id->text(), "Torica");
        EXPECT_EQ(w->txtDate->text(), "02/01/2026");
        EXPECT_EQ(w->txtNote->toPlainText(), "prima\nseconda");
        // Saved again untouched, every value stays.
        click(w->cmdAzione[1]);
        const auto again = row(id);
        for (const char* column :
             {"od_len_max", "od_len_min", "os_len_max", "os_len_min", "od_lentype_id", "os_lentype_id",
              "planteyetype", "od_len_postion", "os_len_postion", "plantdate"}) {
            EXPECT_EQ(again.at(column).first, r.at(column).first) << column;
        }
    }
}

// Null is treated differently by column. A missing eye type opens as option 2 and is then saved as
// 3, while a missing position shows nothing checked and is saved as Null again.
TEST_F(ImplantRecord, StoredNullsOpenAsDefaults) {
    const qint64 id = store("patient_id, os_len_postion", {7, 1});
    frmInsPlant* w = open(2, int(id));
    EXPECT_TRUE(w->optEyeType[2]->isChecked());
    EXPECT_FALSE(w->optOdPosition[0]->isChecked()) << "a Null position shows no choice";
    EXPECT_FALSE(w->optOdPosition[1]->isChecked()) << "a Null position shows no choice";
    EXPECT_TRUE(w->optOsPosition[0]->isChecked());
    EXPECT_EQ(w->txtDate->text(), "");
    EXPECT_EQ(w->txtNote->toPlainText(), "");
    EXPECT_EQ(w->txtOd_len_max->text(), "");
    EXPECT_EQ(w->cboOd_len_type_id->currentRow(), -1);

    // No date: nothing is written and the dialog stays, the date box in focus.
    QApplication::setActiveWindow(w);
    click(w->cmdAzione[1]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, kBadDate);
    EXPECT_EQ(box->shown()[0].title, "Attenzione ...");
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->txtDate->hasFocus());
    // store() left lastupdate Null and a successful save stamps it, so a Null here proves that the
    // refused confirm did not touch the row.
    EXPECT_EQ(row(id).at("lastupdate").second, "null");

    // Day comes first and single digits are accepted: 5/3/2025 is stored as 2025-03-05.
    QTest::keyClicks(w->txtDate, "5/3/2025");
    click(w->cmdAzione[1]);
    EXPECT_FALSE(w->isVisible());
    const auto r = row(id);
    EXPECT_EQ(r.at("planteyetype").first.toInt(), 3);
    EXPECT_EQ(r.at("od_len_postion").second, "null");
    EXPECT_EQ(r.at("os_len_postion").first.toInt(), 1);
    EXPECT_EQ(r.at("plantdate").first.toString(), "2025-03-05");
}

// An implant another program wrote without a lens position shows none chosen for that eye; Conferma stores
// what the user chose, and Null where nothing was chosen.
TEST_F(ImplantRecord, ALensPositionNeverChosenStaysUnchosenUntilTheUserChooses) {
    const struct {
        const char* what;
        const char* od;
        const char* os;
        // The option each eye shows checked, -1 for none.
        int shownOd;
        int shownOs;
        // The options clicked in turn: 'd' or 's' for the eye, then the option.
        std::vector<std::pair<char, int>> clicks;
        const char* stored;
    } cases[] = {
        {"neither written, none chosen", "NULL", "NULL", -1, -1, {}, "NULL NULL"},
        {"neither written, both chosen", "NULL", "NULL", -1, -1, {{'d', 0}, {'s', 1}}, "1 2"},
        {"one written", "NULL", "1", -1, 0, {}, "NULL 1"},
        {"the other written, the first chosen", "2", "NULL", 1, -1, {{'s', 0}}, "2 1"},
        {"chosen, then the other option", "NULL", "NULL", -1, -1, {{'d', 0}, {'d', 1}}, "2 NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The insert and last_insert_rowid() go in one run because the latter is only meaningful
        // on the connection that made the insert.
        const SqliteToolRun written = sqliteTool(
            clinicFile(),
            QString("INSERT INTO tblZelPlants (patient_id, plantdate, od_len_postion, "
                    "os_len_postion) VALUES (7, '2025-03-05', %1, %2); SELECT last_insert_rowid();")
                .arg(c.od, c.os));
        ASSERT_EQ(written.exitCode, 0) << written.output.toStdString();
        const qint64 id = written.output.toLongLong();
        frmInsPlant* w = open(2, int(id));
        // Returns the checked option, or -1 for none. Option 0 wins if both were checked, so this
        // alone would not reveal two checked options; the separate checks after the clicks do.
        const auto checked = [](ControlArray<QRadioButton>& options) {
            return options[0]->isChecked() ? 0 : options[1]->isChecked() ? 1 : -1;
        };
        EXPECT_EQ(checked(w->optOdPosition), c.shownOd);
        EXPECT_EQ(checked(w->optOsPosition), c.shownOs);
        for (const auto& [eye, option] : c.clicks) {
            click((eye == 'd' ? w->optOdPosition : w->optOsPosition)[option]);
        }
        // back() on an empty vector is undefined, so cases without clicks skip this block.
        if (!c.clicks.empty()) {
            EXPECT_EQ(checked(c.clicks.back().first == 'd' ? w->optOdPosition : w->optOsPosition),
                      c.clicks.back().second);
            EXPECT_FALSE(w->optOdPosition[0]->isChecked() && w->optOdPosition[1]->isChecked());
            EXPECT_FALSE(w->optOsPosition[0]->isChecked() && w->optOsPosition[1]->isChecked());
        }
        click(w->cmdAzione[1]);
        ASSERT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
        EXPECT_FALSE(w->isVisible());
        // quote() turns Null into the text NULL. Without it, joining a Null with || would make the
        // whole result Null and hide the other eye's value.
        EXPECT_EQ(sqliteTool(clinicFile(),
                             QString("SELECT quote(od_len_postion) || ' ' || quote(os_len_postion) FROM "
                                     "tblZelPlants WHERE plant_id = %1")
                                 .arg(id))
                      .output.toStdString(),
                  c.stored);
    }
}

TEST_F(ImplantRecord, ALensTypeNoLongerOfferedIsShownAndKept) {
    // Type 3 exists but is disabled, and 44 is in no row of the lens type table. The first is
    // still shown by its text, the second shows no row, and an untouched confirm must leave both
    // ids as they were.
    const qint64 id = store("patient_id, plantdate, od_lentype_id, os_lentype_id", {7, "2025-01-01", 3, 44});
    frmInsPlant* w = open(2, int(id));
    EXPECT_EQ(w->cboOd_len_type_id->text(), "Multifocale");
    EXPECT_EQ(w->cboOs_len_type_id->currentRow(), -1) << "no row for 44";
    click(w->cmdAzione[1]);
    const auto r = row(id);
    EXPECT_EQ(r.at("od_lentype_id").first.toInt(), 3);
    EXPECT_EQ(r.at("os_lentype_id").first.toInt(), 44);
    // The empty row chosen stores Null.
    w = open(2, int(id));
    w->cboOd_len_type_id->setCurrentRow(0);
    click(w->cmdAzione[1]);
    EXPECT_EQ(row(id).at("od_lentype_id").second, "null");
}

TEST_F(ImplantRecord, AnEditKeepsTheColumnsOfTheInsert) {
    const qint64 id = store("patient_id, examination_id, usercreator_id, creationdate, plantdate, plantnote",
                            {4, 9, 2, "2020-05-06 07:08:09", "2020-05-06", "prima"});
    clinicSql("INSERT INTO tblPatients (patient_id, surname) VALUES (4, 'Rossi'), (99, 'Verdi')");
    // The time and the user differ from everything stored in the row, so a stamp written to the
    // wrong column would be noticed.
    clock->time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    gUser->setIDUser(8);
    // Opened for another patient than its own: it names and keeps its own.
    frmInsPlant* w = open(2, int(id), 99);
    EXPECT_TRUE(w->windowTitle().contains("ROSSI")) << w->windowTitle().toStdString();
    EXPECT_EQ(w->IDPaziente(), 4);
    // An examination handed to an edit is ignored: the row keeps 9.
    w->setIDEx(77);
    // The cursor of the freshly opened note is at its start, so the typed text lands before the
    // stored one and gives "nota prima".
    QTest::keyClicks(w->txtNote, "nota ");
    click(w->cmdAzione[1]);
    ASSERT_EQ(count(), 1);
    const auto r = row(id);
    EXPECT_EQ(r.at("patient_id").first.toInt(), 4);
    EXPECT_EQ(r.at("examination_id").first.toInt(), 9);
    EXPECT_EQ(r.at("usercreator_id").first.toInt(), 2);
    EXPECT_EQ(r.at("creationdate").first.toString(), "2020-05-06 07:08:09");
    EXPECT_EQ(r.at("userupdate_id").first.toInt(), 8);
    EXPECT_EQ(r.at("lastupdate").first.toString(), "2026-03-04 05:06:07");
    EXPECT_EQ(r.at("plantnote").first.toString(), "nota prima");
    EXPECT_EQ(w->IDScheda(), id);
}

// Covers an empty box, a day that does not exist, year-first order, a month 13 and plain letters.
// Each has to give one message, no row and an id still at -1.
TEST_F(ImplantRecord, AnInvalidDateWritesNothing) {
    for (const char* date : {"", "31/02/2026", "2026-01-02", "1/13/2026", "abc"}) {
        box->clear();
        frmInsPlant* w = open(1);
        // A new record opens with the current date, which has to go before the case is typed.
        w->txtDate->clear();
        QTest::keyClicks(w->txtDate, date);
        click(w->cmdAzione[1]);
        ASSERT_EQ(box->shown().size(), 1u) << date;
        EXPECT_EQ(box->shown()[0].prompt, kBadDate) << date;
        EXPECT_TRUE(w->isVisible()) << date;
        EXPECT_EQ(count(), 0) << date;
        EXPECT_EQ(w->IDScheda(), -1);
    }
}

// A date typed over the shown one that is no date stays in the box and stops the confirm; the stored
// implant keeps its date. Digits without slashes make a whole date.
TEST_F(ImplantRecord, AnImpossibleDateTypedOverTheShownOneIsKeptAndRefused) {
    const qint64 id = store("patient_id, plantdate, plantnote", {7, "2025-01-01", "prima"});
    frmInsPlant* w = open(2, int(id));
    // hasFocus() is true only for a widget in the active window, so the focus check below needs
    // this.
    QApplication::setActiveWindow(w);
    w->txtDate->setFocus();
    w->txtDate->selectAll();
    QTest::keyClicks(w->txtDate, "31/02/2024");
    click(w->cmdAzione[1]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, kBadDate);
    EXPECT_EQ(w->txtDate->text(), "31/02/2024");
    EXPECT_TRUE(w->txtDate->property(DateBox::kInvalidProperty).toBool());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->txtDate->hasFocus());
    EXPECT_EQ(row(id).at("plantdate").first.toString(), "2025-01-01");
    EXPECT_EQ(row(id).at("lastupdate").second, "null");

    w->txtDate->selectAll();
    // The eight digits are read as day, month and year and get their slashes: 29022024 becomes
    // 29/02/2024, a valid leap day.
    QTest::keyClicks(w->txtDate, "29022024");
    EXPECT_EQ(w->txtDate->text(), "29/02/2024");
    click(w->cmdAzione[1]);
    // The recorder was not cleared, so a count still at 1 means the second confirm raised no
    // message.
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(row(id).at("plantdate").first.toString(), "2024-02-29");
}

TEST_F(ImplantRecord, CancelWritesNothing) {
    const qint64 id = store("patient_id, plantdate, plantnote", {7, "2025-01-01", "prima"});
    frmInsPlant* w = open(2, int(id));
    QTest::keyClicks(w->txtNote, "x");
    click(w->cmdAzione[0]);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(row(id).at("plantnote").first.toString(), "prima");
    w = open(1);
    click(w->cmdAzione[0]);
    // The one row is the implant stored at the start; the cancelled new record added none.
    EXPECT_EQ(count(), 1);
}

TEST_F(ImplantRecord, AnImplantNoLongerThereIsReported) {
    frmInsPlant* w = open(2, 999);
    // The message is raised while open() runs, so it is already recorded when the test gets the
    // dialog back.
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1666));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());

    // Deleted while the dialog was open: the save says so and keeps the input.
    box->clear();
    const qint64 id = store("patient_id, plantdate", {7, "2025-01-01"});
    w = open(2, int(id));
    QTest::keyClicks(w->txtOd_len_max, "20");
    clinicSql("DELETE FROM tblZelPlants");
    click(w->cmdAzione[1]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1667) + " " + GetLabel(1666));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtOd_len_max->text(), "20");
    // The failed update must not bring the deleted implant back as a new row.
    EXPECT_EQ(count(), 0);
}

// A failing save is one transaction undone: no row, the dialog open as it was.
TEST_F(ImplantRecord, AFailedSaveKeepsTheDialogAndItsInput) {
    // Makes each insert into the table abort with a known text, which must then appear in the
    // message after the general save label.
    clinicSql(
        "CREATE TRIGGER refuse BEFORE INSERT ON tblZelPlants BEGIN SELECT RAISE(ABORT, 'full disk'); END");
    frmInsPlant* w = open(1);
    QTest::keyClicks(w->txtOs_len_min, "1,5");
    click(w->cmdAzione[1]);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1667) + " "));
    EXPECT_TRUE(box->shown()[0].prompt.contains("full disk"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtOs_len_min->text(), "1,5");
    // The id has to stay at -1 after the failure, so that confirming again, once the trigger is
    // dropped, still inserts a new row. The same dialog then saves the kept "1,5" as 1.5.
    EXPECT_EQ(w->IDScheda(), -1);
    clinicSql("DROP TRIGGER refuse");
    click(w->cmdAzione[1]);
    EXPECT_EQ(count(), 1);
    EXPECT_DOUBLE_EQ(row(w->IDScheda()).at("os_len_min").first.toDouble(), 1.5);
}

// A length the number rule refuses stops the confirm with the box's name; the box keeps the text and the
// stored implant stays as it was. An empty box and a number in either notation still save.
TEST_F(ImplantRecord, ALengthThatIsNoNumberIsNamedAndKept) {
    const qint64 id = store("patient_id, plantdate, od_len_max, od_len_min, os_len_max, os_len_min",
                            {7, "2025-01-01", 20.0, 1.0, 18.0, 2.0});
    const auto stored = row(id);
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        const ScopedLocale scoped(locale);
        // Thousands separators are refused under both locales, whichever sign is used for them, as
        // are a unit after the number, a second point and plain letters.
        for (const char* text : {"1.000,5", "1,000.5", "15 mmHg", "1.2.3", "abc"}) {
            frmInsPlant* w = open(2, int(id));
            // Label 241 names the maximum and 240 the minimum, with the eye in brackets, so the
            // message tells the four boxes apart.
            const std::pair<QLineEdit*, QString> boxes[] = {
                {w->txtOd_len_max, GetLabel(241) + " (ODX)"},
                {w->txtOd_len_min, GetLabel(240) + " (ODX)"},
                {w->txtOs_len_max, GetLabel(241) + " (OSX)"},
                {w->txtOs_len_min, GetLabel(240) + " (OSX)"},
            };
            for (const auto& [field, name] : boxes) {
                SCOPED_TRACE(locale.name().toStdString() + " " + text + " " +
                             field->objectName().toStdString());
                box->clear();
                field->clear();
                QTest::keyClicks(field, text);
                click(w->cmdAzione[1]);
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(name));
                EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
                EXPECT_EQ(field->text(), text);
                EXPECT_EQ(w->focusWidget(), field);
                EXPECT_TRUE(w->isVisible());
                // Compares each column with its storage class, so even a changed update stamp
                // would fail.
                EXPECT_EQ(row(id), stored);
                // Puts a valid number back, otherwise this box would still be refused while the
                // next one is being tested and the message could name the wrong box.
                field->setText("5");
            }
        }
    }
    box->clear();
    frmInsPlant* w = open(2, int(id));
    // An emptied box clears the stored 20 to Null, 19,5 replaces the 2, and the untouched od
    // minimum stays at 1.
    w->txtOd_len_max->clear();
    w->txtOs_len_min->setText(QStringLiteral("19,5"));
    click(w->cmdAzione[1]);
    EXPECT_TRUE(box->shown().empty());
    const auto saved = row(id);
    EXPECT_TRUE(saved.at("od_len_max").first.isNull());
    EXPECT_DOUBLE_EQ(saved.at("os_len_min").first.toDouble(), 19.5);
    EXPECT_DOUBLE_EQ(saved.at("od_len_min").first.toDouble(), 1.0);
}

// A lens type typed in another letter case is its row; a typed text that is no lens type stops the confirm
// with the list's name, the text kept and the stored implant as it was.
TEST_F(ImplantRecord, ATypedLensTypeIsItsRowInAnyCaseAndAnUnknownOneIsNamedAndKept) {
    // The eyes start with types 1 and 2 and end with 2 and 1, so the final check cannot pass on
    // values that were never rewritten.
    const qint64 id = store("patient_id, plantdate, od_lentype_id, os_lentype_id", {7, "2025-01-01", 1, 2});
    const auto stored = row(id);
    frmInsPlant* w = open(2, int(id));
    QApplication::setActiveWindow(w);
    const std::pair<LookupCombo*, QString> lists[] = {
        {w->cboOd_len_type_id, GetLabel(304) + " (ODX)"},
        {w->cboOs_len_type_id, GetLabel(304) + " (OSX)"},
    };
    for (const auto& [list, name] : lists) {
        for (const QString& text : unknownLookupTexts(list)) {
            SCOPED_TRACE(list->objectName().toStdString() + " " + text.toStdString());
            box->clear();
            // Kept so that the list can be set back to a valid text after the refusal; only one
            // list at a time may hold an unknown text.
            const QString before = list->text();
            typeAndTab(list, text);
            click(w->cmdAzione[1]);
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1785).arg(name));
            EXPECT_EQ(list->text(), text);
            EXPECT_EQ(w->focusWidget(), list);
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(row(id), stored);
            list->setText(before);
        }
    }
    box->clear();
    typeAndTab(w->cboOd_len_type_id, "MONOFOCALE");
    typeAndTab(w->cboOs_len_type_id, "torica");
    EXPECT_EQ(w->cboOd_len_type_id->text(), "MONOFOCALE") << "as typed";
    click(w->cmdAzione[1]);
    EXPECT_TRUE(box->shown().empty());
    // The id comes from the matching row, Monofocale being 2, although the box still shows the
    // capitals the user typed.
    EXPECT_EQ(row(id).at("od_lentype_id").first.toInt(), 2);
    EXPECT_EQ(row(id).at("os_lentype_id").first.toInt(), 1);
}
