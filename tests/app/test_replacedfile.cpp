#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <poll.h>
#include <unistd.h>

#include <sqlite3.h>

#include "app/startup.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"
#include "records/frminsuser.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "records/frmpatient.h"
#include "reports/frmprint.h"
#include "support/childprocess.h"
#include "support/heldprocess.h"
#include "support/recordingmsgbox.h"
#include "support/sqlitetool.h"
#include "support/startwindows.h"
#include "support/tempprogramfolder.h"

// Another tool puts a file in the clinic file's place (a backup restored over it, a copy of it) or removes
// it while the program runs. Whatever the program did before and meanwhile, the file at that name is left
// exactly as it was put there and sound for the next opener; the user is told once that the program must
// start again.
namespace {

// Fewer patients than the patient list reads at once, so that it holds no read of the file open.
constexpr int kOwnPatients = 200;
// Enough for a report's layout to run on after its window has opened.
constexpr int kManyPatients = 2000;
constexpr int kBackupPatients = 3000;
constexpr int kLabelReplaced = 2340;

QByteArray shippedIni() {
    QFile f(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString patientsSql(int count, const QString& surname) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO tblPatients (surname, firstname) SELECT '%2', 'Paziente ' || i FROM n")
        .arg(count)
        .arg(surname);
}

// A clinic file made as the program makes one, with the sign-in user and patients, closed.
void makeClinic(const QString& file, const QString& fullname, int patients, const QString& surname) {
    CreateClinicDatabase(file);
    QSqlDatabase c = db::openClinic(QStringLiteral("test-setup"), file);
    db::exec(c,
             QStringLiteral("INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                            "VALUES ('anna', 'Segreta', ?, 1, 1), ('off', 'x', 'Disabled', 0, 2)"),
             {fullname});
    db::exec(c, patientsSql(patients, surname));
    db::release(c);
}

// Everything the file holds, as the stock tool writes it out.
std::string dumpOf(const QString& file) {
    const SqliteToolRun dump = sqliteTool(file, QStringLiteral(".dump"));
    EXPECT_EQ(dump.exitCode, 0) << dump.output.toStdString();
    return dump.output.toStdString();
}

// Renamed over the clinic file, as a restore does; the copy made beside it by another process, so that
// this one keeps its locks on the file it has open.
void putInPlace(const QString& source, const QString& file) {
    const QString copy = file + QStringLiteral(".restoring");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {source, copy}), 0);
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()), 0);
}

sqlite3* handleOf(const QSqlDatabase& connection) {
    return *static_cast<sqlite3* const*>(connection.driver()->handle().constData());
}

class Running : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", folder.file("userdata").toUtf8());
        folder.writeFile("veltrix.ini", shippedIni());
        folder.copyBuiltFonts();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), folder.file("VELTRIXCFG.db")));
        ASSERT_TRUE(QDir().mkpath(folder.file("RPT")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml"),
                                folder.file("RPT/VELTRIX.xml")));
        makeClinic(file, "Anna Bianchi", kOwnPatients, "Proprio");
        RegisterWindows();
    }

    // More patients of the program's own file than the patient list reads at once.
    void addPatients(int count) {
        ASSERT_EQ(sqliteTool(file, patientsSql(count, "Altri propri")).exitCode, 0);
    }
    void TearDown() override {
        if (reader) {
            reader->kill();
            reader->waitForFinished();
        }
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The real start, up to the sign-in window.
    void startToTheSignIn() {
        ASSERT_TRUE(Main(folder.path(), "veltrix", ""));
        replacedText = GetLabel(kLabelReplaced).arg(QDir::toNativeSeparators(file));
        visibleWindow("frmSplash")->findChild<QPushButton*>("cmdAzione(1)")->click();
        ASSERT_NE(visibleWindow("frmLogin"), nullptr);
    }

    void signIn() {
        QWidget* login = visibleWindow("frmLogin");
        ASSERT_NE(login, nullptr);
        QTest::keyClicks(login->findChild<QLineEdit*>("txtUsername"), "anna");
        auto* password = login->findChild<QLineEdit*>("txtPwd");
        QTest::keyClicks(password, "Segreta");
        QTest::keyClick(password, Qt::Key_Return);
        // The password is checked on a thread of its own: the answer comes through the event loop.
        const QPointer<frmLogin> checked(qobject_cast<frmLogin*>(login));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checked || !checked->checking(); }, 60000));
        ASSERT_NE(visibleWindow("frmMDI"), nullptr);
    }

    // The user editor renames the disabled user; true when it took the name as saved.
    bool saveTheOperator(const QString& fullname) {
        // Read once, while the file is still the program's.
        if (operatorId < 0) {
            QSqlQuery user = db::select(gConn, "SELECT user_id FROM tblUsers WHERE username = 'off'");
            if (!user.next()) {
                ADD_FAILURE() << "no operator";
                return false;
            }
            operatorId = user.value(0).toInt();
        }
        const size_t before = box->shown().size();
        frmInsUser editor;
        editor.setMode(2);
        editor.setIDScheda(operatorId);
        editor.show();
        QCoreApplication::processEvents();
        editor.txtFullame->clear();
        QTest::keyClicks(editor.txtFullame, fullname);
        editor.cmdAzione[1]->click();
        const bool saved = box->shown().size() == before && !editor.isVisible();
        editor.close();
        return saved;
    }

    // The program's end through its exit item, the end steps and the windows going.
    void quit() {
        if (QWidget* mdi = visibleWindow("frmMDI")) {
            mdi->findChild<QAction*>("mnuEsci")->trigger();
        }
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(QSqlDatabase::connectionNames().join(' ').toStdString(), "");
    }

    // Another program holds a read on the clinic file until it is told to end it.
    void anotherProgramReads() {
        reader = std::make_unique<QProcess>();
        const int patients = sqliteTool(file, "SELECT count(*) FROM tblPatients").output.toInt();
        ASSERT_GE(patients, kOwnPatients);
        reader->start(QStandardPaths::findExecutable("sqlite3"), {file});
        ASSERT_TRUE(reader->waitForStarted());
        reader->write("BEGIN; SELECT count(*) FROM tblPatients;\n");
        ASSERT_TRUE(reader->waitForReadyRead(30000));
        EXPECT_EQ(reader->readAllStandardOutput().trimmed().toInt(), patients);
    }

    void anotherProgramEndsItsRead() {
        reader->write("COMMIT;\n");
        reader->closeWriteChannel();
        ASSERT_TRUE(reader->waitForFinished(30000));
        EXPECT_EQ(reader->exitCode(), 0);
        reader.reset();
    }

    // How many messages shown told that the clinic file was replaced.
    int toldReplaced() {
        int count = 0;
        for (const auto& shown : box->shown()) {
            count += shown.prompt.contains(replacedText) ? 1 : 0;
        }
        return count;
    }

    qint64 logSize() const { return QFileInfo(file + "-wal").size(); }
    // Whether the log comes to hold nothing while events run: a fold that a reader of the program's own
    // (the names read for the search) held up is tried again once that read has ended.
    bool logEmptied() const {
        QElapsedTimer waited;
        waited.start();
        while (logSize() != 0 && waited.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return logSize() == 0;
    }

    TempProgramFolder folder;
    const QString file = folder.file("VELTRIX.db");
    ScopedRecordingMsgBox box;
    std::unique_ptr<QProcess> reader;
    QString replacedText;
    int operatorId = -1;
};

// When the file is put in place, what happens then, and what the name holds afterwards.
enum class Restore {
    BackupAfterASave,
    BackupDuringAReportsLayout,
    BackupAtTheSignInWindow,
    BackupThatAnotherProgramTriesToWrite,
    CopyOfItself,
    FileRemoved,
};

struct RestoreCase {
    const char* name;
    Restore restore;
    // The user tries a save afterwards, which is refused.
    bool savesAgain;
};

class RestoredWhileRunning : public Running, public ::testing::WithParamInterface<RestoreCase> {};

}  // namespace

