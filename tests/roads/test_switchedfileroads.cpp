#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlQueryModel>
#include <QTableView>
#include <string>

#include "core/generale.h"
#include "core/labels.h"
#include "core/records.h"
#include "core/recordwindow.h"
#include "platform/datacontrol.h"
#include "platform/datagrid.h"
#include "roads/roadsfixture.h"
#include "roads/useractions.h"
#include "support/sqlitetool.h"

// The clinic file changes under the main window: another one chosen in the options, or another program
// restores one through the engine. Two files of one practice hold the same keys for other people; every
// action of the main window lands on the patient it shows, as the file in use holds them, or on nobody.
namespace {

constexpr int kPatientNoLongerThere = 1501;
constexpr int kNotThePatientShown = 2496;
constexpr int kNotTheirRecord = 2497;
constexpr int kPatientNotDeleted = 1661;

class SwitchedFileRoads : public Roads {
protected:
    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(c,
                 "INSERT INTO tblPatients (patient_id, surname, firstname, birthdate, usercreator_id, "
                 "creationdate) VALUES (2, 'Verdi', 'Lucia', '1961-05-06', 1, '2024-01-02 03:04:05')");
        db::exec(c,
                 "INSERT INTO tblExaminations (examination_id, patient_id, exdate, exdesc) "
                 "VALUES (1, 1, '2025-03-10', 'prima visita')");
    }

    // A file of this version beside the clinic file, made by the stock tool from the clinic file as it is
    // now, then changed by `sql`: another practice's file, or a backup.
    QString otherFile(const char* sql, const char* name = "other") const {
        EXPECT_TRUE(QDir(folder.path()).mkpath(name));
        const QString file = folder.file(QStringLiteral("%1/VELTRIX.db").arg(QLatin1String(name)));
        SqliteToolRun run = sqliteTool(clinicFile(), QStringLiteral(".backup '%1'").arg(file));
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        run = sqliteTool(file, QString::fromLatin1(sql));
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return file;
    }

    // Every patient's surname changed: the same keys for other people.
    QString otherPractice() const {
        return otherFile(
            "UPDATE tblPatients SET surname = 'Altra' || surname; "
            "UPDATE tblExaminations SET exdesc = 'visita di Altrarossi';");
    }

    static void restore(const QString& into, const QString& from) {
        const SqliteToolRun run = sqliteTool(into, QStringLiteral(".restore '%1'").arg(from));
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }

    // Opzioni > Percorso dati > "…", the file chosen, Conferma.
    void chooseInTheOptions(const QString& file) {
        bool confirmed = false;
        answers.then([&](QWidget* options) {
            ASSERT_EQ(options->objectName(), "frmOptions");
            answers.then(ScreenAnswers::chooseFile(file));
            QTimer::singleShot(0, options, [&, options] {
                QTest::mouseClick(options->findChild<QPushButton*>("cmdSelPath"), Qt::LeftButton);
                EXPECT_EQ(QDir::fromNativeSeparators(options->findChild<QLabel*>("lblDataPath")->text()),
                          file);
                QTest::mouseClick(options->findChild<QPushButton*>("cmdAzione(1)"), Qt::LeftButton);
                confirmed = true;
            });
        });
        auto* mdi = qobject_cast<frmMDI*>(FormRegistry::byName(QStringLiteral("frmMDI")));
        ASSERT_NE(mdi, nullptr);
        mdi->menuItem(QStringLiteral("mnuOptions"))->trigger();
        ASSERT_TRUE(confirmed) << seenTexts();
        ASSERT_EQ(gDbFile, file) << seenTexts();
    }

    QString shownSurname() const { return list->txtSurName->text(); }

    // What the stock tool reads from a file.
    static QString read(const QString& file, const char* sql) {
        return sqliteTool(file, QString::fromLatin1(sql)).output;
    }

    // Archivio pazienti > Nuovo > Esame: the examination window as it comes, nullptr when none came.
    frmExamination* newExamination() {
        list->SSTab1->setCurrentIndex(1);
        // The chooser; or the box that refuses, before it.
        answers.then([](QWidget* chooser) {
            if (qobject_cast<QMessageBox*>(chooser)) {
                keepScreenshot("new-refused");
                ScreenAnswers::click(QMessageBox::Ok)(chooser);
                return;
            }
            QTest::mouseClick(chooser->findChild<QWidget*>("optType(0)"), Qt::LeftButton);
            QTest::mouseClick(chooser->findChild<QWidget*>("cmdAzione(1)"), Qt::LeftButton);
        });
        const size_t boxes = answers.seen().size();
        press(list->cmdExa[0]);
        // The window, or the box that refused it.
        waitFor([&] {
            for (size_t i = boxes; i < answers.seen().size(); ++i) {
                if (answers.seen()[i].text != QLatin1String("frmSelExaminationType")) {
                    return true;
                }
            }
            return onScreen<frmExamination>() != nullptr;
        });
        return onScreen<frmExamination>();
    }

