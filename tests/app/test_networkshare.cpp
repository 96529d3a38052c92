#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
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
#include "records/frmlogin.h"
#include "support/childprocess.h"
#include "support/recordingdialogs.h"
#include "support/recordingmsgbox.h"
#include "support/shippedlabels.h"
#include "support/startwindows.h"
#include "support/tempprogramfolder.h"

// A clinic file on a network share, in a program whose file system calls take one folder for an NFS mount:
// the start and the options refuse it, and one that a link leads to, naming the file on the share; a file
// on a local disk is opened, even through a link placed on the share.
namespace {

constexpr int kOnANetwork = 2476;
constexpr int kFileNotTaken = 2495;

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void printBoxes(const RecordingMsgBox& box) {
    for (const auto& shown : box.shown()) {
        std::printf("box: %s\n", qPrintable(QString(shown.prompt).replace("\n", "\\n")));
    }
}

// The child's side: the program started on the folder (its first argument), then, signed in, each further
// argument chosen in Opzioni > Percorso dati and confirmed. To standard output: whether it started, each
// box shown on a line of its own, line ends as "\n", and after each choice what the window's data path
// shows and the clinic file the program goes on with.
int startOnTheFolder(const QStringList& arguments) {
    const QString programFolder = arguments.at(0);
    qputenv("XDG_DATA_HOME", (programFolder + "/userdata").toUtf8());
    RegisterWindows();
    ScopedRecordingMsgBox box;
    ScopedRecordingDialogs dialogs;
    const bool started = Main(programFolder, "veltrix", "");
    std::printf("started: %d\n", started ? 1 : 0);
    printBoxes(*box);
    if (started && arguments.size() > 1) {
        if (!signInFromTheSplash()) {
            std::fprintf(stderr, "the sign-in did not reach the main window\n");
            return 4;
        }
        for (const QString& chosen : arguments.mid(1)) {
            box->clear();
            QTimer::singleShot(0, [&] {
                QWidget* options = QApplication::activeModalWidget();
                if (!options || options->objectName() != QLatin1String("frmOptions")) {
                    std::printf("no options window\n");
                    return;
                }
                dialogs->files = {chosen};
                options->findChild<QPushButton*>("cmdSelPath")->click();
                options->findChild<QPushButton*>("cmdAzione(1)")->click();
                printBoxes(*box);
                if (options->isVisible()) {
                    std::printf("data path: %s\n",
                                qPrintable(options->findChild<QLabel*>("lblDataPath")->text()));
                    options->findChild<QPushButton*>("cmdAzione(0)")->click();
                }
            });
            visibleWindow("frmMDI")->findChild<QAction*>("mnuOptions")->trigger();
            std::printf("in use: %s\n", qPrintable(gDbFile));
        }
    }
    EndRun();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::fflush(stdout);
    return 0;
}

const bool startOnTheFolderRegistered = child::registerRole("start-on-the-folder", startOnTheFolder);

// A program folder with the shipped settings; a clinic file with one user in "share", the folder on the
// network, and another in "local"; "links" a local folder whose clinic file is a link to the one on the
// share, and "share/links" a folder on the share whose clinic file is a link to the local one.
class NetworkShare : public ::testing::Test {
protected:
    void SetUp() override {
        QFile ini(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        shippedIni = ini.readAll();
        program.copyBuiltFonts();
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), configFile()));
        for (const char* folder : {"share/links", "local", "links"}) {
            ASSERT_TRUE(QDir().mkpath(program.file(folder)));
        }
        for (const QString& file : {sharedFile(), localFile()}) {
            CreateClinicDatabase(file);
            QSqlDatabase c = db::openClinic("test:setup", file);
            db::exec(c,
                     "INSERT INTO tblUsers (username, password, fullname, userenabled, usertype_id) "
                     "VALUES ('anna', 'Segreta', 'Anna Bianchi', 1, 1)");
            db::release(c);
        }
        ASSERT_TRUE(QFile::link(sharedFile(), program.file("links/VELTRIX.db")));
        ASSERT_TRUE(QFile::link(localFile(), program.file("share/links/VELTRIX.db")));
        // What the engine left beside the files it made.
        for (const QString& file : {sharedFile(), localFile()}) {
            for (const char* suffix : {"-wal", "-shm"}) {
                ASSERT_TRUE(!QFileInfo::exists(file + suffix) || QFile::remove(file + suffix));
            }
        }
    }

    QString configFile() const { return program.file("VELTRIXCFG.db"); }
    QString sharedFile() const { return program.file("share/VELTRIX.db"); }
    QString localFile() const { return program.file("local/VELTRIX.db"); }
    // The file on the share as the program names it: where the links lead.
    QString sharedFileNamed() const {
        return QDir::toNativeSeparators(QFileInfo(sharedFile()).canonicalFilePath());
    }

    // The program started with its clinic file in that folder of the program folder, then the files chosen
    // in the options: what it wrote, its lines those the child writes.
    QStringList run(const char* clinicFolder, const QStringList& chosen = {}) {
        program.writeFile("veltrix.ini",
                          QByteArray(shippedIni)
                              .replace("DB_FULL_PATH=\r\n",
                                       "DB_FULL_PATH=" + program.file(clinicFolder).toUtf8() + "/\r\n"));
        QProcessEnvironment env;
        env.insert("LD_PRELOAD", VELTRIX_NETWORK_SHARE);
        env.insert("VELTRIX_NETWORK_FOLDER", program.file("share"));
        // The sanitizers' run-time comes after the preloaded library.
        env.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        const auto started = child::start("start-on-the-folder", QStringList{program.path()} + chosen, env);
        if (!started->waitForFinished(120000)) {
            ADD_FAILURE() << "the program did not end";
            return {};
        }
        const std::string output = child::outputOf(*started);
        EXPECT_EQ(started->exitCode(), 0) << output;
        QStringList lines = QString::fromStdString(output).split('\n', Qt::SkipEmptyParts);
        lines.removeIf([](const QString& line) {
            return !line.startsWith("started: ") && !line.startsWith("box: ") &&
                   !line.startsWith("data path: ") && !line.startsWith("in use: ") &&
                   !line.startsWith("no options window");
        });
        return lines;
    }

    TempProgramFolder program;
    QByteArray shippedIni;
};

}  // namespace