TEST_P(RestoredWhileRunning, TheFileAtTheNameHoldsWhatWasPutThereAndIsSound) {
    const RestoreCase c = GetParam();
    const QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    if (c.restore == Restore::BackupDuringAReportsLayout) {
        ASSERT_NO_FATAL_FAILURE(addPatients(kManyPatients));
    }
    ASSERT_EQ(sqliteTool(backup, "PRAGMA integrity_check").output.toStdString(), "ok");
    std::string expected = dumpOf(backup);

    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    if (c.restore == Restore::BackupAtTheSignInWindow) {
        ASSERT_NO_FATAL_FAILURE(putInPlace(backup, file));
    }
    ASSERT_NO_FATAL_FAILURE(signIn());
    if (c.restore != Restore::BackupAtTheSignInWindow) {
        ASSERT_TRUE(saveTheOperator("Operatore")) << box->shown().back().prompt.toStdString();
    }
    switch (c.restore) {
        case Restore::BackupAfterASave:
            ASSERT_NO_FATAL_FAILURE(putInPlace(backup, file));
            break;
        case Restore::BackupDuringAReportsLayout: {
            auto* report = FormRegistry::form<frmPrint>();
            report->setPrintType(1);
            report->setIDScheda(0);
            report->Load();
            ASSERT_TRUE(report->vsr.isBusy()) << "the layout has ended already";
            ASSERT_NO_FATAL_FAILURE(putInPlace(backup, file));
            report->cmdAzione[0]->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            break;
        }
        case Restore::BackupAtTheSignInWindow:
            break;
        case Restore::BackupThatAnotherProgramTriesToWrite:
            // Through the index of the old file, which the program's connections keep open, the other
            // program takes the new one for damaged and writes nothing; the file stays as put there.
            ASSERT_NO_FATAL_FAILURE(putInPlace(backup, file));
            EXPECT_NE(sqliteTool(file, patientsSql(100, "Altro")).exitCode, 0);
            break;
        case Restore::CopyOfItself: {
            const QString copy = folder.file("copy.db");
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {file, copy}), 0);
            expected = dumpOf(copy);
            ASSERT_NE(expected.find("Operatore"), std::string::npos) << "the save is in the file";
            ASSERT_NO_FATAL_FAILURE(putInPlace(copy, file));
            break;
        }
        case Restore::FileRemoved:
            ASSERT_TRUE(QFile::remove(file));
            break;
    }
    if (c.savesAgain) {
        EXPECT_FALSE(saveTheOperator("Dopo"));
        EXPECT_EQ(toldReplaced(), 1);
    }
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 1);

    if (c.restore == Restore::FileRemoved) {
        // Nothing at the name, nor a log or index of the file that was there for the next one to take.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            EXPECT_FALSE(QFileInfo::exists(file + suffix)) << suffix;
        }
        expected = "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCOMMIT;";
    }
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    const std::string after = dumpOf(file);
    EXPECT_TRUE(after == expected) << "the file at the name is not what was put there";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredWhileRunning,
    ::testing::Values(RestoreCase{"BackupAfterASave", Restore::BackupAfterASave, false},
                      RestoreCase{"BackupAfterASaveThenASave", Restore::BackupAfterASave, true},
                      RestoreCase{"BackupDuringAReportsLayout", Restore::BackupDuringAReportsLayout, false},
                      RestoreCase{"BackupAtTheSignInWindow", Restore::BackupAtTheSignInWindow, false},
                      RestoreCase{"BackupThatAnotherProgramTriesToWrite",
                                  Restore::BackupThatAnotherProgramTriesToWrite, true},
                      RestoreCase{"CopyOfItself", Restore::CopyOfItself, true},
                      RestoreCase{"FileRemoved", Restore::FileRemoved, true}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// Between two saves the log holds nothing: what the start and each save wrote is in the file, so that a
// file put in its place meets no log of it.
TEST_F(Running, TheLogIsEmptyAfterTheStartAndAfterEachSave) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    EXPECT_EQ(logSize(), 0);
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ(logSize(), 0);
    for (const char* fullname : {"Operatore", "Operatrice"}) {
        ASSERT_TRUE(saveTheOperator(fullname)) << box->shown().back().prompt.toStdString();
        EXPECT_TRUE(logEmptied()) << fullname;
    }
    EXPECT_EQ(sqliteTool(file, "SELECT fullname FROM tblUsers WHERE username = 'off'").output.toStdString(),
              "Operatrice");
}

// A patient list longer than it reads in one step holds no read of the file between two events: the log
// holds nothing after each save of a patient while the list stays open.
TEST_F(Running, TheLogIsEmptyAfterEachSaveOfAPatientWithALongListOpen) {
    ASSERT_NO_FATAL_FAILURE(addPatients(1000 - kOwnPatients));
    ASSERT_EQ(sqliteTool(file, "UPDATE tblPatients SET birthdate = '1990-02-01'").exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    QCoreApplication::processEvents();
    auto* list = visibleWindow("frmMDI")->findChild<QTableView*>("TDBGrid1");
    ASSERT_NE(list, nullptr);
    // Longer than a step of its rows: the steps are read one at a time, wherever it is scrolled.
    ASSERT_EQ(list->model()->rowCount(), 1000);
    QSqlQuery last = db::select(gConn, "SELECT max(patient_id) FROM tblPatients");
    ASSERT_TRUE(last.next());
    const int id = last.value(0).toInt();
    last = QSqlQuery();
    for (const char* town : {"Roma", "Milano"}) {
        SCOPED_TRACE(town);
        // The window goes when it closes.
        auto* patient = new frmPatient();
        patient->setMode(6);
        patient->setIDScheda(id);
        patient->show();
        QCoreApplication::processEvents();
        patient->cmdAzione[1]->click();
        patient->txtTown->clear();
        QTest::keyClicks(patient->txtTown, town);
        patient->cmdAzione[2]->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(box->shown().empty()) << box->shown().back().prompt.toStdString();
        EXPECT_TRUE(logEmptied());
        patient->close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(sqliteTool(file, QStringLiteral("SELECT town FROM tblPatients WHERE patient_id = %1").arg(id))
                  .output.toStdString(),
              "Milano");
}

namespace {

int busyCalls = 0;

int countBusy(void*, int) {
    ++busyCalls;
    return 0;
}

}  // namespace

// Another workstation reading the file does not hold the save up: the save is not made to wait for the
// read, and what the read keeps in the log is folded in at the next save once it has ended.
TEST_F(Running, AnotherProgramsReadDoesNotMakeTheSaveWait) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(anotherProgramReads());
    busyCalls = 0;
    sqlite3_busy_handler(handleOf(gConn), countBusy, nullptr);
    ASSERT_TRUE(saveTheOperator("Operatore")) << box->shown().back().prompt.toStdString();
    EXPECT_EQ(busyCalls, 0) << "the save waited for the other program's read";
    EXPECT_GT(logSize(), 0) << "the read keeps what the save wrote in the log";

    ASSERT_NO_FATAL_FAILURE(anotherProgramEndsItsRead());
    EXPECT_TRUE(logEmptied()) << "the fold the read held up is not done once the read has ended";
    ASSERT_TRUE(saveTheOperator("Operatrice")) << box->shown().back().prompt.toStdString();
    EXPECT_EQ(logSize(), 0);
    EXPECT_EQ(sqliteTool(file, "SELECT fullname FROM tblUsers WHERE username = 'off'").output.toStdString(),
              "Operatrice");
}

namespace {

// How the backup comes back over the clinic file.
enum class Way {
    Renamed,
    // Same device and inode: the engine sees no move.
    CopiedInPlace,
    WrittenInPlace,
    // Another program's use of the engine's backup.
    RestoredThroughTheEngine,
};

// What comes back: an older version's file, whose schema the program's upgrade has not reached, or a copy
// of the program's own file taken while it ran, whose schema is the program's.
enum class Backup { OlderVersion, CopyOfTheSameVersion };

// Put in the clinic file's place by another program, in that way.
void comeBack(Way way, const QString& backup, const QString& file) {
    switch (way) {
        case Way::Renamed:
            putInPlace(backup, file);
            break;
        case Way::CopiedInPlace:
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {backup, file}), 0);
            break;
        case Way::WrittenInPlace:
            ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {"-c", "cat \"$0\" > \"$1\"", backup, file}),
                      0);
            break;
        case Way::RestoredThroughTheEngine: {
            // Waiting for the program's write lock as a tool set to wait does.
            QProcess restore;
            restore.start(QStandardPaths::findExecutable("sqlite3"),
                          {"-cmd", ".timeout 10000", file, QStringLiteral(".restore '%1'").arg(backup)});
            ASSERT_TRUE(restore.waitForFinished(60000));
            ASSERT_EQ(restore.exitCode(), 0) << restore.readAllStandardError().toStdString();
            break;
        }
    }
}

enum class Moment {
    AtTheSignInWindow,
    AfterASave,
    // Another program holds a read from before the program's saves, so their log is not folded.
    WhileAnotherProgramReads,
    // After a save, while the report window lays out the patient list.
    DuringAReportsLayout,
};

struct ComingBackCase {
    const char* name;
    Way way;
    Moment moment;
    // The user tries a save afterwards, which is refused.
    bool savesAgain;
    Backup backup = Backup::OlderVersion;
};

class ComingBack : public Running, public ::testing::WithParamInterface<ComingBackCase> {};

}  // namespace