    // A note typed into the examination, Conferma, the window closed.
    void saveNote(frmExamination* exam, const char* note) {
        exam->txtExDesc->setFocus();
        QTest::keyClicks(exam->txtExDesc, QString::fromLatin1(note));
        press(exam->cmdAzione[2]);
        ASSERT_TRUE(waitFor([exam] { return exam->cmdAzione[0]->isEnabled(); })) << seenTexts();
        press(exam->cmdAzione[0]);
        ASSERT_TRUE(waitFor([this] { return exposed(list->window()); })) << seenTexts();
    }

    // Whether a box said the label's words, with the name where it has %1.
    bool told(int label, const QString& name = {}) const {
        const QString words = name.isEmpty() ? GetLabel(label) : GetLabel(label).arg(name);
        for (const auto& seen : answers.seen()) {
            if (seen.text.contains(words)) {
                return true;
            }
        }
        return false;
    }

    // The examination window's patient, as its frame names them.
    static QString namedIn(frmExamination* exam) { return exam->Frame4->title(); }
};

}  // namespace

// Another clinic file chosen in the options: the list, the tab and the record list are read from it at once,
// and a new examination lands on the patient they show there; the file left is untouched.
TEST_F(SwitchedFileRoads,
       AfterTheOptionsChooseAnotherFileTheListShowsItAndANewExaminationLandsOnWhomItShows) {
    ASSERT_EQ(shownSurname(), "Rossi");
    const QString other = otherPractice();
    const QString first = clinicFile();
    chooseInTheOptions(other);
    EXPECT_EQ(shownSurname(), "AltraRossi");
    EXPECT_EQ(
        datagrid::cell(list->TData1->model(), datagrid::currentRow(list->TDBGrid1), "surname").toString(),
        "AltraRossi");
    EXPECT_EQ(list->txtNote->toPlainText(), "visita di Altrarossi");
    if (qEnvironmentVariableIsSet("VELTRIX_ROAD_SCREENSHOTS")) {
        // The window manager draws the list again where the options stood.
        QTest::qWait(500);
    }
    keepScreenshot("switched-file-list");

    frmExamination* exam = newExamination();
    ASSERT_NE(exam, nullptr) << seenTexts();
    EXPECT_TRUE(namedIn(exam).contains("ALTRAROSSI MARIA")) << namedIn(exam).toStdString();
    keepScreenshot("switched-file-examination");
    saveNote(exam, "visita nuova");
    EXPECT_EQ(read(other,
                   "SELECT P.surname FROM tblExaminations AS E JOIN tblPatients AS P USING (patient_id) "
                   "WHERE E.exdesc LIKE 'visita nuova%'"),
              "AltraRossi");
    EXPECT_EQ(read(first, "SELECT count(*) FROM tblExaminations"), "1");
    EXPECT_EQ(shownSurname(), "AltraRossi");
}

// Another program restores a file with the same keys and other people through the engine: Nuovo on the
// patient shown is refused in words that say so, the list is read again, and the next Nuovo names the
// patient now shown. Elimina on the row the user saw deletes nobody. Nothing of the restored file changes.
TEST_F(SwitchedFileRoads, AfterARestoreOfOtherPatientsNuovoAndEliminaOnThePatientShownActOnNobody) {
    ASSERT_EQ(shownSurname(), "Rossi");
    restore(clinicFile(), otherPractice());

    EXPECT_EQ(newExamination(), nullptr) << "an examination window opened for a patient no longer shown";
    EXPECT_TRUE(told(kNotThePatientShown, "ROSSI MARIA")) << seenTexts();
    EXPECT_EQ(shownSurname(), "AltraRossi");
    EXPECT_EQ(read(clinicFile(), "SELECT count(*) FROM tblExaminations"), "1");
    keepScreenshot("restored-file-list");

    frmExamination* exam = newExamination();
    ASSERT_NE(exam, nullptr) << seenTexts();
    EXPECT_TRUE(namedIn(exam).contains("ALTRAROSSI MARIA")) << namedIn(exam).toStdString();
    press(exam->cmdAzione[3]);
    ASSERT_TRUE(waitFor([this] { return exposed(list->window()); })) << seenTexts();

    restore(clinicFile(), otherFile("UPDATE tblPatients SET surname = 'Terza' || surname;", "third"));
    answers.clear();
    list->SSTab1->setCurrentIndex(0);
    answers.then(ScreenAnswers::click(QMessageBox::Yes));
    press(list->cmdPat[1]);
    EXPECT_TRUE(waitFor([this] { return told(kPatientNotDeleted); })) << seenTexts();
    EXPECT_TRUE(told(kNotThePatientShown, "ALTRAROSSI MARIA")) << seenTexts();
    EXPECT_EQ(read(clinicFile(), "SELECT count(*) FROM tblPatients WHERE surname = 'TerzaAltraRossi'"), "1");
    EXPECT_EQ(read(clinicFile(), "SELECT count(*) FROM tblExaminations WHERE patient_id = 1"), "1");
    EXPECT_EQ(shownSurname(), "TerzaAltraRossi");
}

