#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "core/frmmdi.h"
#include "core/labels.h"
#include "platform/datebox.h"
#include "records/frmpatient.h"
#include "roads/roadsfixture.h"
#include "roads/useractions.h"
#include "support/childprocess.h"
#include "support/heldprocess.h"
#include "support/programending.h"
#include "support/sqlitetool.h"

// Another clinic file copied over the one the program has open, into the same file: the next save says so
// on the screen once, the window keeps what was typed, and the file stays exactly the copy.
namespace {

constexpr int kLabelReplaced = 2340;
constexpr int kOtherPatients = 3000;

class ReplacedRoads : public Roads {
protected:
    // Nuovo in the list: the surname, first name and birth date typed into the new patient's window and
    // Conferma pressed, `reply` answering the box that comes then, if any; `then` gets the window and what it
    // showed as typed, and closes it.
    void newPatient(const char* surname, const char* firstname, std::optional<ScreenAnswers::Answer> reply,
                    const std::function<void(frmPatient*, const QString& typed)>& then) {
        answers.then([=, this](QWidget* w) {
            auto* patient = qobject_cast<frmPatient*>(w);
            if (!patient) {
                ADD_FAILURE() << "the new-patient window was to come, but " << w->objectName().toStdString()
                              << " came";
                return;
            }
            // Outside the answer, so that the box the save brings is answered in its turn.
            QTimer::singleShot(0, patient, [=, this] {
                EXPECT_TRUE(typeInto(patient->txtSurName, surname) &&
                            typeInto(patient->txtFirstName, firstname) &&
                            typeInto(patient->txtBirthDate, "01021990"))
                    << "the keys did not reach the new-patient window";
                const QString typed = patient->shownName();
                if (reply) {
                    answers.then(*reply);
                }
                const size_t before = answers.seen().size();
                press(patient->cmdAzione[2]);
                // Saved, Chiudi comes; refused, the box.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return patient->cmdAzione[0]->isEnabled() || answers.seen().size() > before; },
                    kWaitMs))
                    << seenTexts();
                then(patient, typed);
            });
        });
        QTest::mouseClick(list->cmdPat[0], Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return answers.scriptUsed() && onScreen<frmPatient>() == nullptr; }))
            << seenTexts();
        QCoreApplication::processEvents();
    }
};

// A clinic of more patients than the backup that comes in its place.
class RenamedOverRoads : public ReplacedRoads {
public:
    // The second workstation's side: the real start on the program folder given, the boxes it shows
    // answered on the screen (the first kept as a screenshot), each one's text written as "box: <text>";
    // the exit code is 1 when the start ends there.
    static int secondStart(const QStringList& arguments) {
        ScreenAnswers shown;
        shown.then([](QWidget* box) {
            keepScreenshot("second-start-on-a-file-renamed-over");
            ScreenAnswers::click(QMessageBox::Ok)(box);
        });
        RegisterWindows();
        const bool started = Main(arguments.value(0), "veltrix", QString());
        for (const auto& seen : shown.seen()) {
            std::printf("box: %s\n", qPrintable(seen.text));
        }
        std::fflush(stdout);
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return started ? 0 : 1;
    }

protected:
    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(c, QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                        "INSERT INTO tblPatients (surname, firstname) SELECT 'Proprio', 'Paziente ' || i "
                        "FROM n"));
    }
};
const bool secondStartRegistered = child::registerRole("second-start", &RenamedOverRoads::secondStart);

QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t inodeOf(const QString& file) {
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// Signed in, a new patient saved; then another clinic file of 3,000 patients written into the clinic file;
// Nuovo, typed, Conferma: refused, told once on the screen, what was typed still there; after File > Esci the
// file is exactly the other one, sound.
TEST_F(ReplacedRoads, ASaveAfterAnotherFileWasCopiedInPlaceIsRefusedOnceAndTheCopyStays) {
    newPatient("verdi", "luca", std::nullopt, [](frmPatient* patient, const QString&) {
        const bool saved = patient->cmdAzione[0]->isEnabled();
        EXPECT_TRUE(saved) << "not saved";
        press(patient->cmdAzione[saved ? 0 : 3]);
    });
    EXPECT_EQ(
        sqliteTool(clinicFile(), "SELECT count(*) FROM tblPatients WHERE lower(surname) = 'verdi'").output,
        "1")
        << seenTexts();

    const QString other = folder.file("other.db");
    CreateClinicDatabase(other);
    {
        QSqlDatabase c = db::openClinic("roads-other", other);
        db::exec(
            c, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblPatients (surname, firstname) SELECT 'Altro', 'Paziente ' || i "
                              "FROM n")
                   .arg(kOtherPatients));
        db::release(c);
    }
    ASSERT_EQ(sqliteTool(other, "PRAGMA integrity_check").output, "ok");
    const SqliteToolRun expected = sqliteTool(other, ".dump");
    ASSERT_EQ(expected.exitCode, 0);
    const ino_t inode = inodeOf(clinicFile());
    {
        QFile from(other);
        QFile to(clinicFile());
        ASSERT_TRUE(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly));
        ASSERT_EQ(to.write(from.readAll()), from.size());
    }
    ASSERT_EQ(inodeOf(clinicFile()), inode) << "not copied into the same file";

    const QString told = GetLabel(kLabelReplaced).arg(QDir::toNativeSeparators(clinicFile()));
    answers.clear();
    bool editing = false;
    const auto refusal = [](QWidget* box) {
        keepScreenshot("replaced-file-refused");
        ScreenAnswers::click(QMessageBox::Ok)(box);
    };
    newPatient("neri", "paola", refusal, [&](frmPatient* patient, const QString& typed) {
        EXPECT_EQ(patient->shownName(), typed);
        editing = patient->isVisible() && patient->isEditing();
        // Annulla while editing, Chiudi once saved.
        press(patient->cmdAzione[editing ? 3 : 0]);
    });
    int toldReplaced = 0;
    for (const auto& seen : answers.seen()) {
        toldReplaced += seen.text.contains(told) ? 1 : 0;
    }
    EXPECT_EQ(toldReplaced, 1) << seenTexts();
    EXPECT_TRUE(editing) << "the window gave up what was typed";

    const QPointer<frmMDI> mdi = onScreen<frmMDI>();
    ASSERT_TRUE(mdi) << "the main window is not on the screen";
    const ProgramEnding ending;
    EXPECT_EQ(ending.run([&] { mdi->menuItem("mnuEsci")->trigger(); }), 0) << seenTexts();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sqliteTool(clinicFile(), "PRAGMA integrity_check").output, "ok");
    EXPECT_TRUE(sqliteTool(clinicFile(), ".dump").output == expected.output)
        << "the file is not the copy put there";
}

// Signed in, a new patient saved, the program idle; a backup of fewer pages renamed over the clinic file;
// a second workstation started from the same program folder: its start shows on the screen that the
// previous file is still open, and ends having written nothing. After File > Esci here, told once that the
// file was replaced, the file is exactly the backup, sound and as long as its header says.
TEST_F(RenamedOverRoads, ASecondStartOnABackupRenamedOverTheFileHeldHereIsToldSoOnTheScreen) {
    newPatient("verdi", "luca", std::nullopt, [](frmPatient* patient, const QString&) {
        const bool saved = patient->cmdAzione[0]->isEnabled();
        EXPECT_TRUE(saved) << "not saved";
        press(patient->cmdAzione[saved ? 0 : 3]);
    });
    ASSERT_EQ(QFileInfo(clinicFile() + "-wal").size(), 0) << "the log holds the save";

    const QString backup = folder.file("VELTRIX.db.restoring");
    CreateClinicDatabase(backup);
    {
        QSqlDatabase c = db::openClinic("roads-backup", backup);
        db::exec(c,
                 "INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                 "VALUES ('anna', 'Segreta', 'Anna dell''archivio', 1, 1)");
        db::release(c);
    }
    ASSERT_EQ(sqliteTool(backup, "PRAGMA integrity_check").output, "ok");
    const SqliteToolRun expected = sqliteTool(backup, ".dump");
    ASSERT_EQ(expected.exitCode, 0);
    ASSERT_LT(QFileInfo(backup).size(), QFileInfo(clinicFile()).size());
    ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(clinicFile()).constData()),
              0);
    const QByteArray put = contentOf(clinicFile());

    const std::unique_ptr<QProcess> second = child::start("second-start", {folder.path()});
    ASSERT_TRUE(waitFor([&] { return second->state() == QProcess::NotRunning; }, 120000));
    const std::string shown = child::outputOf(*second);
    EXPECT_EQ(second->exitCode(), 1) << shown;
    const QString told = GetLabel(2341).arg(QDir::toNativeSeparators(clinicFile()));
    EXPECT_NE(shown.find("box: " + told.toStdString()), std::string::npos) << shown;
    EXPECT_TRUE(contentOf(clinicFile()) == put) << "the second workstation wrote into the file";

    const QString replaced = GetLabel(kLabelReplaced).arg(QDir::toNativeSeparators(clinicFile()));
    answers.clear();
    const QPointer<frmMDI> mdi = onScreen<frmMDI>();
    ASSERT_TRUE(mdi) << "the main window is not on the screen";
    const ProgramEnding ending;
    EXPECT_EQ(ending.run([&] { mdi->menuItem("mnuEsci")->trigger(); }), 0) << seenTexts();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(answers.seen().size(), 1U) << seenTexts();
    EXPECT_TRUE(answers.seen().front().text.contains(replaced)) << seenTexts();
    EXPECT_EQ(QFileInfo(clinicFile()).size(), sizeByItsHeader(clinicFile()));
    EXPECT_EQ(sqliteTool(clinicFile(), "PRAGMA integrity_check").output, "ok");
    EXPECT_TRUE(sqliteTool(clinicFile(), ".dump").output == expected.output)
        << "the file is not the backup put there";
}

