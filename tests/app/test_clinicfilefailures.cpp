#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/startup.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/controlarray.h"
#include "records/frmlogin.h"
#include "records/frmpatient.h"
#include "support/childprocess.h"
#include "support/recordingmsgbox.h"
#include "support/shippedlabels.h"
#include "support/sqlitetool.h"
#include "support/startwindows.h"
#include "support/tempprogramfolder.h"
#include "support/writelock.h"

// The clinic file damaged, on a full disk or held by another writer: the start refuses a damaged file and
// leaves it as it was; later, a list or a save that meets such a file tells the user what happened to which
// file in the user's language, then the engine's words, never a statement.
namespace {

constexpr int kRefusedAtStart = 2130;
constexpr int kDamaged = 2350;
constexpr int kDiskFull = 2351;
constexpr int kInUse = 2352;
constexpr int kPatients = 500;
// A folder name that a shell splits and whose apostrophe ends a quoted word.
const QString kSharedFolder = QStringLiteral("Studio d'Anna Rossi");

QByteArray shippedIni() {
    QFile f(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder's entries, hidden ones too.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Zeroes the table's root page, as a failing disk leaves it; read through a connection that only reads,
// which leaves the log beside the file as it is.
void zeroRootPage(const QString& file, const QString& table) {
    qint64 page = 0;
    qint64 pageSize = 0;
    {
        QSqlDatabase reader = db::openForReading(QStringLiteral("test:pages"), file);
        {
            QSqlQuery root = db::select(
                reader, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table});
            ASSERT_TRUE(root.next());
            page = root.value(0).toLongLong();
            QSqlQuery size = db::select(reader, QStringLiteral("PRAGMA page_size"));
            ASSERT_TRUE(size.next());
            pageSize = size.value(0).toLongLong();
        }
        db::release(reader);
    }
    // Damaged as a disk damages it, with the time of the last write left as it was: a write of another
    // program is a file put in the clinic file's place.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((page - 1) * pageSize));
        ASSERT_EQ(f.write(QByteArray(int(pageSize), '\0')), pageSize);
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

// No statement reaches the user: neither the engine's statement nor Qt's words around the engine's.
void expectNoStatement(const QString& prompt) {
    for (const char* word : {"SELECT", "UPDATE", "INSERT", "BEGIN", "COMMIT", "PRAGMA journal", "tblPatients",
                             "Unable", "Impossibile"}) {
        EXPECT_FALSE(prompt.contains(QLatin1String(word))) << word << " in: " << prompt.toStdString();
    }
}

// A program folder with the shipped settings, whose clinic file, in a folder of its own with a name a shell
// splits, has 500 patients and one user.
class ClinicFolder {
public:
    ClinicFolder() {
        program.writeFile("veltrix.ini", QByteArray(shippedIni())
                                             .replace("DB_FULL_PATH=\r\n",
                                                      "DB_FULL_PATH=" + clinicFolder().toUtf8() + "/\r\n"));
        program.copyBuiltFonts();
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), program.file("VELTRIXCFG.db"));
        QDir().mkpath(clinicFolder());
        CreateClinicDatabase(clinicFile());
        QSqlDatabase c = db::openClinic("test:setup", clinicFile());
        db::exec(c,
                 "INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                 "VALUES ('anna', 'Segreta', 'Anna Bianchi', 1, 1)");
        db::exec(
            c, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tblPatients (surname, firstname, birthdate) "
                              "SELECT 'Rossi' || printf('%03d', i), 'Paola', '1970-01-01' FROM n")
                   .arg(kPatients));
        db::release(c);
    }
    QString clinicFolder() const { return program.file(kSharedFolder); }
    QString clinicFile() const { return clinicFolder() + "/VELTRIX.db"; }
    QString configFile() const { return program.file("VELTRIXCFG.db"); }

    TempProgramFolder program;
};

// The program started on the folder, signed in, with the first patient of the list open for editing and
// its surname typed over: the patient window, or null when a step failed.
frmPatient* editFirstPatient(const QString& programFolder, const QString& surname) {
    if (!Main(programFolder, "veltrix", "")) {
        return nullptr;
    }
    EXPECT_TRUE(signInFromTheSplash());
    QWidget* mdi = visibleWindow("frmMDI");
    if (!mdi) {
        return nullptr;
    }
    mdi->findChild<QPushButton*>("cmdPat(2)")->click();
    auto* patient = qobject_cast<frmPatient*>(visibleWindow("frmPatient"));
    if (!patient) {
        return nullptr;
    }
    patient->cmdAzione[1]->click();
    patient->txtSurName->selectAll();
    QTest::keyClick(patient->txtSurName, Qt::Key_Delete);
    QTest::keyClicks(patient->txtSurName, surname);
    return patient;
}

void endProgram() {
    EndRun();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first patient's surname as the file holds it, read with the stock tool.
QString firstSurname(const QString& file) {
    return sqliteTool(file, "SELECT surname FROM tblPatients ORDER BY patient_id LIMIT 1").output;
}

class ClinicFileFailures : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", folder.program.file("userdata").toUtf8());
        RegisterWindows();
    }
    void TearDown() override { endProgram(); }

