#include <gtest/gtest.h>

#include <dlfcn.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/startup.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/formregistry.h"
#include "reports/frmprint.h"
#include "support/childprocess.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/shippedlabels.h"
#include "support/tempprogramfolder.h"

// A report that fails as the program runs it, with the shipped settings: the box tells what failed, and
// where, in the user's language.
namespace {

constexpr int kDataNotPrepared = 1681;
constexpr int kPdfNotSaved = 1682;
constexpr int kDiskFull = 2351;
constexpr int kFileNotWritten = 2491;
constexpr int kPagesNotPainted = 2492;

QString attachedScratchFile() {
    QSqlQuery list = db::select(gConnCfg, QStringLiteral("PRAGMA database_list"));
    while (list.next()) {
        if (list.value(1).toString() == QLatin1String("scratch")) {
            return list.value(2).toString();
        }
    }
    return QString();
}

// The event loop runs until the report's engine has nothing left to do.
bool untilIdle(frmPrint* report) {
    return QTest::qWaitFor([report] { return !report->vsr.isBusy(); }, 120000);
}

// The child's side: the program started on the folder (arguments[0]) up to the splash, then the patient
// list's report opened, its scratch tables filled while it loads or on their thread (arguments[1]:
// "loading" or "thread"), on a disk that is full from then on when arguments[2] is "full"; then the
// report saved as the PDF arguments[3], when given. Writes the scratch file, then each box shown, on a
// line of its own, line ends as "\n".
int openTheList(const QStringList& arguments) {
    using SetRoom = void (*)(long long);
    const auto setRoom = reinterpret_cast<SetRoom>(dlsym(RTLD_DEFAULT, "veltrixSetDiskRoom"));
    const bool full = arguments.value(2) == QLatin1String("full");
    if (full && !setRoom) {
        std::fprintf(stderr, "the full disk is not preloaded\n");
        return 3;
    }
    int result = 0;
    {
        ScopedRecordingMsgBox box;
        ScopedRecordingDialogs dialogs;
        RegisterWindows();
        if (!Main(arguments.value(0), QStringLiteral("veltrix"), QString())) {
            result = 1;
        } else {
            std::printf("scratch: %s\n", qPrintable(attachedScratchFile()));
            if (arguments.value(1) == QLatin1String("thread")) {
                frmPrint::patientsCopiedWhileLoading = 0;
            }
            frmPrint* report = FormRegistry::form<frmPrint>();
            report->setPrintType(1);
            report->setIDScheda(0);
            if (full) {
                setRoom(0);
            }
            report->Load();
            if (!untilIdle(report)) {
                result = 5;
            }
            if (full) {
                setRoom(-1);
            }
            if (!arguments.value(3).isEmpty()) {
                dialogs->files.push_back(arguments.value(3));
                report->cmdAzione[1]->click();
                if (!untilIdle(report)) {
                    result = 5;
                }
            }
        }
        for (const auto& shown : box->shown()) {
            std::printf("box: %s\n", qPrintable(QString(shown.prompt).replace("\n", "\\n")));
        }
        FormRegistry::unloadAll();
        EndRun();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::fflush(stdout);
    return result;
}

const bool openTheListRegistered = child::registerRole("open-the-list", openTheList);

// A program folder as an installation has it, with three patients.
class ReportFailures : public ::testing::Test {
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
        QSqlDatabase c = db::openClinic("test:patients", folder.file("VELTRIX.db"));
        db::exec(c,
                 "INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Anna'), "
                 "('Bianchi', 'Luca'), ('Verdi', 'Paola')");
        db::release(c);
    }

    // The child's scratch file and boxes, run with the library preloaded.
    struct Run {
        QString scratch;
        QStringList boxes;
    };
    Run run(const char* library, const QStringList& arguments) {
        QProcessEnvironment environment;
        environment.insert("XDG_DATA_HOME", folder.file("userdata"));
        environment.insert("LD_PRELOAD", library);
        // The sanitizers' run-time comes after the preloaded library.
        environment.insert("ASAN_OPTIONS",
                           qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        const auto process =
            child::start("open-the-list", QStringList{folder.path()} + arguments, environment);
        Run seen;
        EXPECT_TRUE(process->waitForFinished(120000));
        const std::string output = child::outputOf(*process);
        EXPECT_EQ(process->exitCode(), 0) << output;
        for (const QString& line : QString::fromStdString(output).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("scratch: ")) {
                seen.scratch = line.mid(9);
            } else if (line.startsWith("box: ")) {
                seen.boxes << line.mid(5);
            }
        }
        EXPECT_FALSE(seen.scratch.isEmpty()) << output;
        return seen;
    }

    TempProgramFolder folder;
};

}  // namespace

// The disk fills as the report fills its scratch tables, while it loads and on their thread: the box names
// the scratch file, whose disk is full, not the configuration file the tables are read through.
TEST_F(ReportFailures, AFullDiskWhileTheScratchTablesFillNamesTheScratchFile) {
    const QString full = italianLabel(folder.file("VELTRIXCFG.db"), kDiskFull);
    const QString notPrepared = italianLabel(folder.file("VELTRIXCFG.db"), kDataNotPrepared);
    ASSERT_FALSE(full.isEmpty());
    ASSERT_FALSE(notPrepared.isEmpty());
    for (const char* filling : {"loading", "thread"}) {
        SCOPED_TRACE(filling);
        const Run seen = run(VELTRIX_FULL_DISK, {filling, "full"});
        ASSERT_EQ(seen.boxes.size(), 1) << seen.boxes.join('\n').toStdString();
        const QString told =
            QString(notPrepared + "\r\n" + full.arg(seen.scratch) + "\n\ndatabase or disk is full")
                .replace("\n", "\\n");
        EXPECT_EQ(seen.boxes[0].toStdString(), told.toStdString());
        EXPECT_FALSE(seen.boxes[0].contains("VELTRIXCFG.db")) << seen.boxes[0].toStdString();
    }
}

// A PDF whose pages cannot be painted: the box names the file and tells why in the user's words, and no
// file is left where it was to be.
TEST_F(ReportFailures, APdfWhosePagesCannotBePaintedIsToldWhy) {
    const QTemporaryDir out;
    const QString pdf = QDir(out.path()).filePath("elenco.pdf");
    const QString config = folder.file("VELTRIXCFG.db");
    const Run seen = run(VELTRIX_UNPAINTABLE_PDF, {"loading", "", pdf});
    const QString told = italianLabel(config, kPdfNotSaved) + "\r\\n" +
                         italianLabel(config, kFileNotWritten).arg(pdf) + " " +
                         italianLabel(config, kPagesNotPainted);
    ASSERT_EQ(seen.boxes.size(), 1) << seen.boxes.join('\n').toStdString();
    EXPECT_EQ(seen.boxes[0].toStdString(), told.toStdString());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}