// Whichever way the backup comes back and whenever: told once, nothing more written into it, and after the
// program's end (and the other program's) the file holds exactly the backup.
TEST_P(ComingBack, TheFileHoldsTheBackupAndTheUserIsToldOnce) {
    const ComingBackCase c = GetParam();
    QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    if (c.backup == Backup::CopyOfTheSameVersion) {
        // The program's own version of the file, as a copy taken while it ran.
        ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
        ASSERT_NO_FATAL_FAILURE(signIn());
        ASSERT_NO_FATAL_FAILURE(quit());
        backup = folder.file("copy.db");
        ASSERT_TRUE(QFile::copy(file, backup));
        ASSERT_EQ(sqliteTool(file, patientsSql(10, "Dopo la copia")).exitCode, 0);
    }
    ASSERT_EQ(sqliteTool(backup, "PRAGMA integrity_check").output.toStdString(), "ok");
    const std::string expected = dumpOf(backup);

    if (c.moment == Moment::DuringAReportsLayout) {
        ASSERT_NO_FATAL_FAILURE(addPatients(kManyPatients));
    }
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    if (c.moment == Moment::AtTheSignInWindow) {
        ASSERT_NO_FATAL_FAILURE(comeBack(c.way, backup, file));
    }
    ASSERT_NO_FATAL_FAILURE(signIn());
    if (c.moment == Moment::WhileAnotherProgramReads) {
        ASSERT_NO_FATAL_FAILURE(anotherProgramReads());
        for (const char* fullname : {"Uno", "Due", "Tre", "Quattro", "Cinque"}) {
            ASSERT_TRUE(saveTheOperator(fullname)) << box->shown().back().prompt.toStdString();
        }
        ASSERT_GT(logSize(), 0) << "the read holds the saves in the log";
    }
    if (c.moment == Moment::AfterASave || c.moment == Moment::DuringAReportsLayout) {
        ASSERT_TRUE(saveTheOperator("Operatore")) << box->shown().back().prompt.toStdString();
    }
    if (c.moment == Moment::DuringAReportsLayout) {
        auto* report = FormRegistry::form<frmPrint>();
        report->setPrintType(1);
        report->setIDScheda(0);
        report->Load();
        ASSERT_TRUE(report->vsr.isBusy()) << "the layout has ended already";
        ASSERT_NO_FATAL_FAILURE(comeBack(c.way, backup, file));
        report->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else if (c.moment != Moment::AtTheSignInWindow) {
        ASSERT_NO_FATAL_FAILURE(comeBack(c.way, backup, file));
    }
    if (c.savesAgain) {
        EXPECT_FALSE(saveTheOperator("Dopo"));
        EXPECT_EQ(toldReplaced(), 1);
    }
    ASSERT_NO_FATAL_FAILURE(quit());
    if (reader) {
        ASSERT_NO_FATAL_FAILURE(anotherProgramEndsItsRead());
    }
    EXPECT_EQ(toldReplaced(), 1);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_TRUE(dumpOf(file) == expected) << "the file at the name is not what was put there";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComingBack,
    ::testing::Values(
        ComingBackCase{"CopiedAtTheSignInWindow", Way::CopiedInPlace, Moment::AtTheSignInWindow, true},
        ComingBackCase{"CopiedAfterASave", Way::CopiedInPlace, Moment::AfterASave, false},
        ComingBackCase{"CopiedAfterASaveThenASave", Way::CopiedInPlace, Moment::AfterASave, true},
        ComingBackCase{"CopiedWhileAnotherProgramReads", Way::CopiedInPlace, Moment::WhileAnotherProgramReads,
                       false},
        ComingBackCase{"WrittenAfterASaveThenASave", Way::WrittenInPlace, Moment::AfterASave, true},
        ComingBackCase{"WrittenWhileAnotherProgramReadsThenASave", Way::WrittenInPlace,
                       Moment::WhileAnotherProgramReads, true},
        ComingBackCase{"CopiedDuringAReportsLayoutThenASave", Way::CopiedInPlace,
                       Moment::DuringAReportsLayout, true},
        ComingBackCase{"RestoredDuringAReportsLayoutThenASave", Way::RestoredThroughTheEngine,
                       Moment::DuringAReportsLayout, true},
        ComingBackCase{"RestoredAtTheSignInWindow", Way::RestoredThroughTheEngine, Moment::AtTheSignInWindow,
                       true},
        ComingBackCase{"RestoredAfterASave", Way::RestoredThroughTheEngine, Moment::AfterASave, false},
        ComingBackCase{"RestoredAfterASaveThenASave", Way::RestoredThroughTheEngine, Moment::AfterASave,
                       true},
        ComingBackCase{"CopiedFromACopyThenASave", Way::CopiedInPlace, Moment::AfterASave, true,
                       Backup::CopyOfTheSameVersion},
        ComingBackCase{"CopiedFromACopyWhileAnotherProgramReadsThenASave", Way::CopiedInPlace,
                       Moment::WhileAnotherProgramReads, true, Backup::CopyOfTheSameVersion},
        ComingBackCase{"WrittenFromACopyAtTheSignInWindow", Way::WrittenInPlace, Moment::AtTheSignInWindow,
                       true, Backup::CopyOfTheSameVersion},
        ComingBackCase{"RenamedFromACopyThenASave", Way::Renamed, Moment::AfterASave, true,
                       Backup::CopyOfTheSameVersion},
        ComingBackCase{"RenamedFromACopyWhileAnotherProgramReadsThenASave", Way::Renamed,
                       Moment::WhileAnotherProgramReads, true, Backup::CopyOfTheSameVersion},
        ComingBackCase{"RestoredWhileAnotherProgramReadsThenASave", Way::RestoredThroughTheEngine,
                       Moment::WhileAnotherProgramReads, true},
        ComingBackCase{"RenamedWhileAnotherProgramReads", Way::Renamed, Moment::WhileAnotherProgramReads,
                       false},
        ComingBackCase{"RenamedWhileAnotherProgramReadsThenASave", Way::Renamed,
                       Moment::WhileAnotherProgramReads, true}),
    [](const ::testing::TestParamInfo<ComingBackCase>& info) { return std::string(info.param.name); });

// What database tools and maintenance scripts do to a live file, each one commit of another program
// through the engine: nothing was replaced, and the program goes on saving.
struct OtherProgramsCommit {
    const char* name;
    const char* statements;
};

class AnotherProgramsCommit : public Running, public ::testing::WithParamInterface<OtherProgramsCommit> {};

TEST_P(AnotherProgramsCommit, IsNotTakenForAReplacedFile) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(saveTheOperator("Prima")) << box->shown().back().prompt.toStdString();
    const SqliteToolRun other = sqliteTool(file, QString::fromLatin1(GetParam().statements));
    ASSERT_EQ(other.exitCode, 0) << other.output.toStdString();
    EXPECT_TRUE(saveTheOperator("Dopo")) << box->shown().back().prompt.toStdString();
    EXPECT_TRUE(saveTheOperator("Ancora dopo")) << box->shown().back().prompt.toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 0);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_EQ(sqliteTool(file, "SELECT fullname FROM tblUsers WHERE username = 'off'").output.toStdString(),
              "Ancora dopo");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, AnotherProgramsCommit,
    ::testing::Values(OtherProgramsCommit{"Vacuum", "VACUUM"}, OtherProgramsCommit{"FirstAnalyze", "ANALYZE"},
                      OtherProgramsCommit{"LaterAnalyze",
                                          "ANALYZE; UPDATE tblPatients SET town = 'X'; ANALYZE"},
                      OtherProgramsCommit{"CreateIndex", "CREATE INDEX idxTown ON tblPatients (town)"},
                      OtherProgramsCommit{"DropIndex",
                                          "CREATE INDEX idxTown ON tblPatients (town); "
                                          "DROP INDEX idxTown"},
                      OtherProgramsCommit{"CheckpointTruncate", "PRAGMA wal_checkpoint(TRUNCATE)"},
                      OtherProgramsCommit{"VacuumAndCheckpoint", "VACUUM; PRAGMA wal_checkpoint(TRUNCATE)"}),
    [](const ::testing::TestParamInfo<OtherProgramsCommit>& info) { return std::string(info.param.name); });