    ClinicFolder folder;
    ScopedRecordingMsgBox box;
};

}  // namespace

// The root page of the patients' table zeroed: the start stops with the message that names the file and
// the command that checks it, before the engine's words; the file stays byte for byte as it was, with no
// log beside it; the command, pasted into a shell, checks that file.
TEST_F(ClinicFileFailures, ADamagedTableIsRefusedAtStartAndLeftAsItWas) {
    const QString file = folder.clinicFile();
    zeroRootPage(file, "tblPatients");
    // What the reading connection left beside the file, empty.
    for (const QString& beside : {file + "-wal", file + "-shm"}) {
        ASSERT_TRUE(!QFileInfo::exists(beside) || QFile::remove(beside));
    }
    const QByteArray before = bytesOf(file);
    const QStringList entries = entriesOf(folder.clinicFolder());
    ASSERT_EQ(entries, QStringList{"VELTRIX.db"});

    EXPECT_FALSE(Main(folder.program.path(), "veltrix", ""));
    EXPECT_EQ(visibleWindow("frmSplash"), nullptr);
    endProgram();
    EXPECT_TRUE(bytesOf(file) == before) << "the file was written";
    EXPECT_EQ(entriesOf(folder.clinicFolder()), entries);

    ASSERT_EQ(box->shown().size(), 1u);
    const QString prompt = box->shown()[0].prompt;
    const QString refused = italianLabel(folder.configFile(), kRefusedAtStart);
    ASSERT_TRUE(refused.endsWith("%2"));
    const QString named = refused.left(refused.size() - 2).arg(file);
    ASSERT_TRUE(prompt.startsWith(named)) << prompt.toStdString();
    const qsizetype end = prompt.indexOf("\n\n");
    ASSERT_GT(end, named.size()) << prompt.toStdString();
    EXPECT_EQ(prompt.mid(end + 2).toStdString(), "database disk image is malformed");
    expectNoStatement(prompt);

    const QString command = prompt.mid(named.size(), end - named.size());
    QProcess check;
    check.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString said = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    EXPECT_TRUE(said.contains("*** in database main ***"))
        << command.toStdString() << ": " << said.toStdString();
    EXPECT_TRUE(said.contains("Page 2")) << said.toStdString();
}

// The file damaged while the program runs (another workstation then writes to it, so that the program
// reads it afresh): the save of the patient open for editing and the next search of the list each say so in
// the user's words, the patient window stays open with what was typed.
TEST_F(ClinicFileFailures, ADamagedPageMetLaterIsNamed) {
    const QString file = folder.clinicFile();
    frmPatient* patient = editFirstPatient(folder.program.path(), "Verdi");
    ASSERT_NE(patient, nullptr) << ::testing::PrintToString(box->prompts());
    ASSERT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());

    {
        // Another workstation folds the log into the file, so that the pages damaged are the ones read.
        QSqlDatabase other = db::openClinic("test:other-workstation", file);
        db::exec(other, "PRAGMA wal_checkpoint(PASSIVE)");
        zeroRootPage(file, "tblPatients");
        zeroRootPage(file, "tblUsers");
        db::exec(other, "PRAGMA user_version = 1");
        db::release(other);
    }

    const QString damaged = italianLabel(folder.configFile(), kDamaged);
    ASSERT_FALSE(damaged.isEmpty());
    const QString told = damaged.arg(file, db::checkCommand(file)) + "\n\ndatabase disk image is malformed";

    patient->cmdAzione[2]->click();
    ASSERT_EQ(box->shown().size(), 1u) << ::testing::PrintToString(box->prompts());
    EXPECT_TRUE(box->shown()[0].prompt.endsWith(" " + told)) << box->shown()[0].prompt.toStdString();
    expectNoStatement(box->shown()[0].prompt);
    EXPECT_TRUE(patient->isVisible());
    EXPECT_EQ(patient->txtSurName->text(), "Verdi");
    patient->close();
    QCoreApplication::processEvents();

    box->clear();
    auto* keyword = visibleWindow("frmMDI")->findChild<QLineEdit*>("txtKeyword");
    ASSERT_NE(keyword, nullptr);
    QTest::keyClicks(keyword, "R");
    ASSERT_FALSE(box->shown().empty());
    EXPECT_EQ(box->shown().back().prompt.toStdString(), told.toStdString());

    // The user list, whose opening first reads the signed-in user's type.
    box->clear();
    QTimer::singleShot(0, [] {
        if (QWidget* list = visibleWindow("frmUsers")) {
            list->close();
        }
    });
    visibleWindow("frmMDI")->findChild<QAction*>("mnuUsers")->trigger();
    ASSERT_EQ(box->shown().size(), 1u) << ::testing::PrintToString(box->prompts());
    EXPECT_EQ(box->shown()[0].prompt.toStdString(), told.toStdString());
}