// The start refuses the clinic file on the share, and the one a link in a local folder leads to there,
// naming the file on the share in the user's language; the file stays as it was with nothing beside it.
// The file on a local disk starts, also through a link on the share.
TEST_F(NetworkShare, TheStartRefusesAClinicFileOnTheShareAndOneALinkLeadsTo) {
    const QString refused = italianLabel(configFile(), kOnANetwork);
    ASSERT_TRUE(refused.contains("%1")) << refused.toStdString();
    const QString told = "box: " + QString(refused).arg(sharedFileNamed()).replace("\n", "\\n");
    const struct {
        const char* what;
        const char* clinicFolder;
        QStringList shows;
    } cases[] = {
        {"in the folder on the share", "share", {"started: 0", told}},
        {"through a link in a local folder", "links", {"started: 0", told}},
        {"on a local disk through a link on the share", "share/links", {"started: 1"}},
        {"on a local disk", "local", {"started: 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = bytesOf(sharedFile());
        const QStringList beside = entriesOf(program.file("share"));
        EXPECT_EQ(run(c.clinicFolder).join('\n').toStdString(), c.shows.join('\n').toStdString());
        EXPECT_TRUE(bytesOf(sharedFile()) == before) << "the file on the share was written";
        EXPECT_EQ(entriesOf(program.file("share")), beside);
    }
}

// Chosen in the options, the clinic file on the share and the one a link in a local folder leads to there
// are refused, naming the file on the share, and the program goes on with its local file.
TEST_F(NetworkShare, TheOptionsRefuseAClinicFileOnTheShareAndOneALinkLeadsTo) {
    const QString refused = italianLabel(configFile(), kOnANetwork);
    const QString notTaken = italianLabel(configFile(), kFileNotTaken);
    ASSERT_FALSE(refused.isEmpty());
    ASSERT_FALSE(notTaken.isEmpty());
    const QString told = "box: " + QString(refused.arg(sharedFileNamed()) + "\n\n" +
                                           notTaken.arg(QDir::toNativeSeparators(localFile())))
                                       .replace("\n", "\\n");
    const QStringList choice = {told, "data path: " + localFile(), "in use: " + localFile()};
    const QByteArray before = bytesOf(sharedFile());
    const QStringList beside = entriesOf(program.file("share"));

    const QStringList shown = run("local", {sharedFile(), program.file("links/VELTRIX.db")});
    EXPECT_EQ(shown.join('\n').toStdString(),
              (QStringList{"started: 1"} + choice + choice).join('\n').toStdString());
    EXPECT_TRUE(bytesOf(sharedFile()) == before) << "the file on the share was written";
    EXPECT_EQ(entriesOf(program.file("share")), beside);
    EXPECT_TRUE(
        program.readFile("veltrix.ini").contains("DB_FULL_PATH=" + program.file("local").toUtf8() + "/\r\n"));
}