// A backup of the program's own version restored through the engine is another program's commit too: the
// program goes on saving into the restored content, reads its patients afresh, and after its end the file
// itself holds that content with the saves made since.
TEST_F(Running, ASameVersionBackupRestoredThroughTheEngineIsSavedInto) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(quit());
    const QString backup = folder.file("copy.db");
    ASSERT_TRUE(QFile::copy(file, backup));
    ASSERT_EQ(
        sqliteTool(backup, "UPDATE tblPatients SET surname = 'Restaurato' WHERE patient_id <= 5").exitCode,
        0);
    ASSERT_EQ(sqliteTool(file, patientsSql(10, "Dopo la copia")).exitCode, 0);

    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(saveTheOperator("Prima")) << box->shown().back().prompt.toStdString();
    QWidget* mdi = visibleWindow("frmMDI");
    ASSERT_TRUE(mdi);
    auto* list = mdi->findChild<frmMain*>("frmMain");
    ASSERT_TRUE(list) << "no patient list";
    // The patients the list finds for a keyword typed into its search box.
    const auto listed = [&](const char* keyword) {
        list->txtKeyword->clear();
        QTest::keyClicks(list->txtKeyword, QString::fromLatin1(keyword));
        QTest::qWait(400);
        return list->TDBGrid1->model()->rowCount();
    };
    ASSERT_EQ(listed("Dopo la copia"), 10);
    ASSERT_NO_FATAL_FAILURE(comeBack(Way::RestoredThroughTheEngine, backup, file));
    EXPECT_TRUE(saveTheOperator("Dopo")) << box->shown().back().prompt.toStdString();
    EXPECT_EQ(listed("Restaurato"), 5) << "the list shows the names from before the restore";
    EXPECT_EQ(listed("Dopo la copia"), 0) << "the list shows the names from before the restore";
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 0);
    EXPECT_FALSE(QFileInfo::exists(file + "-wal")) << "the restored content is only in the log";
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_EQ(sqliteTool(file, "SELECT fullname FROM tblUsers WHERE username = 'off'").output.toStdString(),
              "Dopo");
    EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM tblPatients WHERE surname = 'Dopo la copia'")
                  .output.toStdString(),
              "0");
}

// Other programs commit and fold the file all the while the program saves: each save reaches the file
// and nothing is taken for a file put in its place.
TEST_F(Running, OtherProgramsCommitsAndFoldsAreNotTakenForAReplacedFile) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    std::vector<std::unique_ptr<QProcess>> others;
    for (const char* town : {"Roma", "Milano"}) {
        auto other = std::make_unique<QProcess>();
        other->start(
            "sh",
            {"-c",
             QStringLiteral(
                 "i=0; while [ $i -lt 150 ]; do \"$0\" -cmd '.timeout 10000' \"$1\" \"UPDATE tblPatients SET "
                 "town = '%1' || $i WHERE patient_id <= 20; PRAGMA "
                 "wal_checkpoint(TRUNCATE);\" >/dev/null || exit 1; i=$((i+1)); done")
                 .arg(town),
             tool, file});
        ASSERT_TRUE(other->waitForStarted());
        others.push_back(std::move(other));
    }
    int saves = 0;
    while (std::any_of(others.begin(), others.end(),
                       [](const auto& p) { return p->state() != QProcess::NotRunning; })) {
        ASSERT_TRUE(saveTheOperator(QStringLiteral("Operatore %1").arg(++saves)))
            << box->shown().back().prompt.toStdString();
        others.front()->waitForFinished(0);
        others.back()->waitForFinished(0);
    }
    for (const auto& other : others) {
        EXPECT_EQ(other->exitCode(), 0);
    }
    ASSERT_GT(saves, 10) << "the other programs ended before the saves could meet them";
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 0);
    EXPECT_TRUE(box->shown().empty()) << box->shown().front().prompt.toStdString();
    EXPECT_EQ(sqliteTool(file, "SELECT fullname FROM tblUsers WHERE username = 'off'").output.toStdString(),
              QStringLiteral("Operatore %1").arg(saves).toStdString());
}

namespace {

// The child's side of the program in a process of its own: the real start on the folder, signed in, the
// first patient open for editing; a start that fails writes the boxes it showed and ends. Each line on
// standard input "save <town>" saves that town typed over and answers "saved", or "refused, told <n>": n
// boxes so far told that the file was replaced; "loop" saves again and again, a few ms apart, answering
// "saved <n>" or "refused <n>", until the line "replaced" comes, which it echoes, then makes kLoopSavesAfter
// saves more; "quit" (or the loop's end) ends the program through File > Esci, then answers "told <n> of
// <m>", of all m boxes shown.
constexpr int kLoopSavesAfter = 8;

bool startedAndSignedIn(const QString& folder) {
    return Main(folder, "veltrix", "") && signInFromTheSplash();
}

// Whether a line has come on standard input, waiting no longer than ms.
bool lineWaiting(int ms) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, ms) > 0;
}

// The next line on standard input, read unbuffered so that lineWaiting sees what is left; false at its end.
bool readLine(std::string& line) {
    line.clear();
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') {
            return true;
        }
        line += c;
    }
    return false;
}

int savingProgram(const QStringList& arguments) {
    const QString folder = arguments.value(0);
    RegisterWindows();
    int result = 0;
    {
        ScopedRecordingMsgBox box;
        QPointer<frmPatient> patient;
        if (startedAndSignedIn(folder)) {
            patient = new frmPatient();
            patient->setMode(6);
            patient->setIDScheda(1);
            patient->show();
            QCoreApplication::processEvents();
        }
        if (!patient) {
            for (const auto& shown : box->shown()) {
                std::fprintf(stderr, "box: %s\n", qPrintable(shown.prompt));
            }
            std::fprintf(stderr, "not signed in\n");
            result = 3;
        } else {
            const QString told =
                GetLabel(kLabelReplaced).arg(QDir::toNativeSeparators(QDir(folder).filePath("VELTRIX.db")));
            const auto toldSoFar = [&] {
                int count = 0;
                for (const auto& shown : box->shown()) {
                    count += shown.prompt.contains(told) ? 1 : 0;
                }
                return count;
            };
            std::printf("ready\n");
            std::fflush(stdout);
            const auto save = [&](const QString& town) {
                const size_t before = box->shown().size();
                if (!patient->isEditing()) {
                    patient->cmdAzione[1]->click();
                }
                patient->txtTown->clear();
                QTest::keyClicks(patient->txtTown, town);
                patient->cmdAzione[2]->click();
                for (size_t i = before; i < box->shown().size(); ++i) {
                    std::fprintf(stderr, "box: %s\n", qPrintable(box->shown()[i].prompt));
                }
                return box->shown().size() == before && !patient->isEditing();
            };
            std::string line;
            while (readLine(line) && line != "quit") {
                if (line.rfind("save ", 0) == 0) {
                    if (save(QString::fromStdString(line.substr(5)))) {
                        std::printf("saved\n");
                    } else {
                        std::printf("refused, told %d\n", toldSoFar());
                    }
                    std::fflush(stdout);
                    continue;
                }
                if (line != "loop") {
                    continue;
                }
                int after = -1;
                for (int n = 1; after < kLoopSavesAfter && n < 5000; ++n) {
                    std::printf("%s %d\n", save(QStringLiteral("Roma %1").arg(n)) ? "saved" : "refused", n);
                    std::fflush(stdout);
                    after += after >= 0 ? 1 : 0;
                    if (after < 0 && lineWaiting(3) && readLine(line) && line == "replaced") {
                        std::printf("replaced\n");
                        std::fflush(stdout);
                        after = 0;
                    }
                }
                break;
            }
            patient->close();
            QCoreApplication::processEvents();
            if (QWidget* mdi = visibleWindow("frmMDI")) {
                mdi->findChild<QAction*>("mnuEsci")->trigger();
            }
            std::printf("told %d of %d\n", toldSoFar(), int(box->shown().size()));
        }
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::fflush(stdout);
    return result;
}
const bool savingProgramRegistered = child::registerRole("saving-program", savingProgram);

// The program in a process of its own, as the parent sees it.
class InAProcessOfItsOwn : public Running {
protected:
    void startTheProgram() {
        // The patient window saves a patient with a birth date only.
        ASSERT_EQ(
            sqliteTool(file, "UPDATE tblPatients SET birthdate = '1990-02-01' WHERE patient_id = 1").exitCode,
            0);
        program = child::start("saving-program", {folder.path()});
        ASSERT_TRUE(child::waitForLine(*program, "ready", 120000)) << child::outputOf(*program);
    }
    // The program's answer to the line.
    QByteArray tell(const QByteArray& line) {
        program->write(line + "\n");
        return child::nextLine(*program, 60000);
    }
    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished();
        }
        Running::TearDown();
    }

    // What lies beside the clinic file: no log that holds a frame, the engine's own log of a restore
    // aside, whose frames are the backup's.
    void expectNoLogOfTheOldFile(Way way) const {
        constexpr qint64 kLogHeaderBytes = 32;
        if (way != Way::RestoredThroughTheEngine) {
            EXPECT_LE(logSize(), kLogHeaderBytes) << "a log of the old file lies beside the one put there";
        }
    }

    std::unique_ptr<QProcess> program;
};

enum class Killed { BeforeItsNextSave, AfterItsNextSave };

struct KilledCase {
    const char* name;
    Way way;
    Moment moment;
    Killed killed;
};

class KilledAfterAReplacement : public InAProcessOfItsOwn,
                                public ::testing::WithParamInterface<KilledCase> {};

}  // namespace