namespace {

// The child's side of the full disk: the program started on the folder, the first patient's surname typed
// over, then the disk full as the save writes; then room again and the save once more. Each box shown goes
// to standard output on a line of its own, line ends as "\n", then what the window shows.
int saveOnAFullDisk(const QStringList& arguments) {
    qputenv("XDG_DATA_HOME", (arguments.at(0) + "/userdata").toUtf8());
    using SetRoom = void (*)(long long);
    const auto setRoom = reinterpret_cast<SetRoom>(dlsym(RTLD_DEFAULT, "veltrixSetDiskRoom"));
    if (!setRoom) {
        std::fprintf(stderr, "the full disk is not preloaded\n");
        return 3;
    }
    RegisterWindows();
    int result = 0;
    {
        ScopedRecordingMsgBox box;
        frmPatient* patient = editFirstPatient(arguments.at(0), "Verdi");
        if (!patient) {
            std::fprintf(stderr, "the patient did not open\n");
            result = 4;
        } else {
            setRoom(0);
            patient->cmdAzione[2]->click();
            setRoom(-1);
            for (const auto& shown : box->shown()) {
                std::printf("box: %s\n", qPrintable(QString(shown.prompt).replace("\n", "\\n")));
            }
            std::printf("open: %d\nsurname: %s\n", patient->isVisible() ? 1 : 0,
                        qPrintable(patient->txtSurName->text()));
            box->clear();
            patient->cmdAzione[2]->click();
            std::printf("saved again: %d\n", box->shown().empty() ? 1 : 0);
        }
        endProgram();
    }
    std::fflush(stdout);
    return result;
}

const bool saveOnAFullDiskRegistered = child::registerRole("save-on-a-full-disk", saveOnAFullDisk);

}  // namespace

// The disk fills up as a save writes: the user is told, in the user's language, that the disk of that file
// is full, then the engine's words; the window keeps what was typed, and once there is room again the same
// save goes through.
TEST_F(ClinicFileFailures, AFullDiskAtASaveNamesTheFile) {
    const QString file = folder.clinicFile();
    QProcessEnvironment env;
    env.insert("LD_PRELOAD", VELTRIX_FULL_DISK);
    // The sanitizers' run-time comes after the preloaded disk.
    env.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    const auto run = child::start("save-on-a-full-disk", {folder.program.path()}, env);
    ASSERT_TRUE(run->waitForFinished(120000));
    const std::string output = child::outputOf(*run);
    ASSERT_EQ(run->exitCode(), 0) << output;

    const QString full = italianLabel(folder.configFile(), kDiskFull);
    ASSERT_FALSE(full.isEmpty());
    const QString told = QString(full.arg(file) + "\n\ndatabase or disk is full").replace("\n", "\\n");
    QStringList lines = QString::fromStdString(output).split('\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) {
        return !line.startsWith("box: ") && !line.startsWith("open: ") && !line.startsWith("surname: ") &&
               !line.startsWith("saved again: ");
    });
    ASSERT_EQ(lines.size(), 4) << output;
    EXPECT_TRUE(lines[0].endsWith(" " + told)) << lines[0].toStdString() << "\n" << told.toStdString();
    expectNoStatement(lines[0]);
    EXPECT_EQ(lines[1], "open: 1");
    EXPECT_EQ(lines[2], "surname: Verdi");
    EXPECT_EQ(lines[3], "saved again: 1");
    EXPECT_EQ(firstSurname(file).toStdString(), "Verdi");
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
}

// Another program holds the file's write lock through the save: the user is told, in the user's language,
// that the file is in use, then the engine's words; the window keeps what was typed, and once the lock is
// gone the same save goes through.
TEST_F(ClinicFileFailures, ALockHeldByAnotherWriterAtASaveNamesTheFile) {
    const QString file = folder.clinicFile();
    frmPatient* patient = editFirstPatient(folder.program.path(), "Verdi");
    ASSERT_NE(patient, nullptr) << ::testing::PrintToString(box->prompts());
    const QString inUse = italianLabel(folder.configFile(), kInUse);
    ASSERT_FALSE(inUse.isEmpty());
    {
        ScopedWriteLock other(gConn, file);
        ASSERT_TRUE(other.locked());
        patient->cmdAzione[2]->click();
    }
    ASSERT_EQ(box->shown().size(), 1u);
    const QString prompt = box->shown()[0].prompt;
    EXPECT_TRUE(prompt.endsWith(" " + inUse.arg(file) + "\n\ndatabase is locked")) << prompt.toStdString();
    expectNoStatement(prompt);
    EXPECT_TRUE(patient->isVisible());
    EXPECT_EQ(patient->txtSurName->text(), "Verdi");
    EXPECT_EQ(firstSurname(file).toStdString(), "Rossi001");

    box->clear();
    patient->cmdAzione[2]->click();
    EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
    EXPECT_EQ(firstSurname(file).toStdString(), "Verdi");
}
