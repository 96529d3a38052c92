/*
 * Plays each way of leaving and returning to the patient list, given as a table of cases, and
 * checks which patient row and record row are current afterwards. The fixture fills the clinic so
 * that the row numbers in the table are known in advance. The test body adds the low-vision
 * record, clicks the starting rows, calls the case's function, and then compares the two grids,
 * the name boxes and the current record's kind. The functions drive the real windows through the
 * fixture's helpers, queueing answers for dialogs before the click that brings them up.
 */
#include <QAbstractItemModel>
#include <QDate>
#include <QSqlQueryModel>
#include <QTableView>
#include <functional>
#include <string>

#include "core/generale.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "records/frmchart.h"
#include "records/frminsplant.h"
#include "records/frmpatient.h"
#include "roads/roadsfixture.h"

namespace {

// The rows the way starts from and the rows current after it.
struct Rows {
    // Rows count from 0 in grid order, so Rossi is 2. A record of -1 means that no record row is
    // clicked at the start, or that none is current at the end.
    int patient;
    int record;
};

// Declared ahead because the types refer to each other: a Way holds a function taking the fixture,
// and the fixture takes Way as its parameter type. PrintTo is declared this early so that
// GoogleTest finds it and reports a case by name rather than as raw bytes.
struct Way;
void PrintTo(const Way& way, std::ostream* os);

struct Way {
    const char* name;
    Rows chosen;
    std::function<void(class WaysBack&)> go;
    Rows after;
    // The name boxes afterwards, and the kind of the record current then ("" for none).
    const char* surname;
    const char* firstname;
    const char* recordType;
    // The current record was made by the way: of today.
    bool madeToday;
};

// Five patients by surname, Rossi (the fixture's) third, with records of the three kinds: the newest dated
// ahead, so that a record made today is the second row. The rows after each way back to the list.
class WaysBack : public Roads, public ::testing::WithParamInterface<Way> {
public:
    using Roads::answers;
    using Roads::Ending;
    using Roads::list;
    using Roads::newRecord;
    using Roads::onScreen;
    using Roads::runOnChart;
    using Roads::seenTexts;
    using Roads::waitFor;

    // The records go in out of date order on purpose: the list shows the newest first, so 2099 is
    // row 0, 2020 row 1 and 2018 last. Changing a date or a surname here shifts the row numbers in
    // the table of ways.
    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(c,
                 "INSERT INTO tblPatients (surname, firstname) VALUES ('Bianchi', 'Anna'), ('Neri', 'Dora'), "
                 "('Verdi', 'Carla'), ('Zanella', 'Elsa')");
        db::exec(
            c, "INSERT INTO tblExaminations (patient_id, exdate, exdesc) VALUES (?, '2099-01-01', 'futura')",
            {kPatient});
        db::exec(
            c,
            "INSERT INTO tblZelPlants (patient_id, plantdate, plantnote) VALUES (?, '2020-05-05', 'lente')",
            {kPatient});
        db::exec(
            c, "INSERT INTO tblExaminations (patient_id, exdate, exdesc) VALUES (?, '2018-03-03', 'vecchia')",
            {kPatient});
    }

    // The start made the low-vision table; the record list reads it once a patient is chosen.
    static void addLowVision() {
        // Goes through the program's own connection, as the table exists only after the start.
        // Dated 2019, it falls between the implant of 2020 and the examination of 2018, which
        // makes it row 2.
        db::exec(
            gConn,
            "INSERT INTO tblLowVision (patient_id, lvdate, lvdesc) VALUES (?, '2019-04-04', 'ipovisione')",
            {kPatient});
    }

    QTableView* patients() const { return list->TDBGrid1; }
    QTableView* records() const { return list->TDBGrid2; }

    // A row clicked on its tab, as the user chooses it.
    void choose(int tab, QTableView* grid, int row) const {
        list->SSTab1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        int column = 0;
        // A hidden column has no visible rectangle, so a click aimed at it would not land on the
        // row.
        while (grid->isColumnHidden(column)) {
            ++column;
        }
        const QModelIndex at = grid->model()->index(row, column);
        // The row must be in view before its rectangle is taken, or the click point could lie
        // outside the viewport.
        grid->scrollTo(at);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    }

    bool mainBack() {
        QWidget* main = FormRegistry::byName("frmMDI");
        const bool back = waitFor([&] { return exposed(main); });
        QCoreApplication::processEvents();
        return back;
    }

    // The record row chosen, then Open record: the examination on the screen.
    frmExamination* openExamination() {
        // Opens whatever record is current; the test body has already clicked it.
        list->SSTab1->setCurrentIndex(1);
        QTest::mouseClick(list->cmdExa[2], Qt::LeftButton);
        if (!waitFor([] { return onScreen<frmExamination>() != nullptr; })) {
            ADD_FAILURE() << "the examination did not come on the screen; " << seenTexts();
            return nullptr;
        }
        return onScreen<frmExamination>();
    }

