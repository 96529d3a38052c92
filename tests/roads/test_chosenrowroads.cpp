#include <QScrollBar>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <string>

#include "core/generale.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "records/frmpatient.h"
#include "roads/roadsfixture.h"
#include "support/sqlitetool.h"

// The record the user chose stays the current one when the record list is read again; when another
// workstation deleted it meanwhile, the record that took its place is, in sight.
namespace {

constexpr int kRecords = 100;

class ChosenRowRoads : public Roads {
protected:
    // The patient's examinations, one a day: the list shows the newest first, so that row r holds the
    // examination of key kRecords - r.
    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(
            c, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblExaminations (examination_id, patient_id, exdate) "
                              "SELECT i, 1, date('2000-01-01', '+' || i || ' days') FROM n")
                   .arg(kRecords));
        db::exec(c, "INSERT INTO tblPatients (patient_id, surname, firstname) VALUES (2, 'Verdi', 'Carlo')");
    }

    QTableView* records() const { return list->TDBGrid2; }
    qint64 keyAt(int row) const {
        return datagrid::cell(list->TData2->model(), row, QStringLiteral("rec_id")).toLongLong();
    }
    int currentRow() const { return records()->currentIndex().row(); }
    bool currentInSight() const {
        return records()->viewport()->rect().contains(records()->visualRect(records()->currentIndex()));
    }

    // The record list scrolled to the row, and the row clicked.
    void chooseRecord(int row) const {
        list->SSTab1->setCurrentIndex(1);
        ASSERT_TRUE(
            waitFor([this] { return records()->isVisible() && records()->viewport()->height() > 0; }));
        QCoreApplication::processEvents();
        QSqlQueryModel* model = list->TData2->model();
        ASSERT_GT(model->rowCount(), row);
        const QModelIndex at = model->index(row, model->record().indexOf(QStringLiteral("recdate")));
        records()->scrollTo(at, QAbstractItemView::PositionAtCenter);
        QTest::mouseClick(records()->viewport(), Qt::LeftButton, {}, records()->visualRect(at).center());
    }

    void deleteElsewhere(qint64 examination) const {
        const SqliteToolRun run = sqliteTool(
            clinicFile(),
            QStringLiteral("DELETE FROM tblExaminations WHERE examination_id = %1;").arg(examination));
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
};

}  // namespace

// An examination far down the list opened and its window closed: the main window, hidden meanwhile, shows
// the list again with that examination current and in sight, also when another workstation added newer
// ones meanwhile, which move it down; when another workstation deleted it while it was open, the row holds
// the next one, which is current in its place.
TEST_F(ChosenRowRoads, AnOpenedRecordStaysCurrentInSightOrGivesItsPlaceToTheNext) {
    constexpr int kRow = 60;
    constexpr int kAdded = 30;
    enum class Meanwhile { Nothing, Deleted, NewerAdded };
    for (const Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Deleted, Meanwhile::NewerAdded}) {
        SCOPED_TRACE(meanwhile == Meanwhile::Nothing   ? "nothing meanwhile"
                     : meanwhile == Meanwhile::Deleted ? "deleted meanwhile"
                                                       : "newer ones added meanwhile");
        // Another record was opened before: its place is not this one's.
        chooseRecord(2);
        ASSERT_EQ(currentRow(), 2);
        QTest::mouseClick(list->cmdExa[2], Qt::LeftButton);
        ASSERT_TRUE(waitFor([] { return onScreen<frmExamination>() != nullptr; })) << seenTexts();
        QTest::mouseClick(onScreen<frmExamination>()->cmdAzione[0], Qt::LeftButton);
        QWidget* main = FormRegistry::byName("frmMDI");
        ASSERT_TRUE(waitFor([&] { return exposed(main); })) << seenTexts();

        chooseRecord(kRow);
        ASSERT_EQ(currentRow(), kRow);
        const qint64 chosen = keyAt(kRow);
        const qint64 next = keyAt(kRow + 1);
        QTest::mouseClick(list->cmdExa[2], Qt::LeftButton);
        ASSERT_TRUE(waitFor([] { return onScreen<frmExamination>() != nullptr; })) << seenTexts();
        auto* exam = onScreen<frmExamination>();
        if (meanwhile == Meanwhile::Deleted) {
            deleteElsewhere(chosen);
        } else if (meanwhile == Meanwhile::NewerAdded) {
            const SqliteToolRun run = sqliteTool(
                clinicFile(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < %1) INSERT INTO tblExaminations (patient_id, exdate) "
                                             "SELECT 1, date('2030-01-01', '+' || i || ' days') FROM n;")
                                  .arg(kAdded));
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        }
        QTest::mouseClick(exam->cmdAzione[0], Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return exposed(main); })) << seenTexts();
        QCoreApplication::processEvents();

        EXPECT_EQ(currentRow(), meanwhile == Meanwhile::NewerAdded ? kRow + kAdded : kRow);
        EXPECT_EQ(keyAt(currentRow()), meanwhile == Meanwhile::Deleted ? next : chosen);
        EXPECT_TRUE(currentInSight()) << "scrolled to " << records()->verticalScrollBar()->value();
    }
}

// Another workstation deletes the chosen examination; Edit patient reads the lists again: the record that
// took the deleted one's place is current, not the first.
TEST_F(ChosenRowRoads, AfterEditPatientARecordDeletedMeanwhileGivesItsPlaceToTheNext) {
    constexpr int kRow = 5;
    chooseRecord(kRow);
    ASSERT_EQ(currentRow(), kRow);
    const qint64 next = keyAt(kRow + 1);
    deleteElsewhere(keyAt(kRow));
    list->SSTab1->setCurrentIndex(0);
    QTest::mouseClick(list->cmdPat[2], Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return onScreen<frmPatient>() != nullptr; })) << seenTexts();
    EXPECT_EQ(currentRow(), kRow);
    EXPECT_EQ(keyAt(currentRow()), next);
    EXPECT_EQ(list->TData2->model()->rowCount(), kRecords - 1);
    onScreen<frmPatient>()->close();
}
