#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/startup.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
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
