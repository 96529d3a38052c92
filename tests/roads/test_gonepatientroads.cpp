#include <QPlainTextEdit>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>
#include <string>

#include "core/generale.h"
#include "core/labels.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "records/frminsplant.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"
#include "support/sqlitetool.h"

// Another workstation acts on the patient of the record being written: a record lands only on the patient
// its window names, still in the file as the window read them.
namespace {

constexpr int kPatients = 600;
constexpr int kPatientNoLongerThere = 1501;
constexpr int kPatientGone = 2480;
constexpr int kPatientChanged = 2481;

// What the other workstation does to the patient.
enum class Meanwhile { Deleted, Corrected, AnotherAtTheKey };
// When: while the new record's window is open, or while the record-type chooser is, between the list
// showing the patient and the window reading them.
enum class When { WindowOpen, BeforeTheWindowReads };

struct Case {
    const char* name;
    // The record-type chooser's option: 0 examination, 1 implant, 2 low-vision assessment.
    int type;
    const char* table;
    Meanwhile meanwhile;
    // With the creation stamp the program's patient window gives, or without, as another program's rows.
    bool stamped;
    When when;
    // The cause said after the window's "not saved"; 0 when the record is saved.
    int refusal;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class GonePatientRoads : public Roads, public ::testing::WithParamInterface<Case> {
protected:
    virtual int patientCount() const { return kPatients; }
    virtual bool stampedPatient() const { return GetParam().stamped; }

    void addToClinic(const QSqlDatabase& c) const override {
        if (stampedPatient()) {
            db::exec(c,
                     "UPDATE tblPatients SET usercreator_id = 1, creationdate = '2024-05-06 07:08:09' "
                     "WHERE patient_id = 1");
        }
        db::exec(
            c, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblPatients (surname, firstname, usercreator_id, creationdate) "
                              "SELECT printf('Zanetti%04d', i), printf('Nome%d', i), 1, "
                              "'2024-05-06 07:08:09' FROM n")
                   .arg(patientCount() - 1));
    }

    void actMeanwhile(Meanwhile what) const {
        const char* sql = nullptr;
        switch (what) {
            case Meanwhile::Deleted:
                sql = "DELETE FROM tblPatients WHERE patient_id = 1;";
                break;
            case Meanwhile::Corrected:
                sql =
                    "UPDATE tblPatients SET surname = 'Rosi', address1 = 'Via Nuova 1' WHERE patient_id = 1;";
                break;
            case Meanwhile::AnotherAtTheKey:
                sql =
                    "DELETE FROM tblPatients WHERE patient_id = 1; INSERT INTO tblPatients (patient_id, "
                    "surname, firstname, birthdate, usercreator_id, creationdate) VALUES (1, 'Bianchi', "
                    "'Luca', '1990-01-02', 1, '2025-01-02 03:04:05');";
                break;
        }
        const SqliteToolRun run = sqliteTool(clinicFile(), QString::fromLatin1(sql));
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }

    QString rowsOf(const char* table) const {
        return sqliteTool(clinicFile(), QStringLiteral("SELECT count(*) || ':' || coalesce(group_concat("
                                                       "patient_id), '') FROM %1;")
                                            .arg(QLatin1String(table)))
            .output;
    }