// A restore where the patient shown is the same but their listed examination is now another patient's:
// Apri on it opens nothing and says the record is no longer theirs; the record list is read again.
TEST_F(SwitchedFileRoads, AfterARestoreARecordThatIsNoLongerThePatientsShownIsNotOpened) {
    list->SSTab1->setCurrentIndex(1);
    ASSERT_EQ(list->txtNote->toPlainText(), "prima visita");
    restore(clinicFile(),
            otherFile("UPDATE tblExaminations SET patient_id = 2, exdesc = 'visita di Verdi';"));
    answers.clear();
    press(list->cmdExa[2]);
    waitFor([this] { return onScreen<frmExamination>() != nullptr || !answers.seen().empty(); });
    EXPECT_EQ(onScreen<frmExamination>(), nullptr) << "another patient's examination opened";
    EXPECT_TRUE(told(kNotTheirRecord, "ROSSI MARIA")) << seenTexts();
    EXPECT_EQ(shownSurname(), "Rossi");
    EXPECT_EQ(list->TData2->model()->rowCount(), 0);
    EXPECT_EQ(read(clinicFile(), "SELECT exdesc FROM tblExaminations"), "visita di Verdi");
}

// Another program's VACUUM changes the file's schema too, but not who is at a key: Nuovo goes on.
TEST_F(SwitchedFileRoads, AfterAVacuumTheSamePatientIsStillShownAndNuovoSavesOnThem) {
    const SqliteToolRun run = sqliteTool(clinicFile(), "VACUUM;");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    frmExamination* exam = newExamination();
    ASSERT_NE(exam, nullptr) << seenTexts();
    EXPECT_TRUE(namedIn(exam).contains("ROSSI MARIA")) << namedIn(exam).toStdString();
    saveNote(exam, "dopo la pulizia");
    EXPECT_TRUE(answers.seen().size() == 1u) << seenTexts();
    EXPECT_EQ(
        read(clinicFile(), "SELECT patient_id FROM tblExaminations WHERE exdesc LIKE 'dopo la pulizia%'"),
        "1");
}

// Two workstations and last night's backup: a patient made here after it, current here; the backup restored;
// the other workstation makes a patient who takes the freed key. Nuovo here names the patient shown and is
// refused: nothing lands on the other workstation's patient.
TEST_F(SwitchedFileRoads, APatientMadeAfterTheBackupIsNotTakenForTheOneAnotherWorkstationPutsAtTheirKey) {
    const QString backup = otherFile("SELECT 1;", "backup");
    SqliteToolRun run = sqliteTool(clinicFile(),
                                   "INSERT INTO tblPatients (patient_id, surname, firstname, usercreator_id, "
                                   "creationdate) VALUES (3, 'Xnuovo', 'Primo', 1, '2026-12-18 09:10:11');");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_TRUE(typeInto(list->txtKeyword, "xnuovo"));
    ASSERT_TRUE(waitFor([this] { return shownSurname() == "Xnuovo"; })) << shownSurname().toStdString();
    restore(clinicFile(), backup);
    run = sqliteTool(clinicFile(),
                     "INSERT INTO tblPatients (patient_id, surname, firstname, usercreator_id, creationdate) "
                     "VALUES (3, 'Ypaziente', 'Altro', 1, '2026-12-18 09:12:13');");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    answers.clear();
    EXPECT_EQ(newExamination(), nullptr)
        << "an examination window opened for the other workstation's patient";
    EXPECT_TRUE(told(kNotThePatientShown, "XNUOVO PRIMO")) << seenTexts();
    EXPECT_EQ(read(clinicFile(), "SELECT count(*) FROM tblExaminations WHERE patient_id = 3"), "0");
    EXPECT_NE(shownSurname(), "Xnuovo");
}

// A stored record's window names the patient its own row holds in the file in use, whoever the list named:
// the examination's and the low-vision assessment's.
TEST_F(SwitchedFileRoads, AStoredRecordsWindowNamesItsOwnPatient) {
    const SqliteToolRun run =
        sqliteTool(clinicFile(),
                   "UPDATE tblExaminations SET patient_id = 2; "
                   "INSERT INTO tblLowVision (lowvision_id, patient_id, lvdate, lvdesc) "
                   "VALUES (1, 2, '2025-04-01', 'ipovisione');");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    for (const char* kind : {RecordWindow::kExamination, RecordWindow::kLowVision}) {
        SCOPED_TRACE(kind);
        RecordWindow* window = RecordWindow::instance(QLatin1String(kind));
        ASSERT_NE(window, nullptr);
        window->setMode(6);
        window->setIDPaziente(1);
        window->setListedPatient(rec::RecordPatient::read(gConn, 1));
        window->setIDScheda(1);
        window->showRecord();
        list->window()->hide();
        auto* shown = dynamic_cast<QWidget*>(window);
        ASSERT_TRUE(waitFor([shown] { return exposed(shown); })) << seenTexts();
        const QString named = shown->findChild<QGroupBox*>("Frame4")->title();
        EXPECT_TRUE(named.contains("VERDI LUCIA")) << named.toStdString();
        EXPECT_FALSE(named.contains("ROSSI")) << named.toStdString();
        press(shown->findChild<QPushButton*>("cmdAzione(0)"));
        ASSERT_TRUE(waitFor([this] { return exposed(list->window()); })) << seenTexts();
    }
}