    // The caller passes the button that ends its window: 0 once the record is saved or was only
    // viewed, 3 to cancel. A main window that stays away is a non-fatal failure, so the row checks
    // still run.
    void closeRecordWindow(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(mainBack()) << "the main window did not come back; " << seenTexts();
    }

    void deletePatient() {
        // Queued before the click, so that the answer is ready when the question comes up.
        answers.then(ScreenAnswers::click(QMessageBox::Yes));
        list->SSTab1->setCurrentIndex(0);
        QTest::mouseClick(list->cmdPat[1], Qt::LeftButton);
    }

    void deleteRecord() {
        answers.then(ScreenAnswers::click(QMessageBox::Yes));
        list->SSTab1->setCurrentIndex(1);
        QTest::mouseClick(list->cmdExa[1], Qt::LeftButton);
    }
};

// Today lies between 2099 and 2020, so the saved examination becomes row 1 and the former row 1
// moves down to 2.
void newExaminationSaved(WaysBack& t) {
    frmExamination* exam = t.newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    t.closeRecordWindow(exam->cmdAzione[0]);
}

void newExaminationCancelled(WaysBack& t) {
    frmExamination* exam = t.newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    t.closeRecordWindow(exam->cmdAzione[3]);
}

void newLowVisionSaved(WaysBack& t) {
    frmLowVision* lowVision = t.newRecord<frmLowVision>(2);
    ASSERT_NE(lowVision, nullptr);
    QTest::mouseClick(lowVision->cmdAzione[2], Qt::LeftButton);
    t.closeRecordWindow(lowVision->cmdAzione[0]);
}

// Two answers are queued in the order the windows come: the chooser, then the implant window,
// where `confirm` picks button 1 or 0. It is captured by value because the answer runs later than
// the line that queues it.
void newImplant(WaysBack& t, bool confirm) {
    t.list->SSTab1->setCurrentIndex(1);
    t.answers.then([](QWidget* chooser) {
        // On its round mark: the caption is narrower than the button.
        auto* implant = chooser->findChild<QWidget*>("optType(1)");
        QTest::mouseClick(implant, Qt::LeftButton, {}, QPoint(implant->height() / 2, implant->height() / 2));
        QTest::mouseClick(chooser->findChild<QWidget*>("cmdAzione(1)"), Qt::LeftButton);
    });
    t.answers.then([confirm](QWidget* w) {
        auto* implant = qobject_cast<frmInsPlant*>(w);
        ASSERT_NE(implant, nullptr) << w->objectName().toStdString();
        QTest::mouseClick(implant->cmdAzione[confirm ? 1 : 0], Qt::LeftButton);
    });
    QTest::mouseClick(t.list->cmdExa[0], Qt::LeftButton);
    // Both answers must have been used before the rows are looked at.
    EXPECT_TRUE(t.waitFor([&] { return t.answers.scriptUsed(); })) << t.seenTexts();
    QCoreApplication::processEvents();
}

void examinationOpenedAndClosed(WaysBack& t) {
    frmExamination* exam = t.openExamination();
    ASSERT_NE(exam, nullptr);
    t.closeRecordWindow(exam->cmdAzione[0]);
}

// Ends on the same row as a plainly saved examination; the detour through the chart must not
// change that.
void testChartFromANewExamination(WaysBack& t) {
    frmExamination* exam = t.newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    t.runOnChart(exam, exam->cmdTest[1], true, 3, WaysBack::Ending::Escape);
    QTest::mouseClick(exam->cmdAzione[2], Qt::LeftButton);
    t.closeRecordWindow(exam->cmdAzione[0]);
}

void acuityChartClosed(WaysBack& t) {
    bool seen = false;
    // The window is closed whatever its type, so that a wrong one fails the check below instead of
    // staying open.
    t.answers.then([&seen](QWidget* w) {
        seen = qobject_cast<frmChart*>(w) != nullptr;
        w->close();
    });
    t.list->SSTab1->setCurrentIndex(0);
    QTest::mouseClick(t.list->cmdPat[3], Qt::LeftButton);
    EXPECT_TRUE(seen) << t.seenTexts();
}