// The backup comes back over the file of a program that is then killed, before or after it tries to save:
// once every other program has ended, the stock tool finds exactly the backup, sound, and no log of the old
// file beside it.
TEST_P(KilledAfterAReplacement, TheFileHoldsTheBackupAndNoLogOfTheOldOne) {
    const KilledCase c = GetParam();
    const QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    ASSERT_EQ(sqliteTool(backup, "PRAGMA integrity_check").output.toStdString(), "ok");
    const std::string expected = dumpOf(backup);

    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    if (c.moment == Moment::WhileAnotherProgramReads) {
        ASSERT_NO_FATAL_FAILURE(anotherProgramReads());
    }
    for (const char* town : {"Roma", "Milano"}) {
        ASSERT_EQ(tell(QByteArray("save ") + town), "saved") << child::outputOf(*program);
    }
    if (c.moment == Moment::WhileAnotherProgramReads) {
        ASSERT_GT(logSize(), 0) << "the read holds the saves in the log";
    }
    ASSERT_NO_FATAL_FAILURE(comeBack(c.way, backup, file));
    if (c.killed == Killed::AfterItsNextSave) {
        EXPECT_EQ(tell("save Dopo"), "refused, told 1") << child::outputOf(*program);
    }
    program->kill();
    ASSERT_TRUE(program->waitForFinished());
    EXPECT_EQ(program->exitStatus(), QProcess::CrashExit);
    if (reader) {
        ASSERT_NO_FATAL_FAILURE(anotherProgramEndsItsRead());
    }
    expectNoLogOfTheOldFile(c.way);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_TRUE(dumpOf(file) == expected) << "the file at the name is not what was put there";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KilledAfterAReplacement,
    ::testing::Values(
        KilledCase{"CopiedBeforeItsNextSave", Way::CopiedInPlace, Moment::AfterASave,
                   Killed::BeforeItsNextSave},
        KilledCase{"CopiedAfterItsNextSave", Way::CopiedInPlace, Moment::AfterASave,
                   Killed::AfterItsNextSave},
        KilledCase{"WrittenAfterItsNextSave", Way::WrittenInPlace, Moment::AfterASave,
                   Killed::AfterItsNextSave},
        KilledCase{"CopiedWhileAnotherProgramReadsAfterItsNextSave", Way::CopiedInPlace,
                   Moment::WhileAnotherProgramReads, Killed::AfterItsNextSave},
        KilledCase{"RenamedBeforeItsNextSave", Way::Renamed, Moment::AfterASave, Killed::BeforeItsNextSave},
        KilledCase{"RenamedWhileAnotherProgramReadsAfterItsNextSave", Way::Renamed,
                   Moment::WhileAnotherProgramReads, Killed::AfterItsNextSave},
        KilledCase{"RestoredAfterItsNextSave", Way::RestoredThroughTheEngine, Moment::AfterASave,
                   Killed::AfterItsNextSave},
        KilledCase{"RestoredWhileAnotherProgramReadsAfterItsNextSave", Way::RestoredThroughTheEngine,
                   Moment::WhileAnotherProgramReads, Killed::AfterItsNextSave}),
    [](const ::testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });

namespace {

struct LoopCase {
    const char* name;
    Way way;
};

class ReplacedDuringASaveLoop : public InAProcessOfItsOwn, public ::testing::WithParamInterface<LoopCase> {};

}  // namespace

// The backup comes back while the program saves a patient every few ms: no save begun after it is taken
// as saved, the user is told once, and the file holds exactly the backup after the program's end.
TEST_P(ReplacedDuringASaveLoop, NoSaveAfterItIsTakenAndTheFileHoldsTheBackup) {
    const LoopCase c = GetParam();
    const QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    const std::string expected = dumpOf(backup);

    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    program->write("loop\n");
    for (int n = 1; n <= 5; ++n) {
        ASSERT_EQ(child::nextLine(*program), QByteArray("saved ") + QByteArray::number(n))
            << child::outputOf(*program);
    }
    ASSERT_NO_FATAL_FAILURE(comeBack(c.way, backup, file));
    program->write("replaced\n");
    QByteArray line;
    int savedBefore = 0;
    while (!(line = child::nextLine(*program, 60000)).isEmpty() && line != "replaced") {
        savedBefore += line.startsWith("saved ") ? 1 : 0;
    }
    ASSERT_EQ(line, "replaced") << child::outputOf(*program);
    for (int n = 0; n < kLoopSavesAfter; ++n) {
        line = child::nextLine(*program, 60000);
        EXPECT_TRUE(line.startsWith("refused ")) << line.toStdString();
    }
    line = child::nextLine(*program, 60000);
    ASSERT_TRUE(line.startsWith("told ")) << line.toStdString() << child::outputOf(*program);
    EXPECT_EQ(line.split(' ').value(1), "1") << line.toStdString();
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitCode(), 0) << child::outputOf(*program);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_TRUE(dumpOf(file) == expected) << "the file at the name is not what was put there; saves "
                                          << savedBefore << " taken during the replacement";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedDuringASaveLoop,
                         ::testing::Values(LoopCase{"Copied", Way::CopiedInPlace},
                                           LoopCase{"Renamed", Way::Renamed},
                                           LoopCase{"Restored", Way::RestoredThroughTheEngine}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             return std::string(info.param.name);
                         });
namespace {

class AnotherWorkstationOnABackupPutInPlace : public Running, public ::testing::WithParamInterface<Way> {};

}  // namespace

// Another workstation opens a backup put in place while the program has the file open, renamed over it or
// written into it: it joins the log and index at the names, which the program's end must leave to it, so
// that what it commits afterwards reaches the file and every other workstation.
TEST_P(AnotherWorkstationOnABackupPutInPlace, KeepsItsCommitsAfterTheProgramsEnd) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(saveTheOperator("Operatore")) << box->shown().back().prompt.toStdString();
    ASSERT_TRUE(logEmptied());
    // A backup of the file as it is now: the other workstation reads it soundly through the index of the
    // file it replaces.
    const QString backup = folder.file("backup.db");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {file, backup}), 0);
    ASSERT_NO_FATAL_FAILURE(comeBack(GetParam(), backup, file));

    reader = std::make_unique<QProcess>();
    reader->start(QStandardPaths::findExecutable("sqlite3"), {file});
    ASSERT_TRUE(reader->waitForStarted());
    reader->write(".timeout 10000\nSELECT count(*) FROM tblPatients;\n");
    ASSERT_TRUE(reader->waitForReadyRead(30000));
    ASSERT_EQ(reader->readAllStandardOutput().trimmed().toInt(), kOwnPatients);

    ASSERT_NO_FATAL_FAILURE(quit());
    reader->write(
        "INSERT INTO tblPatients (surname, firstname) VALUES ('Altra postazione', 'Uno'); SELECT "
        "changes();\n");
    ASSERT_TRUE(reader->waitForReadyRead(30000));
    ASSERT_EQ(reader->readAllStandardOutput().trimmed().toStdString(), "1") << child::outputOf(*reader);
    // A third workstation sees that commit, and commits beside it.
    const QString count =
        QStringLiteral("SELECT count(*) FROM tblPatients WHERE surname IN ('Altra postazione', 'Terza')");
    EXPECT_EQ(
        sqliteTool(file, "INSERT INTO tblPatients (surname, firstname) VALUES ('Terza', 'Due'); " + count)
            .output.toStdString(),
        "2");

    reader->closeWriteChannel();
    ASSERT_TRUE(reader->waitForFinished(30000));
    EXPECT_EQ(reader->exitCode(), 0) << reader->readAllStandardError().toStdString();
    reader.reset();
    EXPECT_EQ(sqliteTool(file, count).output.toStdString(), "2");
    EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM tblPatients").output.toInt(), kOwnPatients + 2);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
}

INSTANTIATE_TEST_SUITE_P(Ways, AnotherWorkstationOnABackupPutInPlace,
                         ::testing::Values(Way::Renamed, Way::WrittenInPlace, Way::CopiedInPlace),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return std::string(info.param == Way::Renamed          ? "Renamed"
                                                : info.param == Way::WrittenInPlace ? "Cat"
                                                                                    : "Cp");
                         });

// However many connections the program has to the clinic file (the main one, the patient search's, the
// lists'), a file renamed over it is told once: at the save it refuses, and not again as each one closes.
TEST_F(Running, TheUserIsToldOnceThoughSeveralConnectionsHadTheFileOpen) {
    const QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(saveTheOperator("Operatore")) << box->shown().back().prompt.toStdString();
    int connections = 0;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase c = QSqlDatabase::database(name, false);
        connections += c.isOpen() && QFileInfo(c.databaseName()) == QFileInfo(file) ? 1 : 0;
    }
    ASSERT_GE(connections, 3);
    box->clear();

    ASSERT_NO_FATAL_FAILURE(putInPlace(backup, file));
    EXPECT_FALSE(saveTheOperator("Dopo"));
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_EQ(box->shown().size(), 1U) << "then: " << box->shown().back().prompt.toStdString();
    EXPECT_TRUE(box->shown().front().prompt.contains(replacedText)) << box->prompts().front();
}

