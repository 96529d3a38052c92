#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/startup.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/dialogservice.h"
#include "platform/formregistry.h"
#include "reports/frmprint.h"
#include "support/childprocess.h"
#include "support/filemodes.h"
#include "support/pdfpages.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/tempprogramfolder.h"

namespace {

// The scratch database the configuration connection has attached.
QString attachedScratchFile() {
    QSqlQuery list = db::select(gConnCfg, QStringLiteral("PRAGMA database_list"));
    while (list.next()) {
        if (list.value(1).toString() == QLatin1String("scratch")) {
            return list.value(2).toString();
        }
    }
    return QString();
}

// One running program on the folder given: the start procedure up to the splash, its scratch file written
// as the first line, then one command a line from standard input, each answered "ok":
//   list / sheet <id>  opens the report window on the patient list or one patient's sheet
//   pdf <file>         saves the open report as a PDF through its button
//   end                ends the run as the program does (end of input too)
//   exit               ends the process at once, without the run's end steps
int runInstance(const QStringList& arguments) {
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    RegisterWindows();
    const bool started = Main(arguments.value(0), QStringLiteral("veltrix"), QString());
    for (const auto& shown : box->shown()) {
        std::fprintf(stderr, "%s\n", qPrintable(shown.prompt));
    }
    if (!started) {
        EndRun();
        return 1;
    }
    std::printf("%s\n", qPrintable(attachedScratchFile()));
    std::fflush(stdout);
    frmPrint* report = nullptr;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("end")) {
            break;
        }
        if (command == QLatin1String("exit")) {
            std::exit(0);
        }
        if (command == QLatin1String("list") || command.startsWith(QLatin1String("sheet "))) {
            report = FormRegistry::form<frmPrint>();
            report->setPrintType(command == QLatin1String("list") ? 1 : 0);
            report->setIDScheda(command.section(QLatin1Char(' '), 1).toInt());
            report->Load();
        } else if (command.startsWith(QLatin1String("pdf ")) && report) {
            dialogs->files.push_back(command.mid(4));
            report->cmdAzione[1]->click();
        }
        for (const auto& shown : box->shown()) {
            std::fprintf(stderr, "%s\n", qPrintable(shown.prompt));
        }
        box->clear();
        std::printf("ok\n");
        std::fflush(stdout);
    }
    FormRegistry::unloadAll();
    EndRun();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
const bool runInstanceRegistered = child::registerRole("instance", runInstance);

// A practice's program folder, its clinic database with three patients, and one user's data folder that
// every instance of the test shares.
class ScratchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        QFile ini(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        folder.writeFile("veltrix.ini", ini.readAll());
        folder.copyBuiltFonts();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), folder.file("VELTRIXCFG.db")));
        ASSERT_TRUE(QDir(folder.path()).mkpath("RPT"));
        ASSERT_TRUE(QFile::copy(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml", folder.file("RPT/VELTRIX.xml")));
        CreateClinicDatabase(folder.file("VELTRIX.db"));
        QSqlDatabase c = db::openClinic("patients", folder.file("VELTRIX.db"));
        for (const char* surname : {"Rossi", "Bianchi", "Verdi"}) {
            const QVariant id =
                db::exec(c, "INSERT INTO tblPatients (surname, firstname) VALUES (?, 'Anna')", {surname})
                    .lastInsertId();
            ids.push_back(id.toInt());
        }
        db::release(c);
        environment.insert("XDG_DATA_HOME", folder.file("userdata"));
    }

    struct Instance {
        std::unique_ptr<QProcess> process;
        QString scratch;
    };

    // A started instance with its scratch file, once its start is done.
    Instance start() {
        Instance instance{child::start("instance", {folder.path()}, environment), {}};
        instance.scratch = QString::fromUtf8(child::nextLine(*instance.process, 60000));
        EXPECT_FALSE(instance.scratch.isEmpty()) << child::outputOf(*instance.process);
        return instance;
    }

    static void tell(Instance& instance, const QString& command) {
        instance.process->write((command + QLatin1Char('\n')).toUtf8());
        EXPECT_EQ(child::nextLine(*instance.process, 60000), "ok")
            << command.toStdString() << ": " << child::outputOf(*instance.process);
    }

    static void end(Instance& instance) {
        instance.process->write("end\n");
        ASSERT_TRUE(instance.process->waitForFinished(60000));
        EXPECT_EQ(instance.process->exitCode(), 0) << child::outputOf(*instance.process);
    }

    static void kill(Instance& instance) {
        instance.process->kill();
        ASSERT_TRUE(instance.process->waitForFinished(60000));
        EXPECT_EQ(instance.process->exitStatus(), QProcess::CrashExit);
    }

    static bool exists(const QString& file) { return QFileInfo::exists(file); }

    TempProgramFolder folder;
    QProcessEnvironment environment;
    std::vector<int> ids;
};

}  // namespace