// Nothing is edited, so the same patient and record must still be current. The surname shows that
// the window opened on the chosen patient.
void editPatientClosed(WaysBack& t) {
    t.list->SSTab1->setCurrentIndex(0);
    QTest::mouseClick(t.list->cmdPat[2], Qt::LeftButton);
    ASSERT_TRUE(t.waitFor([] { return WaysBack::onScreen<frmPatient>() != nullptr; }));
    frmPatient* patient = WaysBack::onScreen<frmPatient>();
    EXPECT_EQ(patient->txtSurName->text(), "Rossi");
    QTest::mouseClick(patient->cmdAzione[0], Qt::LeftButton);
    ASSERT_TRUE(t.waitFor([] { return WaysBack::onScreen<frmPatient>() == nullptr; }));
}

void PrintTo(const Way& way, std::ostream* os) {
    *os << way.name;
}

// The rows are: patients Bianchi, Neri, Rossi, Verdi, Zanella; Rossi's records E 2099, P 2020, L 2019,
// E 2018.
const Way kWays[] = {
    {"EditPatient", {2, 2}, editPatientClosed, {2, 2}, "Rossi", "Maria", "L", false},
    {"DeletePatient", {2, 2}, [](WaysBack& t) { t.deletePatient(); }, {2, -1}, "Verdi", "Carla", "", false},
    {"DeleteLastPatient",
     {4, -1},
     [](WaysBack& t) { t.deletePatient(); },
     {3, -1},
     "Verdi",
     "Carla",
     "",
     false},
    {"NewExaminationSaved", {2, 2}, newExaminationSaved, {2, 1}, "Rossi", "Maria", "E", true},
    {"NewExaminationCancelled", {2, 2}, newExaminationCancelled, {2, 2}, "Rossi", "Maria", "L", false},
    {"NewImplantSaved",
     {2, 2},
     [](WaysBack& t) { newImplant(t, true); },
     {2, 1},
     "Rossi",
     "Maria",
     "P",
     true},
    {"NewImplantCancelled",
     {2, 2},
     [](WaysBack& t) { newImplant(t, false); },
     {2, 2},
     "Rossi",
     "Maria",
     "L",
     false},
    {"NewLowVisionSaved", {2, 2}, newLowVisionSaved, {2, 1}, "Rossi", "Maria", "L", true},
    {"ExaminationClosed", {2, 3}, examinationOpenedAndClosed, {2, 3}, "Rossi", "Maria", "E", false},
    {"AcuityChartClosed", {2, 2}, acuityChartClosed, {2, 2}, "Rossi", "Maria", "L", false},
    {"TestChartFromANewExamination",
     {2, 2},
     testChartFromANewExamination,
     {2, 1},
     "Rossi",
     "Maria",
     "E",
     true},
    {"DeleteRecord", {2, 1}, [](WaysBack& t) { t.deleteRecord(); }, {2, 1}, "Rossi", "Maria", "L", false},
    {"DeleteLastRecord", {2, 3}, [](WaysBack& t) { t.deleteRecord(); }, {2, 2}, "Rossi", "Maria", "L", false},
};

}  // namespace

TEST_P(WaysBack, TheRowTheUserHadOrTheRowJustMadeIsCurrent) {
    const Way& way = GetParam();
    addLowVision();
    choose(0, patients(), way.chosen.patient);
    ASSERT_EQ(patients()->currentIndex().row(), way.chosen.patient);
    // Zanella has no records, so the case that deletes the last patient starts without a record
    // row.
    if (way.chosen.record >= 0) {
        choose(1, records(), way.chosen.record);
        ASSERT_EQ(records()->currentIndex().row(), way.chosen.record);
    }
    way.go(*this);
    // A fatal assertion inside a way leaves only that function; without this check the test would
    // go on to compare rows after a half-finished way.
    ASSERT_FALSE(HasFatalFailure());
    QCoreApplication::processEvents();

    // Deleting row 2 brings Verdi up into row 2, while deleting the last row, 4, leaves row 3
    // current. Records behave alike: deleting row 1 makes the 2019 record the new row 1, and
    // deleting row 3 falls back to row 2.
    EXPECT_EQ(patients()->currentIndex().row(), way.after.patient);
    EXPECT_EQ(records()->currentIndex().row(), way.after.record);
    EXPECT_EQ(list->txtSurName->text(), way.surname);
    EXPECT_EQ(list->txtFirstName->text(), way.firstname);
    auto* rows = list->TData2->model();
    const int current = records()->currentIndex().row();
    // With no current record the row is -1, and the kind is expected to read as an empty string.
    EXPECT_EQ(datagrid::cell(rows, current, "rectype").toString(), way.recordType);
    if (way.madeToday) {
        // The first ten characters are the yyyy-MM-dd part, so a time stored after the date does
        // not matter.
        EXPECT_EQ(datagrid::cell(rows, current, "recdate").toString().left(10),
                  QDate::currentDate().toString(Qt::ISODate));
    }
}

// The case name becomes the test's suffix, as in "/DeletePatient", so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, WaysBack, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return std::string(info.param.name);
                         });