    // Nuovo for the current patient, the record's type chosen, a note typed, Conferma; meanwhile another
    // workstation acts on the patient.
    void saveWhileThePatientChanges() {
        const Case& c = GetParam();
        ASSERT_EQ(
            datagrid::cell(list->TData1->model(), datagrid::currentRow(list->TDBGrid1), "patient_id").toInt(),
            kPatient);
        const bool refused = c.refusal != 0;
        const bool whileOpen = c.when == When::WindowOpen;
        const QString note = QStringLiteral("Nota della visita");
        QString noteAfter;
        bool stillOpen = false;
        const auto refusal = [&c](QWidget* box) {
            keepScreenshot((std::string("refused-") + c.name).c_str());
            ScreenAnswers::click(QMessageBox::Ok)(box);
        };
        answers.then([&](QWidget* chooser) {
            if (!whileOpen) {
                actMeanwhile(c.meanwhile);
            }
            // On its round mark: the caption is narrower than the button.
            auto* type = chooser->findChild<QWidget*>(QStringLiteral("optType(%1)").arg(c.type));
            QTest::mouseClick(type, Qt::LeftButton, {}, QPoint(type->height() / 2, type->height() / 2));
            QTest::mouseClick(chooser->findChild<QWidget*>("cmdAzione(1)"), Qt::LeftButton);
        });
        list->SSTab1->setCurrentIndex(1);
        if (c.type == 1) {
            // The implant dialog is modal: worked from inside its loop once it stands on the screen.
            answers.then([&](QWidget* dialog) {
                auto* implant = qobject_cast<frmInsPlant*>(dialog);
                ASSERT_NE(implant, nullptr);
                if (whileOpen) {
                    EXPECT_TRUE(implant->windowTitle().contains("ROSSI MARIA"))
                        << implant->windowTitle().toStdString();
                }
                QTest::keyClicks(implant->txtNote, note);
                if (whileOpen) {
                    actMeanwhile(c.meanwhile);
                }
                if (refused) {
                    answers.then(refusal);
                }
                QTimer::singleShot(0, implant, [&, implant] {
                    QTest::mouseClick(implant->cmdAzione[1], Qt::LeftButton);
                    stillOpen = implant->isVisible();
                    noteAfter = implant->txtNote->toPlainText();
                    if (stillOpen) {
                        implant->reject();
                    }
                });
            });
            QTest::mouseClick(list->cmdExa[0], Qt::LeftButton);
        } else {
            QTest::mouseClick(list->cmdExa[0], Qt::LeftButton);
            ASSERT_TRUE(waitFor([&c] {
                return c.type == 0 ? onScreen<frmExamination>() != nullptr
                                   : onScreen<frmLowVision>() != nullptr;
            })) << "the new record's window did not come on the screen; "
                << seenTexts();
            QWidget* record = c.type == 0 ? static_cast<QWidget*>(onScreen<frmExamination>())
                                          : static_cast<QWidget*>(onScreen<frmLowVision>());
            auto* noteBox =
                c.type == 0 ? static_cast<QPlainTextEdit*>(static_cast<frmExamination*>(record)->txtExDesc)
                            : static_cast<frmLowVision*>(record)->txtLvDesc;
            noteBox->setFocus();
            QTest::keyClicks(noteBox, note);
            if (whileOpen) {
                actMeanwhile(c.meanwhile);
            }
            if (refused) {
                answers.then(refusal);
            }
            QPushButton* confirm = c.type == 0 ? static_cast<frmExamination*>(record)->cmdAzione[2]
                                               : static_cast<frmLowVision*>(record)->cmdAzione[2];
            QTest::mouseClick(confirm, Qt::LeftButton);
            // Saved, the window shows the record; refused, it stays editing with the note as typed.
            stillOpen = confirm->isVisible();
            noteAfter = noteBox->toPlainText();
        }
        // Named as the list and the window named them, never by the key.
        EXPECT_EQ(causeSeen(answers, "ROSSI MARIA"), c.refusal) << seenTexts();
        EXPECT_EQ(rowsOf(c.table), refused ? QStringLiteral("0:") : QStringLiteral("1:1"));
        EXPECT_EQ(noteAfter, note);
        if (refused) {
            EXPECT_TRUE(stillOpen) << "the window gave up what was typed";
        }
    }

    // The refusal that named the patient so; 0 for none.
    static int causeSeen(const ScreenAnswers& answers, const QString& name) {
        for (const int label : {kPatientGone, kPatientChanged}) {
            const QString expected = GetLabel(label).arg(name);
            for (const auto& seen : answers.seen()) {
                if (seen.text.contains(expected)) {
                    return label;
                }
            }
        }
        return 0;
    }
};

constexpr When kOpen = When::WindowOpen;
constexpr When kBefore = When::BeforeTheWindowReads;

const Case kCases[] = {
    {"examination_deleted", 0, "tblExaminations", Meanwhile::Deleted, true, kOpen, kPatientGone},
    {"implant_deleted", 1, "tblZelPlants", Meanwhile::Deleted, true, kOpen, kPatientGone},
    {"lowvision_deleted", 2, "tblLowVision", Meanwhile::Deleted, true, kOpen, kPatientGone},
    {"examination_corrected", 0, "tblExaminations", Meanwhile::Corrected, true, kOpen, 0},
    {"implant_corrected", 1, "tblZelPlants", Meanwhile::Corrected, true, kOpen, 0},
    {"lowvision_corrected", 2, "tblLowVision", Meanwhile::Corrected, true, kOpen, 0},
    {"examination_another_at_the_key", 0, "tblExaminations", Meanwhile::AnotherAtTheKey, true, kOpen,
     kPatientGone},
    {"implant_another_at_the_key", 1, "tblZelPlants", Meanwhile::AnotherAtTheKey, true, kOpen, kPatientGone},
    {"lowvision_another_at_the_key", 2, "tblLowVision", Meanwhile::AnotherAtTheKey, true, kOpen,
     kPatientGone},
    {"examination_unstamped_corrected", 0, "tblExaminations", Meanwhile::Corrected, false, kOpen,
     kPatientChanged},
    {"implant_unstamped_corrected", 1, "tblZelPlants", Meanwhile::Corrected, false, kOpen, kPatientChanged},
    {"lowvision_unstamped_corrected", 2, "tblLowVision", Meanwhile::Corrected, false, kOpen, kPatientChanged},
    {"examination_unstamped_deleted", 0, "tblExaminations", Meanwhile::Deleted, false, kOpen, kPatientGone},
    {"examination_deleted_before_it_reads", 0, "tblExaminations", Meanwhile::Deleted, true, kBefore,
     kPatientGone},
    {"implant_deleted_before_it_reads", 1, "tblZelPlants", Meanwhile::Deleted, true, kBefore, kPatientGone},
    {"lowvision_deleted_before_it_reads", 2, "tblLowVision", Meanwhile::Deleted, true, kBefore, kPatientGone},
};

}  // namespace