namespace {

// This process's engine held right after its K-th write into one file (the clinic file or its log), where
// the moment's action runs: through the engine's own table of system calls, which the tests may replace.
class OwnWriteMoment {
public:
    OwnWriteMoment(const QString& file, int k, std::function<void()> action) {
        target_ = QFile::encodeName(file).toStdString();
        remaining_ = k;
        action_ = std::move(action);
        vfs_ = sqlite3_vfs_find("unix");
        pwrite64_ = reinterpret_cast<PositionedWrite>(vfs_->xGetSystemCall(vfs_, "pwrite64"));
        pwrite_ = reinterpret_cast<PositionedWrite>(vfs_->xGetSystemCall(vfs_, "pwrite"));
        write_ = reinterpret_cast<Write>(vfs_->xGetSystemCall(vfs_, "write"));
        vfs_->xSetSystemCall(vfs_, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(+heldPwrite64));
        vfs_->xSetSystemCall(vfs_, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(+heldPwrite));
        vfs_->xSetSystemCall(vfs_, "write", reinterpret_cast<sqlite3_syscall_ptr>(+heldWrite));
    }
    ~OwnWriteMoment() {
        for (const char* name : {"pwrite64", "pwrite", "write"}) {
            vfs_->xSetSystemCall(vfs_, name, nullptr);
        }
        action_ = {};
    }
    OwnWriteMoment(const OwnWriteMoment&) = delete;
    OwnWriteMoment& operator=(const OwnWriteMoment&) = delete;

    static bool happened() { return remaining_ == 0 && !action_; }

private:
    using PositionedWrite = ssize_t (*)(int, const void*, size_t, off_t);
    using Write = ssize_t (*)(int, const void*, size_t);

    static void after(int fd) {
        char path[4096];
        const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path,
                                     sizeof path - 1);
        if (n <= 0 || remaining_ <= 0 || std::string(path, size_t(n)) != target_ || --remaining_ > 0) {
            return;
        }
        const std::function<void()> action = std::move(action_);
        action_ = {};
        action();
    }
    static ssize_t heldPwrite64(int fd, const void* data, size_t size, off_t offset) {
        const ssize_t done = pwrite64_(fd, data, size, offset);
        after(fd);
        return done;
    }
    static ssize_t heldPwrite(int fd, const void* data, size_t size, off_t offset) {
        const ssize_t done = pwrite_(fd, data, size, offset);
        after(fd);
        return done;
    }
    static ssize_t heldWrite(int fd, const void* data, size_t size) {
        const ssize_t done = write_(fd, data, size);
        after(fd);
        return done;
    }

    sqlite3_vfs* vfs_ = nullptr;
    static inline std::string target_;
    static inline int remaining_ = 0;
    static inline std::function<void()> action_;
    static inline PositionedWrite pwrite64_ = nullptr;
    static inline PositionedWrite pwrite_ = nullptr;
    static inline Write write_ = nullptr;
};

enum class CopyWay { Cp, Cat, PagesInRandomOrder };

// Another program writes the backup over the file in place, each way a tool does it.
void copyInPlace(CopyWay way, const QString& backup, const QString& file) {
    switch (way) {
        case CopyWay::Cp:
            comeBack(Way::CopiedInPlace, backup, file);
            break;
        case CopyWay::Cat:
            comeBack(Way::WrittenInPlace, backup, file);
            break;
        case CopyWay::PagesInRandomOrder:
            ASSERT_EQ(
                QProcess::execute(QStringLiteral("python3"), {"-c",
                                                              "import os, random, sys\n"
                                                              "data = open(sys.argv[1], 'rb').read()\n"
                                                              "pages = list(range(0, len(data), 4096))\n"
                                                              "random.shuffle(pages)\n"
                                                              "fd = os.open(sys.argv[2], os.O_WRONLY)\n"
                                                              "for at in pages:\n"
                                                              "    os.pwrite(fd, data[at:at + 4096], at)\n"
                                                              "os.ftruncate(fd, len(data))\n"
                                                              "os.close(fd)\n",
                                                              backup, file}),
                0);
            break;
    }
}

struct CopyInsideASaveCase {
    const char* name;
    CopyWay way;
    // Into the log (the commit) or into the file (the fold).
    bool intoTheLog;
    int k;
};

class CopiedInsideASave : public Running, public ::testing::WithParamInterface<CopyInsideASaveCase> {};

}  // namespace

// A backup copied in place while the program's own save commits or folds: that save and every later one is
// refused, the user is told once, and after the program's end the file is exactly the backup.
TEST_P(CopiedInsideASave, NoSaveIsDoneAfterTheCopyAndTheFileIsTheBackup) {
    const CopyInsideASaveCase c = GetParam();
    const QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    const std::string expected = dumpOf(backup);
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(saveTheOperator("Prima")) << box->shown().back().prompt.toStdString();
    // Another program's commit, which the save's fold folds too: a fold of many pages.
    ASSERT_EQ(sqliteTool(file, "UPDATE tblPatients SET town = 'Altrove'").exitCode, 0);
    {
        const OwnWriteMoment moment(c.intoTheLog ? file + "-wal" : file, c.k,
                                    [&] { copyInPlace(c.way, backup, file); });
        EXPECT_FALSE(saveTheOperator("Durante"));
        ASSERT_TRUE(OwnWriteMoment::happened()) << "the save wrote less than that";
    }
    EXPECT_FALSE(saveTheOperator("Dopo"));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 1);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_TRUE(dumpOf(file) == expected) << "the file at the name is not what was put there";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CopiedInsideASave,
    ::testing::Values(CopyInsideASaveCase{"CpAtTheCommitsFirstWrite", CopyWay::Cp, true, 1},
                      CopyInsideASaveCase{"CpAtTheCommitsLastWrite", CopyWay::Cp, true, 2},
                      CopyInsideASaveCase{"CpAtTheFoldsFirstWrite", CopyWay::Cp, false, 1},
                      CopyInsideASaveCase{"CpAtTheFoldsSecondWrite", CopyWay::Cp, false, 2},
                      CopyInsideASaveCase{"CatInsideTheCommit", CopyWay::Cat, true, 2},
                      CopyInsideASaveCase{"CatAtTheFoldsFirstWrite", CopyWay::Cat, false, 1},
                      CopyInsideASaveCase{"PagesInsideTheCommit", CopyWay::PagesInRandomOrder, true, 2},
                      CopyInsideASaveCase{"PagesAtTheFoldsFirstWrite", CopyWay::PagesInRandomOrder, false, 1},
                      CopyInsideASaveCase{"PagesAtTheFoldsSecondWrite", CopyWay::PagesInRandomOrder, false,
                                          2},
                      CopyInsideASaveCase{"CpAtTheFoldsFifthWrite", CopyWay::Cp, false, 5}),
    [](const ::testing::TestParamInfo<CopyInsideASaveCase>& info) { return std::string(info.param.name); });

namespace {

// The stock tool as another workstation's maintenance: it changes many patients' town and folds its log.
std::unique_ptr<QProcess> toolThatFolds(const QString& file, const QString& town,
                                        const QProcessEnvironment& environment) {
    auto tool = std::make_unique<QProcess>();
    tool->setProcessEnvironment(environment);
    tool->start(QStandardPaths::findExecutable("sqlite3"),
                {"-cmd", ".timeout 10000", file,
                 QStringLiteral("UPDATE tblPatients SET town = '%1' WHERE patient_id <= 150; "
                                "PRAGMA wal_checkpoint;")
                     .arg(town)});
    return tool;
}

}  // namespace

// Another program killed inside its fold, at each of its writes and its sync, while the program saves: the
// engine redoes the fold, so nothing is taken for a replaced file and every commit of either is in the file.
TEST_F(Running, AnotherProgramKilledAtEachWriteOfItsFoldLosesNoCommit) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const HeldProcess held(folder.file("held"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    int k = 1;
    // Each K up to the fold's last write or sync, where the tool ends without being held.
    for (;; ++k) {
        SCOPED_TRACE(k);
        held.addTo(environment, file, k);
        const QString town = QStringLiteral("Citta %1").arg(k);
        std::unique_ptr<QProcess> other = toolThatFolds(file, town, environment);
        // A read of this program's lists still open keeps the other's fold from writing: it tries again.
        for (int attempt = 0; attempt < 10 && !held.held(*other); ++attempt) {
            ASSERT_TRUE(other->state() == QProcess::NotRunning || other->waitForFinished(30000));
            ASSERT_EQ(other->exitCode(), 0) << other->readAllStandardError().toStdString();
            if (held.count() > 0) {
                break;
            }
            QTest::qWait(300);
            other = toolThatFolds(file, town, environment);
        }
        if (other->state() == QProcess::NotRunning) {
            break;
        }
        ASSERT_TRUE(saveTheOperator(QStringLiteral("Durante %1").arg(k)))
            << box->shown().back().prompt.toStdString();
        held.go(1);
        // One write more, or the end when that was the last.
        held.held(*other, 5000);
        other->kill();
        ASSERT_TRUE(other->state() == QProcess::NotRunning || other->waitForFinished(30000));
        ASSERT_TRUE(saveTheOperator(QStringLiteral("Dopo %1").arg(k)))
            << box->shown().back().prompt.toStdString();
        EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM tblPatients WHERE town = '" + town + "'")
                      .output.toStdString(),
                  "150");
    }
    ASSERT_GT(k, 3) << "the fold wrote too little to be held inside";
    const int writes = k - 1;
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 0);
    EXPECT_TRUE(box->shown().empty()) << box->shown().front().prompt.toStdString();
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_EQ(sqliteTool(file, "SELECT fullname FROM tblUsers WHERE username = 'off'").output.toStdString(),
              QStringLiteral("Dopo %1").arg(writes).toStdString());
}