// Two instances of one user on one clinic folder each have a scratch file of their own, the user's alone
// whatever the umask; one that ends takes its file with it, and another's start leaves a live one's alone.
// What an instance killed outright leaves, and the file that earlier versions shared, the next start clears
// once no process has it open.
TEST_F(ScratchFiles, EachInstanceHasItsOwnUntilItEnds) {
    ScopedUmask umask(0);
    Instance a = start();
    Instance b = start();
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(a.scratch.toStdString(), b.scratch.toStdString());
    EXPECT_TRUE(exists(a.scratch));
    EXPECT_EQ(QFileInfo(a.scratch).absolutePath(), QFileInfo(b.scratch).absolutePath());
    EXPECT_EQ(modeOf(a.scratch), "600");
    EXPECT_EQ(modeOf(b.scratch), "600");
    EXPECT_EQ(modeOf(QFileInfo(a.scratch).absolutePath()), "700");
    const QDir data(QFileInfo(a.scratch).absolutePath());

    end(a);
    EXPECT_FALSE(exists(a.scratch));
    EXPECT_TRUE(exists(b.scratch));
    Instance exited = start();
    exited.process->write("exit\n");
    ASSERT_TRUE(exited.process->waitForFinished(60000));
    EXPECT_FALSE(exists(exited.scratch));

    kill(b);
    EXPECT_TRUE(exists(b.scratch));
    // The shared file of an earlier version, still open in a process of that version.
    const QString shared = data.filePath("scratch.db");
    QFile held(shared);
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.write("SQLite format 3");
    held.flush();
    QFile(shared + "-journal").open(QIODevice::WriteOnly);

    Instance c = start();
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(exists(b.scratch));
    EXPECT_TRUE(exists(shared));
    EXPECT_NE(c.scratch.toStdString(), shared.toStdString());
    EXPECT_EQ(modeOf(c.scratch), "600");
    end(c);
    EXPECT_FALSE(exists(c.scratch));

    held.close();
    Instance d = start();
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(exists(shared));
    EXPECT_FALSE(exists(shared + "-journal"));
    end(d);
    // Nothing of any instance is left.
    EXPECT_EQ(data.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// A patient list prepared in one instance prints every patient, though another instance opened one
// patient's sheet between the preparation and the saving; the sheet prints its one patient.
TEST_F(ScratchFiles, AReportPrintsTheRowsItsOwnInstancePrepared) {
    QTemporaryDir out;
    Instance a = start();
    Instance b = start();
    ASSERT_FALSE(HasFailure());
    tell(a, "list");
    tell(b, QStringLiteral("sheet %1").arg(ids[2]));
    tell(a, "pdf " + out.filePath("list.pdf"));
    tell(b, "pdf " + out.filePath("sheet.pdf"));
    end(a);
    end(b);

    const QString list = PdfPages::text(out.filePath("list.pdf")).join('\n');
    for (const char* surname : {"Rossi", "Bianchi", "Verdi"}) {
        EXPECT_TRUE(list.contains(surname)) << surname << " missing from:\n" << list.toStdString();
    }
    const QString sheet = PdfPages::text(out.filePath("sheet.pdf")).join('\n');
    EXPECT_TRUE(sheet.contains("Verdi")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("Rossi")) << sheet.toStdString();
}

namespace {

// The program run in this process on the same folder, for what needs this process's id as the instance's
// name, or files laid out in the user's data folder before the start. The user's data are outside the
// program folder, whose files the save dialogs refuse all alike.
class ScratchFilesHere : public ScratchFiles {
protected:
    void SetUp() override {
        ScratchFiles::SetUp();
        ASSERT_TRUE(home.isValid());
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        dataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        data.setPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        ASSERT_TRUE(data.mkpath("."));
        RegisterWindows();
    }
    void TearDown() override {
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (hadDataHome_) {
            qputenv("XDG_DATA_HOME", dataHome_);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }

    // The start procedure up to the splash; whether it got there, the messages it showed in the failure.
    bool run() {
        box->clear();
        const bool started = Main(folder.path(), "veltrix", QString());
        EXPECT_TRUE(started) << ::testing::PrintToString(box->prompts());
        return started;
    }

    // A file of this process's name in the data folder ("-1.db": the name with its first suffix).
    QString own(const QString& rest) const {
        return data.filePath(
            QStringLiteral("scratch-%1%2").arg(QCoreApplication::applicationPid()).arg(rest));
    }

    std::string entries() const {
        return data
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .join(' ')
            .toStdString();
    }

    static void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write(bytes);
    }

    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // The patient list saved as a PDF through the report window's button; its text.
    QString printedList(const QString& pdf) {
        frmPrint* report = FormRegistry::form<frmPrint>();
        report->setPrintType(1);
        report->setIDScheda(0);
        report->Load();
        dialogs->files.push_back(pdf);
        report->cmdAzione[1]->click();
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return PdfPages::text(pdf).join('\n');
    }

    QTemporaryDir home;
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    QDir data;

private:
    bool hadDataHome_ = false;
    QByteArray dataHome_;
};

// Ids no process has: the kernel gives none above 4194304.
constexpr char kEnded[] = "scratch-4194305-1";
constexpr char kLinked[] = "scratch-4194306";
constexpr char kUnreadable[] = "scratch-4194307";

}  // namespace

// The start clears what ended instances left, also of one that had its name with a suffix (another live
// instance held the plain one), cut off while writing. A lock it cannot open tells nothing of its owner, so
// that instance's files stay: one that is a link, which the start never follows, and one another user
// holds, which this user may not open (made here by its mode, when the test does not run as the superuser,
// whom no mode stops).
TEST_F(ScratchFilesHere, TheStartClearsEndedInstancesAndLeavesThoseItCannotJudge) {
    const QString ended = data.filePath(kEnded);
    write(ended + ".db", "SQLite format 3");
    write(ended + ".db-journal", "journal");
    write(ended + ".lock", "");
    const QString linked = data.filePath(kLinked);
    write(linked + ".db", "rows of a live instance");
    write(folder.file("elsewhere.lock"), "");
    ASSERT_TRUE(QFile::link(folder.file("elsewhere.lock"), linked + ".lock"));
    QStringList kept = {QString(kLinked) + ".db", QString(kLinked) + ".lock"};
    const QString unreadable = data.filePath(kUnreadable);
    if (::geteuid() != 0) {
        write(unreadable + ".db", "rows of another user's instance");
        write(unreadable + ".lock", "");
        ASSERT_TRUE(QFile::setPermissions(unreadable + ".lock", {}));
        kept << QString(kUnreadable) + ".db" << QString(kUnreadable) + ".lock";
    }

    ASSERT_TRUE(run());
    const QString scratch = attachedScratchFile();
    ASSERT_EQ(scratch.toStdString(), own(".db").toStdString());
    kept << QFileInfo(own(".db")).fileName() << QFileInfo(own(".lock")).fileName();
    kept.sort();
    EXPECT_EQ(entries(), kept.join(' ').toStdString());
    EXPECT_EQ(read(linked + ".db").toStdString(), "rows of a live instance");
    EXPECT_TRUE(QFileInfo(linked + ".lock").isSymLink());
    if (::geteuid() != 0) {
        EXPECT_EQ(read(unreadable + ".db").toStdString(), "rows of another user's instance");
        QFile::setPermissions(unreadable + ".lock", QFile::ReadOwner | QFile::WriteOwner);
    }
}

// A process that has the id of an ended instance takes its name, and starts with a scratch file of its
// own: not the one the ended instance left, damaged by a power cut, which would stop the start, nor one
// still holding that instance's patients.
TEST_F(ScratchFilesHere, AReusedNameStartsWithNothingTheEndedInstanceLeft) {
    const auto leaveRows = [this] {
        QSqlDatabase left = db::openConfig("ended-instance", folder.file("VELTRIXCFG.db"), own(".db"));
        db::exec(left, "INSERT INTO stpPatients (patient_id, surname) VALUES (7, 'Leftover')");
        db::exec(left, "INSERT INTO stpPrePostVisus (patient_id, surname) VALUES (7, 'Leftover')");
        db::release(left);
    };
    const struct {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"a file the power cut left damaged", [this] { write(own(".db"), QByteArray(4096, '\x5a')); }},
        {"a file with the ended instance's patients", leaveRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        write(own(".lock"), "");
        if (run()) {
            EXPECT_EQ(attachedScratchFile().toStdString(), own(".db").toStdString());
            for (const char* table : {"stpPatients", "stpPrePostVisus"}) {
                QSqlQuery rows =
                    db::select(gConnCfg, QStringLiteral("SELECT count(*) FROM scratch.%1").arg(table));
                ASSERT_TRUE(rows.next());
                EXPECT_EQ(rows.value(0).toInt(), 0) << table;
            }
        }
        EndRun();
        EXPECT_FALSE(QFileInfo::exists(own(".db")));
    }
}

// A run that ends closes every connection on its scratch file, those the reports opened too: the next run in
// the same process, which has the same name and so the same connection string, prints the rows it
// prepared, not those of the removed file.
TEST_F(ScratchFilesHere, TheNextRunInTheProcessPrintsItsOwnRows) {
    const QTemporaryDir out;
    ASSERT_TRUE(run());
    const QString first = printedList(QDir(out.path()).filePath("first.pdf"));
    EXPECT_TRUE(first.contains("Rossi")) << first.toStdString();
    EndRun();

    QSqlDatabase c = db::openClinic("added", folder.file("VELTRIX.db"));
    db::exec(c, "INSERT INTO tblPatients (surname, firstname) VALUES ('Neri', 'Carla')");
    db::release(c);
    ASSERT_TRUE(run());
    const QString second = printedList(QDir(out.path()).filePath("second.pdf"));
    for (const char* surname : {"Rossi", "Bianchi", "Verdi", "Neri"}) {
        EXPECT_TRUE(second.contains(surname)) << surname << " missing from:\n" << second.toStdString();
    }
    EXPECT_TRUE(box->shown().empty()) << ::testing::PrintToString(box->prompts());
}

// While a live instance of this process's id (in another process namespace) holds the plain name, this one
// takes the name with a suffix; the save dialogs refuse that file and the lock this instance holds.
TEST_F(ScratchFilesHere, TheSaveDialogsRefuseTheFileAndLockOfANameWithItsSuffix) {
    const int other = ::open(QFile::encodeName(own(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(run());
    const QString scratch = attachedScratchFile();
    const QString lock = own("-1.lock");
    EXPECT_EQ(scratch.toStdString(), own("-1.db").toStdString());
    {
        // The lock this instance holds is that one.
        const int probe = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(probe);
    }
    const QTemporaryDir documents;
    const QString document = QDir(documents.path()).filePath("report.pdf");
    const QStringList refused = {scratch, scratch + "-journal", lock};
    for (const QString& file : refused) {
        dialogs->files.push_back(file);
    }
    dialogs->files.push_back(document);
    const std::optional<QString> chosen =
        dialogService().saveFileName(nullptr, QString(), QString(), QString());
    EXPECT_EQ(chosen.value_or("(cancelled)").toStdString(), document.toStdString());
    ASSERT_EQ(box->shown().size(), size_t(refused.size())) << ::testing::PrintToString(box->prompts());
    for (qsizetype i = 0; i < refused.size(); ++i) {
        EXPECT_TRUE(box->shown()[size_t(i)].prompt.contains(QDir::toNativeSeparators(refused[i])))
            << box->shown()[size_t(i)].prompt.toStdString();
    }
    ::close(other);
    QFile::remove(own(".lock"));
}