// Nuovo for the current patient, a note typed; meanwhile another workstation deletes the patient, corrects
// them, or another patient takes their key; Conferma. A corrected patient is still the patient the window
// names: saved. Otherwise nothing is written, the note stays and the user is told which patient is gone or,
// for a patient without a creation stamp whose name changed, that their details were changed elsewhere. A
// patient deleted before the window read them is named as the list showed them.
TEST_P(GonePatientRoads, ARecordIsSavedOnlyOnThePatientItsWindowNames) {
    saveWhileThePatientChanges();
}

INSTANTIATE_TEST_SUITE_P(EachRecord, GonePatientRoads, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same with 100,000 patients, whose list reads its rows by place: the patient deleted.
namespace {

class LongListGonePatientRoads : public GonePatientRoads {
protected:
    int patientCount() const override { return 100000; }
};

}  // namespace

TEST_P(LongListGonePatientRoads, ARecordIsSavedOnlyOnThePatientItsWindowNames) {
    saveWhileThePatientChanges();
}

INSTANTIATE_TEST_SUITE_P(EachRecord, LongListGonePatientRoads, ::testing::ValuesIn(kCases, kCases + 3),
                         [](const auto& info) { return std::string(info.param.name); });

// Another workstation deletes a patient after the list read them: the row still shows them. Nuovo there
// says what Apri says, that the patient is no longer in the file, opens nothing and reads the list again:
// the row goes and the patient after it, or before it at the end, takes its place.
namespace {

class DeletedRowRoads : public GonePatientRoads {
protected:
    bool stampedPatient() const override { return true; }

    // rowsAbove: how many rows above the last one the deleted patient's row is.
    void newOnTheRowDeletedElsewhere(int rowsAbove) {
        QSqlQueryModel* patients = list->TData1->model();
        list->TDBGrid1->setFocus();
        QTest::keyClick(list->TDBGrid1, Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < rowsAbove; ++i) {
            QTest::keyClick(list->TDBGrid1, Qt::Key_Up);
        }
        const int row = list->TDBGrid1->currentIndex().row();
        ASSERT_EQ(row, patientCount() - 1 - rowsAbove);
        const QVariant shown = datagrid::cell(patients, row, "patient_id");
        ASSERT_EQ(shown.toInt(), patientCount() - rowsAbove);
        const QVariant takesItsPlace =
            datagrid::cell(patients, rowsAbove > 0 ? row + 1 : row - 1, "patient_id");
        const SqliteToolRun run =
            sqliteTool(clinicFile(),
                       QStringLiteral("DELETE FROM tblPatients WHERE patient_id = %1;").arg(shown.toInt()));
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        ASSERT_EQ(datagrid::cell(patients, list->TDBGrid1->currentIndex().row(), "patient_id"), shown);
        answers.clear();
        answers.then([](QWidget* box) {
            keepScreenshot("new-on-the-row-of-a-patient-deleted-elsewhere");
            ScreenAnswers::click(QMessageBox::Ok)(box);
        });
        list->SSTab1->setCurrentIndex(1);
        QTest::mouseClick(list->cmdExa[0], Qt::LeftButton);
        ASSERT_EQ(answers.seen().size(), 1u) << seenTexts();
        EXPECT_EQ(answers.seen()[0].text, GetLabel(kPatientNoLongerThere));
        EXPECT_EQ(onScreen<frmExamination>(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(rowsOf("tblExaminations"), QStringLiteral("0:"));
        patients = list->TData1->model();
        ASSERT_TRUE(datagrid::fetchTo(patients, patientCount() - 2));
        EXPECT_EQ(patients->rowCount(), patientCount() - 1);
        EXPECT_EQ(datagrid::findRow(patients, "patient_id", shown.toLongLong()), -1);
        ASSERT_TRUE(list->TDBGrid1->currentIndex().isValid());
        EXPECT_EQ(datagrid::cell(patients, list->TDBGrid1->currentIndex().row(), "patient_id"),
                  takesItsPlace);
    }
};

class LongListDeletedRowRoads : public DeletedRowRoads {
protected:
    int patientCount() const override { return 100000; }
};

}  // namespace

TEST_F(DeletedRowRoads, NewOnTheRowOfAPatientDeletedElsewhereOpensNothing) {
    newOnTheRowDeletedElsewhere(0);
}

TEST_F(LongListDeletedRowRoads, NewOnTheRowOfAPatientDeletedElsewhereOpensNothing) {
    newOnTheRowDeletedElsewhere(0);
}

TEST_F(DeletedRowRoads, NewOnARowAboveTheLastOfAPatientDeletedElsewhereGivesItsPlaceToTheNext) {
    newOnTheRowDeletedElsewhere(1);
}

TEST_F(LongListDeletedRowRoads, NewOnARowAboveTheLastOfAPatientDeletedElsewhereGivesItsPlaceToTheNext) {
    newOnTheRowDeletedElsewhere(1);
}