namespace {

// What is at the clinic file's name when a second workstation starts beside a first one that saved.
enum class AtTheName {
    TheSameFile,
    ABackupRenamedOver,
    // The first was killed after the backup came: its log and index of the previous file are left at
    // the names, held by nobody.
    ABackupRenamedOverThenTheFirstKilled,
};

struct SecondStartCase {
    const char* name;
    AtTheName atTheName;
    // Another program holds a read from before the first workstation's save, which stays in the log.
    bool anotherProgramReads;
    // The backup has fewer pages than the file it replaces.
    bool smallerBackup;
};

class SecondStart : public InAProcessOfItsOwn, public ::testing::WithParamInterface<SecondStartCase> {};

QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The label's text in the language of the shipped settings, read from the configuration file.
QString labelOf(const QString& configFile, int id) {
    return sqliteTool(configFile,
                      QStringLiteral("SELECT label_IT FROM tblLabels WHERE label_id = %1").arg(id))
        .output;
}

}  // namespace

// A second workstation starts while the first has saved: where the first still holds the previous file
// and its index at the names, the second is told so, writes nothing and leaves the log and index as they
// were (through that index the engine would take the old file's size and pages for the new one's); else it
// starts and saves. After both end the file is what was put there and then saved into, sound, as long as
// its header says.
TEST_P(SecondStart, IsToldWhileTheFirstHoldsThePreviousFileAndElseSaves) {
    const SecondStartCase c = GetParam();
    const bool renamed = c.atTheName != AtTheName::TheSameFile;
    const bool refused = c.atTheName == AtTheName::ABackupRenamedOver;
    const QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", c.smallerBackup ? 10 : kBackupPatients, "Archivio");
    ASSERT_EQ(
        sqliteTool(backup, "UPDATE tblPatients SET birthdate = '1990-02-01' WHERE patient_id = 1").exitCode,
        0);
    const std::string expected = dumpOf(backup);
    const QString previousFileOpen =
        labelOf(folder.file("VELTRIXCFG.db"), 2341).arg(QDir::toNativeSeparators(file));
    ASSERT_FALSE(previousFileOpen.isEmpty());

    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    if (c.anotherProgramReads) {
        ASSERT_NO_FATAL_FAILURE(anotherProgramReads());
    }
    ASSERT_EQ(tell("save Roma"), "saved") << child::outputOf(*program);
    if (c.anotherProgramReads) {
        ASSERT_GT(logSize(), 0) << "the read holds the save in the log";
    } else {
        ASSERT_EQ(logSize(), 0) << "the first workstation is not idle after its save";
    }
    if (renamed) {
        if (c.smallerBackup) {
            ASSERT_LT(QFileInfo(backup).size(), QFileInfo(file).size());
        }
        ASSERT_NO_FATAL_FAILURE(putInPlace(backup, file));
    }
    if (c.atTheName == AtTheName::ABackupRenamedOverThenTheFirstKilled) {
        program->kill();
        ASSERT_TRUE(program->waitForFinished());
        ASSERT_TRUE(QFileInfo::exists(file + "-shm"));
    }
    const QByteArray log = contentOf(file + "-wal");
    const QByteArray index = contentOf(file + "-shm");

    const std::unique_ptr<QProcess> second = child::start("saving-program", {folder.path()});
    const bool started = child::waitForLine(*second, "ready", 120000);
    if (started) {
        second->write("save Napoli\nquit\n");
    }
    ASSERT_TRUE(second->state() == QProcess::NotRunning || second->waitForFinished(60000));
    const std::string told = child::outputOf(*second);
    EXPECT_EQ(started, !refused) << told;
    EXPECT_EQ(told.find(previousFileOpen.toStdString()) != std::string::npos, refused) << told;
    if (started) {
        EXPECT_NE(told.find("saved\ntold 0 of 0"), std::string::npos) << told;
    }
    if (refused) {
        EXPECT_TRUE(contentOf(file) == contentOf(backup)) << "the second workstation wrote into the file";
        EXPECT_TRUE(contentOf(file + "-wal") == log) << "the second workstation wrote into the log";
        EXPECT_TRUE(contentOf(file + "-shm") == index) << "the second workstation used the index";
    }

    if (program->state() != QProcess::NotRunning) {
        EXPECT_EQ(tell("quit"), renamed ? "told 1 of 1" : "told 0 of 0") << child::outputOf(*program);
        ASSERT_TRUE(program->waitForFinished(60000));
    }
    if (reader) {
        ASSERT_NO_FATAL_FAILURE(anotherProgramEndsItsRead());
    }
    EXPECT_EQ(QFileInfo(file).size(), sizeByItsHeader(file));
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    if (refused) {
        EXPECT_TRUE(dumpOf(file) == expected) << "the file at the name is not what was put there";
    } else {
        EXPECT_EQ(sqliteTool(file, "SELECT town FROM tblPatients WHERE patient_id = 1").output.toStdString(),
                  "Napoli");
        EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM tblPatients").output.toInt(),
                  renamed ? 10 : kOwnPatients);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondStart,
    ::testing::Values(SecondStartCase{"RenamedOverWhileAReadHoldsTheSaveInTheLog",
                                      AtTheName::ABackupRenamedOver, true, false},
                      SecondStartCase{"SmallerBackupRenamedOverWhileTheFirstIsIdle",
                                      AtTheName::ABackupRenamedOver, false, true},
                      SecondStartCase{"TheSameFileWhileAnotherProgramReadsIt", AtTheName::TheSameFile, true,
                                      false},
                      SecondStartCase{"SmallerBackupRenamedOverThenTheFirstKilled",
                                      AtTheName::ABackupRenamedOverThenTheFirstKilled, false, true}),
    [](const ::testing::TestParamInfo<SecondStartCase>& info) { return std::string(info.param.name); });

namespace {

// Where a failing disk damaged the clinic file: page 1's table of the tables, past the file's header, or
// the patients' table's root page.
enum class DamagedPage { TheTableOfTables, ThePatientsTable };

class DamagedBesideAnotherWorkstation : public InAProcessOfItsOwn,
                                        public ::testing::WithParamInterface<DamagedPage> {};

}  // namespace

// The clinic file damaged while another workstation has it open: the start that the engine refuses is told
// that the file is damaged, with the command that checks it, and not that it was put in the place of a file
// still open; it writes nothing into the file.
TEST_P(DamagedBesideAnotherWorkstation, TheStartIsToldTheFileIsDamaged) {
    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    const qint64 pageSize = sqliteTool(file, "PRAGMA page_size").output.toLongLong();
    ASSERT_GT(pageSize, 0);
    const bool tableOfTables = GetParam() == DamagedPage::TheTableOfTables;
    const qint64 page =
        tableOfTables ? 1
                      : sqliteTool(file, "SELECT rootpage FROM sqlite_master WHERE name = 'tblPatients'")
                            .output.toLongLong();
    ASSERT_GT(page, 0);
    {
        constexpr qint64 kHeaderBytes = 100;
        const qint64 from = (page - 1) * pageSize + (tableOfTables ? kHeaderBytes : 0);
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        ASSERT_TRUE(damaged.seek(from));
        ASSERT_EQ(damaged.write(QByteArray(int(page * pageSize - from), '\0')), page * pageSize - from);
    }
    const QByteArray before = contentOf(file);
    const QString shown = QDir::toNativeSeparators(file);
    const QString damagedText =
        labelOf(folder.file("VELTRIXCFG.db"), 2130).arg(shown, db::checkCommand(shown)) +
        "\n\ndatabase disk image is malformed";

    EXPECT_FALSE(Main(folder.path(), "veltrix", ""));
    EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
    ASSERT_EQ(box->shown().size(), 1U) << (box->shown().empty() ? "no box" : box->prompts().back());
    EXPECT_EQ(box->shown().front().prompt.toStdString(), damagedText.toStdString());
    EXPECT_TRUE(contentOf(file) == before) << "the start wrote into the file";
    ASSERT_EQ(program->state(), QProcess::Running) << child::outputOf(*program);
}