namespace {

// A practice of 200 patients, fewer than the list reads at once (so that it holds no read open), whose
// change by another program folds several pages.
class OtherProgramsRoads : public ReplacedRoads {
protected:
    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(c, QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                        "INSERT INTO tblPatients (surname, firstname) SELECT 'Proprio', 'Paziente ' || i "
                        "FROM n"));
    }

    // A new patient saved through the list's Nuovo: Chiudi comes, and is pressed.
    void newPatientSaved(const char* surname, const char* firstname, const char* screenshot = nullptr) {
        newPatient(surname, firstname, std::nullopt, [screenshot](frmPatient* patient, const QString&) {
            const bool saved = patient->cmdAzione[0]->isEnabled();
            EXPECT_TRUE(saved) << "not saved";
            if (screenshot) {
                // As the X server shows it once the window has drawn what it became.
                QTest::qWait(200);
                keepScreenshot(screenshot);
            }
            press(patient->cmdAzione[saved ? 0 : 3]);
        });
    }

    int toldReplaced() const {
        const QString told = GetLabel(kLabelReplaced).arg(QDir::toNativeSeparators(clinicFile()));
        int count = 0;
        for (const auto& seen : answers.seen()) {
            count += seen.text.contains(told) ? 1 : 0;
        }
        return count;
    }

    int patientsNamed(const char* surname) const {
        return sqliteTool(clinicFile(),
                          QStringLiteral("SELECT count(*) FROM tblPatients WHERE lower(surname) = '%1'")
                              .arg(QLatin1String(surname)))
            .output.toInt();
    }

    void quitThroughEsci() {
        const QPointer<frmMDI> mdi = onScreen<frmMDI>();
        ASSERT_TRUE(mdi) << "the main window is not on the screen";
        const ProgramEnding ending;
        EXPECT_EQ(ending.run([&] { mdi->menuItem("mnuEsci")->trigger(); }), 0) << seenTexts();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

// Another program changes every patient and stops inside its fold after its second write into the file;
// Nuovo, typed, Conferma here: saved; the other writes once more and is killed; Nuovo again: saved. No box
// comes, and after File > Esci the file holds both new patients and the other program's change, sound.
TEST_F(OtherProgramsRoads, AnotherProgramKilledInsideItsFoldTakesNoSaveAway) {
    const HeldProcess held(folder.file("held"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    held.addTo(environment, clinicFile(), 2);
    const int patients = sqliteTool(clinicFile(), "SELECT count(*) FROM tblPatients").output.toInt();
    QProcess other;
    other.setProcessEnvironment(environment);
    // While the list still reads its first rows, the other program cannot fold: it is tried again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        other.start(QStandardPaths::findExecutable("sqlite3"),
                    {"-cmd", ".timeout 10000", clinicFile(),
                     "UPDATE tblPatients SET town = 'Altrove'; PRAGMA wal_checkpoint;"});
        // It may be held before this process has seen it start.
        ASSERT_TRUE(other.waitForStarted(30000)) << other.errorString().toStdString();
        if (held.held(other)) {
            break;
        }
        ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
        QTest::qWait(300);
    }
    ASSERT_EQ(other.state(), QProcess::Running) << "the other program's fold was never held";
    newPatientSaved("durante", "lia", "saved-while-another-program-is-held-in-its-fold");
    held.go(1);
    held.held(other, 5000);
    other.kill();
    ASSERT_TRUE(other.waitForFinished(30000));
    newPatientSaved("dopo", "ugo");
    EXPECT_EQ(toldReplaced(), 0) << seenTexts();
    ASSERT_NO_FATAL_FAILURE(quitThroughEsci());
    EXPECT_EQ(sqliteTool(clinicFile(), "PRAGMA integrity_check").output, "ok");
    EXPECT_EQ(patientsNamed("durante"), 1);
    EXPECT_EQ(patientsNamed("dopo"), 1);
    EXPECT_EQ(
        sqliteTool(clinicFile(), "SELECT count(*) FROM tblPatients WHERE town = 'Altrove'").output.toInt(),
        patients);
}

// A new patient saved; another program's VACUUM of the file; Nuovo, typed, Conferma: saved, nothing told;
// after File > Esci the file holds both, sound.
TEST_F(OtherProgramsRoads, AfterAnotherProgramsVacuumTheNextNewPatientIsSaved) {
    newPatientSaved("verdi", "luca");
    const SqliteToolRun vacuum = sqliteTool(clinicFile(), "VACUUM");
    ASSERT_EQ(vacuum.exitCode, 0) << vacuum.output.toStdString();
    newPatientSaved("dopo", "lia", "saved-after-another-programs-vacuum");
    EXPECT_EQ(toldReplaced(), 0) << seenTexts();
    ASSERT_NO_FATAL_FAILURE(quitThroughEsci());
    EXPECT_EQ(sqliteTool(clinicFile(), "PRAGMA integrity_check").output, "ok");
    EXPECT_EQ(patientsNamed("verdi"), 1);
    EXPECT_EQ(patientsNamed("dopo"), 1);
}