INSTANTIATE_TEST_SUITE_P(Pages, DamagedBesideAnotherWorkstation,
                         ::testing::Values(DamagedPage::TheTableOfTables, DamagedPage::ThePatientsTable),
                         [](const ::testing::TestParamInfo<DamagedPage>& info) {
                             return std::string(info.param == DamagedPage::TheTableOfTables
                                                    ? "TheTableOfTables"
                                                    : "ThePatientsTable");
                         });

namespace {

// Another workstation of the program, a process of its own that a test can hold at its K-th write into
// the clinic file.
class BesideAnotherWorkstation : public InAProcessOfItsOwn {
protected:
    void startTheOtherWorkstation(const HeldProcess& held) {
        QProcessEnvironment environment;
        held.addTo(environment, file);
        program = child::start("saving-program", {folder.path()}, environment);
        ASSERT_TRUE(child::waitForLine(*program, "ready", 120000)) << child::outputOf(*program);
    }
    void SetUp() override {
        InAProcessOfItsOwn::SetUp();
        // The patient window saves a patient with a birth date only.
        ASSERT_EQ(
            sqliteTool(file, "UPDATE tblPatients SET birthdate = '1990-02-01' WHERE patient_id = 1").exitCode,
            0);
    }
};

}  // namespace

// The other workstation stops inside its save's fold at each of its writes, this one saves, the other
// writes once more and is killed: this one goes on saving, and after its end the file holds every save of
// either, sound.
TEST_F(BesideAnotherWorkstation, KilledInsideItsFoldItTakesNoSaveOfThisOneAway) {
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const HeldProcess held(folder.file("held"));
    int k = 1;
    for (;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NO_FATAL_FAILURE(startTheOtherWorkstation(held));
        held.arm(k);
        const QByteArray town = "Roma " + QByteArray::number(k);
        program->write("save " + town + "\n");
        if (!held.held(*program, 30000)) {
            EXPECT_EQ(child::nextLine(*program, 60000), "saved") << child::outputOf(*program);
            break;
        }
        ASSERT_TRUE(saveTheOperator(QStringLiteral("Durante %1").arg(k)))
            << box->shown().back().prompt.toStdString();
        held.go(1);
        held.held(*program, 5000);
        program->kill();
        ASSERT_TRUE(program->waitForFinished(30000));
        ASSERT_TRUE(saveTheOperator(QStringLiteral("Dopo %1").arg(k)))
            << box->shown().back().prompt.toStdString();
        EXPECT_EQ(sqliteTool(file, "SELECT town FROM tblPatients WHERE patient_id = 1").output.toUtf8(),
                  town);
    }
    ASSERT_GT(k, 1) << "the other workstation's fold was never held";
    program->write("quit\n");
    ASSERT_TRUE(program->waitForFinished(60000));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 0);
    EXPECT_TRUE(box->shown().empty()) << box->shown().front().prompt.toStdString();
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_EQ(sqliteTool(file, "SELECT fullname FROM tblUsers WHERE username = 'off'").output.toStdString(),
              QStringLiteral("Dopo %1").arg(k - 1).toStdString());
}

namespace {

// Another clinic's file, or a copy of this one taken a moment before the other workstation's save (the same
// page 1, as a save that adds no page leaves it).
enum class CopyOf { AnotherClinic, ThisClinicAMomentBefore };

class CopyBesideAnotherWorkstation : public BesideAnotherWorkstation,
                                     public ::testing::WithParamInterface<CopyOf> {};

}  // namespace

// A backup copied in place between the saves of two workstations: each is told the file was replaced, at
// its first save, whichever saved last, and never that it is damaged; the file stays the backup.
TEST_P(CopyBesideAnotherWorkstation, IsToldAsReplacedAtEachWorkstation) {
    const QString backup = folder.file("backup.db");
    if (GetParam() == CopyOf::AnotherClinic) {
        makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    }
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    // The patient's record open here as at the other workstation, saved as the user saves it.
    QPointer<frmPatient> patient = new frmPatient();
    patient->setMode(6);
    patient->setIDScheda(1);
    patient->show();
    QCoreApplication::processEvents();
    const auto save = [&](const QString& town) {
        const size_t before = box->shown().size();
        if (!patient->isEditing()) {
            patient->cmdAzione[1]->click();
        }
        patient->txtTown->clear();
        QTest::keyClicks(patient->txtTown, town);
        patient->cmdAzione[2]->click();
        return box->shown().size() == before && !patient->isEditing();
    };
    ASSERT_TRUE(save("Prima")) << box->shown().back().prompt.toStdString();
    const HeldProcess held(folder.file("held"));
    ASSERT_NO_FATAL_FAILURE(startTheOtherWorkstation(held));
    if (GetParam() == CopyOf::ThisClinicAMomentBefore) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {file, backup}), 0);
    }
    const std::string expected = dumpOf(backup);
    ASSERT_EQ(tell("save Roma"), "saved") << child::outputOf(*program);
    ASSERT_NO_FATAL_FAILURE(copyInPlace(CopyWay::Cp, backup, file));
    EXPECT_FALSE(save("Dopo"));
    ASSERT_EQ(box->shown().size(), 1U) << (box->shown().empty() ? "no box" : box->prompts().back());
    EXPECT_TRUE(box->shown().front().prompt.contains(replacedText)) << box->prompts().front();
    EXPECT_EQ(tell("save Milano"), "refused, told 1") << child::outputOf(*program);
    EXPECT_FALSE(save("Ancora"));
    EXPECT_EQ(box->shown().size(), 2U) << "one box for each refused save";
    EXPECT_EQ(tell("quit"), "told 1 of 1") << child::outputOf(*program);
    patient->close();
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 1);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_TRUE(dumpOf(file) == expected) << "the file at the name is not what was put there";
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyBesideAnotherWorkstation,
                         ::testing::Values(CopyOf::AnotherClinic, CopyOf::ThisClinicAMomentBefore),
                         [](const ::testing::TestParamInfo<CopyOf>& info) {
                             return std::string(info.param == CopyOf::AnotherClinic
                                                    ? "AnotherClinic"
                                                    : "ThisClinicAMomentBefore");
                         });

namespace {

class CopiedAtARandomMoment : public Running, public ::testing::WithParamInterface<unsigned> {};

}  // namespace

// A backup copied in place at a random write of the program's save loop, into the log or the file, while
// another program commits now and then: every save from the one it lands in on is refused, the user is told
// once, and after the program's end the file is exactly the backup. (With --gtest_shuffle and
// --gtest_repeat each repetition takes other moments.)
TEST_P(CopiedAtARandomMoment, NoSaveIsDoneAfterTheCopyAndTheFileIsTheBackup) {
    std::mt19937 random(GetParam() * 7919U + unsigned(::testing::UnitTest::GetInstance()->random_seed()));
    const auto way = CopyWay(random() % 3);
    const bool intoTheLog = random() % 2 == 0;
    const int k = 1 + int(random() % (intoTheLog ? 12 : 30));
    SCOPED_TRACE(QStringLiteral("way %1, into the %2, at write %3")
                     .arg(int(way))
                     .arg(intoTheLog ? "log" : "file")
                     .arg(k)
                     .toStdString());
    const QString backup = folder.file("backup.db");
    makeClinic(backup, "Anna dell'archivio", kBackupPatients, "Archivio");
    const std::string expected = dumpOf(backup);
    ASSERT_NO_FATAL_FAILURE(startToTheSignIn());
    ASSERT_NO_FATAL_FAILURE(signIn());
    bool copied = false;
    {
        const OwnWriteMoment moment(intoTheLog ? file + "-wal" : file, k, [&] {
            copyInPlace(way, backup, file);
            copied = true;
        });
        for (int n = 0; n < 60 && !copied; ++n) {
            if (n % 3 == 2) {
                ASSERT_EQ(sqliteTool(file, QStringLiteral("UPDATE tblPatients SET town = 'Giro %1'").arg(n))
                              .exitCode,
                          0);
            }
            const bool saved = saveTheOperator(QStringLiteral("Giro %1").arg(n));
            EXPECT_EQ(saved, !copied) << (copied ? "a save was done after the copy" : "a save was refused");
        }
    }
    ASSERT_TRUE(copied) << "the loop wrote less than that";
    EXPECT_FALSE(saveTheOperator("Dopo"));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(toldReplaced(), 1);
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
    EXPECT_TRUE(dumpOf(file) == expected) << "the file at the name is not what was put there";
}

INSTANTIATE_TEST_SUITE_P(Seeds, CopiedAtARandomMoment, ::testing::Range(1U, 9U));
