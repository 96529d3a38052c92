/*
 * Checks a CTolvan link from both ends: the result file it writes into a sub-folder of the program
 * folder, and the external program it starts. Cases put a command line in gCommandLine and a
 * folder or program path in gAppOptions, call SaveDataTest or LaunchTolvan, and then look at the
 * disk, the recorded message boxes and the recorded starts. A refusal shows up as a single message
 * box with nothing written or started, so the box is cleared wherever one step follows another.
 * The last test does without the fixture and its recorders, and starts a real script that reports
 * the arguments it received.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/cappoptions.h"
#include "core/ctolvan.h"
#include "core/generale.h"
#include "core/labels.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/recordingshell.h"
#include "support/tempprogramfolder.h"

namespace {

// Holds all three tokens a link needs to be enabled; tests about the tokens replace it in
// gCommandLine.
const QString kStarted = QStringLiteral("IDP=5 IDV=7 FIELD=VA");

// The recorders are members, so they are in place before SetUp runs and until the test object is
// destroyed.
class Tolvan : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // The folder has to exist before a save: the refusal test shows that a missing one is
        // reported, not created.
        ASSERT_TRUE(QDir(folder.path()).mkpath("TestData"));
        ASSERT_TRUE(QDir(outside.path()).mkpath("."));
        gAppOptions = std::make_unique<CAppOptions>();
        // The path is taken from the program folder and needs its leading slash; "TestData/"
        // without it is among the refused paths.
        gAppOptions->setTestDataPath(QStringLiteral("/TestData/"));
        gAppOptions->setTolvanFullExePath(QStringLiteral("/opt/tolvan/tolvan"));
        gCommandLine = kStarted;
    }
    // Both globals outlive the test object, so they are emptied here, before the base class takes
    // down what it set up.
    void TearDown() override {
        gCommandLine.clear();
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }

    QString result(const QString& name = QStringLiteral("tolvanout.txt")) const {
        return folder.file(QStringLiteral("TestData/") + name);
    }
    // The fixed content lets a test see later whether a file was written through a link. The
    // function returns void because ASSERT_TRUE can only leave such a function; a failure here
    // ends the helper, not the calling test.
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    // Hidden and System entries are listed too, so a leftover temporary file or a link to a
    // missing target cannot go unnoticed in an exact comparison.
    QStringList resultFolderEntries() const {
        return QDir(folder.file("TestData"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    TempProgramFolder folder;
    QTemporaryDir outside;
    ScopedRecordingMsgBox box;
    ScopedRecordingShell shell;
    // Constructed before SetUp fills gCommandLine and gAppOptions, so the tests that use it rely
    // on both being read at the call, not in the constructor.
    CTolvan link{folder.path()};
};

}  // namespace

// Only blanks separate tokens, names match by exact case, and "IDP=" without a value still counts.
// The last token of a name decides, even a rejected one: "IDP=5 ... IDP=\x1b" ends with an empty
// idp, not with 5. A tab or line break does not separate; it stays inside its token and makes that
// token empty.
TEST_F(Tolvan, TokensAndTheEnabledTest) {
    const struct {
        const char* commandLine;
        bool enabled;
        const char* idp;
        const char* idv;
        const char* field;
    } cases[] = {
        {"IDP=5 IDV=7 FIELD=VA", true, "IDP=5", "IDV=7", "FIELD=VA"},
        {"idp=5 IDV=7 FIELD=VA", false, "", "IDV=7", "FIELD=VA"},
        {"IDP= IDV=7 FIELD=VA", true, "IDP=", "IDV=7", "FIELD=VA"},
        {"IDP=5   junk IDV=7  FIELD=VA", true, "IDP=5", "IDV=7", "FIELD=VA"},
        {"FIELD=VA OTHER=1 IDV=7 IDP=5", true, "IDP=5", "IDV=7", "FIELD=VA"},
        {"IDP=1 IDV=7 FIELD=VA IDP=2", true, "IDP=2", "IDV=7", "FIELD=VA"},
        {"FIELD=V=A IDP=5 IDV=7", true, "IDP=5", "IDV=7", "FIELD=V=A"},
        {"IDP=5 IDV=7", false, "IDP=5", "IDV=7", ""},
        {"IDP =5 IDV=7 FIELD=VA", false, "", "IDV=7", "FIELD=VA"},
        {"", false, "", "", ""},
        {"IDP=5\tX IDV=7 FIELD=VA", false, "", "IDV=7", "FIELD=VA"},
        {"IDP=5 IDV=7 FIELD=VA\r\nTESTCODE=X", false, "IDP=5", "IDV=7", ""},
        {"IDP=5 IDV=7 FIELD=VA IDP=\x1b", false, "", "IDV=7", "FIELD=VA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        gCommandLine = QString::fromLatin1(c.commandLine);
        // A new link for each row, so tokens read for one command line cannot pass for those of
        // the next.
        CTolvan fresh(folder.path());
        EXPECT_EQ(fresh.isEnabled(), c.enabled);
        // With an empty command line LoadParams is called directly, to show that it copes with
        // nothing to split; the other rows get their tokens without this call.
        if (gCommandLine.isEmpty()) {
            fresh.LoadParams();
        }
        EXPECT_EQ(fresh.idpToken(), c.idp);
        EXPECT_EQ(fresh.idvToken(), c.idv);
        EXPECT_EQ(fresh.fieldToken(), c.field);
    }
}

// Compares the written bytes with stored files. Rows of types 1 to 3 carry their number in value,
// 5 and 6 in value2, and 7 in neither, with 9.99 in the place left over. The last row expects the
// same file as the first, although its folder has no closing slash, and the cp1252 row writes the
// folder with backslashes.
TEST_F(Tolvan, ResultFileForEachTestType) {
    const struct {
        const char* golden;
        int type;
        double value;
        double value2;
        int eye;
        QLocale locale;
        const char* commandLine;
        const char* testDataPath;
    } cases[] = {
        {"logmar.txt", 1, 0.8, 9.99, 2, dotLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData/"},
        {"logmar_comma.txt", 1, 0.8, 9.99, 2, commaLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData/"},
        {"etdrs.txt", 2, 0.5, 9.99, 2, dotLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData/"},
        {"flag.txt", 3, 1.0, 9.99, 2, dotLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData/"},
        {"pellirobson.txt", 5, 9.99, 1.65, 2, dotLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData/"},
        {"mars.txt", 6, 9.99, 1.5, 2, dotLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData/"},
        {"binocular.txt", 7, 9.99, 9.99, 1, dotLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData/"},
        {"cp1252.txt", 1, 1234.5, 9.99, 2, dotLocale(), "IDP=5 IDV=7 FIELD=Acuit\u00e0", "\\TestData\\"},
        {"logmar.txt", 1, 0.8, 9.99, 2, dotLocale(), "IDP=5 IDV=7 FIELD=VA", "/TestData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        // Has to be set before the save: the same number is expected in a different file,
        // logmar_comma.txt, under the comma locale.
        const ScopedLocale locale(c.locale);
        // The à in the cp1252 row is UTF-8 in the source literal; read as Latin-1 it would become
        // two characters.
        gCommandLine = QString::fromUtf8(c.commandLine);
        gAppOptions->setTestDataPath(QString::fromLatin1(c.testDataPath));
        link.SaveDataTest(c.type, c.value, c.value2, c.eye);
        EXPECT_EQ(folder.readFile("TestData/tolvanout.txt").toStdString(),
                  TempProgramFolder::testData(QStringLiteral("tolvan/") + c.golden).toStdString());
        // Each save replaces the result of the row before and leaves no working file beside it.
        EXPECT_EQ(resultFolderEntries(), QStringList{"tolvanout.txt"});
    }
    EXPECT_TRUE(box->shown().empty());
}

// The type has to be checked before the folder is emptied: for an unknown type the old file
// survives and no message appears.
TEST_F(Tolvan, OtherTestTypesWriteNothingAndEmptyNothing) {
    touch(result("old.txt"));
    for (int type : {0, 4, 8, 9, 10, -1}) {
        link.SaveDataTest(type, 0.8, 0.8, 1);
        EXPECT_EQ(resultFolderEntries(), QStringList{"old.txt"}) << type;
    }
    EXPECT_TRUE(box->shown().empty());
}

// Emptying removes files, hidden ones included, but does not go into sub-folders or touch the
// program folder above.
TEST_F(Tolvan, EmptiesOnlyTheFilesOfTheResultFolder) {
    touch(result("old.txt"));
    touch(result(".hidden"));
    touch(result("tolvanout.txt"));
    ASSERT_TRUE(QDir(folder.file("TestData")).mkpath("sub"));
    touch(result("sub/keep.txt"));
    touch(folder.file("keep.txt"));
    const QString victim = QDir(outside.path()).filePath("victim.txt");
    touch(victim);
    // The link itself counts as a file of the folder and must go, while its target outside keeps
    // its content.
    ASSERT_TRUE(QFile::link(victim, result("link.txt")));

    link.SaveDataTest(1, 0.8, 0, 0);
    EXPECT_EQ(resultFolderEntries(), (QStringList{"sub", "tolvanout.txt"}));
    EXPECT_TRUE(QFile::exists(result("sub/keep.txt")));
    EXPECT_TRUE(QFile::exists(folder.file("keep.txt")));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "old\r\n");
}

// Covers the empty path, the program folder itself, a missing leading slash, a missing folder,
// ways out through ".." or a link, and a file in place of a folder. A refused save must not empty
// anything first, hence the keep.txt files in both places.
TEST_F(Tolvan, ResultFolderOutsideTheProgramFolderIsRefused) {
    touch(folder.file("keep.txt"));
    touch(result("keep.txt"));
    touch(QDir(outside.path()).filePath("victim.txt"));
    ASSERT_TRUE(QFile::link(outside.path(), folder.file("escape")));
    // Leads from the program folder to a folder that does exist, so this row is refused for where
    // it lies and not because it is missing.
    const QString relativeOutside = QDir(folder.path()).relativeFilePath(outside.path());
    for (const QString& path :
         {QString(), QStringLiteral("/"), QStringLiteral("/./"), QStringLiteral("TestData/"),
          QStringLiteral("/Missing/"), QStringLiteral("/../"), QStringLiteral("/escape/"),
          QStringLiteral("/TestData/keep.txt"), QLatin1Char('/') + relativeOutside + QLatin1Char('/')}) {
        SCOPED_TRACE(path.toStdString());
        box->clear();
        gAppOptions->setTestDataPath(path);
        link.SaveDataTest(1, 0.8, 0, 0);
        ASSERT_EQ(box->shown().size(), 1u);
        // Only the start is compared, since the reason after the label differs from path to path.
        EXPECT_TRUE(box->shown()[0].prompt.startsWith(GetLabel(1330)));
        EXPECT_EQ(box->shown()[0].title, GetLabel(12));
        EXPECT_TRUE(QFile::exists(folder.file("keep.txt")));
        EXPECT_TRUE(QFile::exists(result("keep.txt")));
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{"victim.txt"});

        box->clear();
        // A folder unfit for results also stops the program from being started, with a message of
        // its own.
        link.LaunchTolvan();
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1331));
        EXPECT_TRUE(shell->started.empty());
    }
    // The same link works once the path is good, so a refusal leaves nothing behind in it. The
    // single start recorded is this one, as the loop added none.
    gAppOptions->setTestDataPath(QStringLiteral("/TestData/"));
    box->clear();
    link.SaveDataTest(1, 0.8, 0, 0);
    link.LaunchTolvan();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(shell->started.size(), 1u);
}

// Folders the program itself uses lie inside the program folder and would pass the location test,
// yet emptying them would destroy its data. They are recognised by what a path resolves to, not by
// how it is spelled.
TEST_F(Tolvan, ProgramsOwnFolderIsRefusedAsTheResultFolder) {
    ASSERT_TRUE(QDir(folder.path()).mkpath("db"));
    for (const char* own : {"fonts", "RPT", "images", "brisvuedata"}) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(own));
    }
    // An unremarkable name that resolves to fonts, so comparing names alone would let it through.
    ASSERT_TRUE(QFile::link(folder.file("fonts"), folder.file("Results")));
    // The clinic database named through a link still has its folder.
    ASSERT_TRUE(QFile::link(folder.file("db"), folder.file("dblink")));
    // The database path runs through dblink while the refused path is "/db/"; the two match only
    // after links are resolved on both sides.
    gDbFile = folder.file("dblink/VELTRIX.db");
    for (const char* path :
         {"/fonts/", "/RPT/", "\\images\\", "/brisvuedata/", "/db/", "/Results/", "/TestData/../fonts"}) {
        SCOPED_TRACE(path);
        // Resolved so that keep.txt lands in the real folder, whatever link, backslash or ".." the
        // row uses.
        const QString own =
            QFileInfo(folder.path() + QString::fromLatin1(path).replace('\\', '/')).canonicalFilePath();
        touch(QDir(own).filePath("keep.txt"));
        box->clear();
        gAppOptions->setTestDataPath(QString::fromLatin1(path));
        link.SaveDataTest(1, 0.8, 0, 0);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(1330) + ": " + GetLabel(1340));
        EXPECT_EQ(QDir(own).entryList(QDir::Files), QStringList{"keep.txt"});
    }
    // The clinic database beside the program leaves every sub-folder free.
    gDbFile = folder.file("VELTRIX.db");
    // The database folder is now the program folder itself. Refusing everything beneath it would
    // leave no usable result folder, so only the folder itself may be barred.
    gAppOptions->setTestDataPath(QStringLiteral("/TestData/"));
    box->clear();
    link.SaveDataTest(1, 0.8, 0, 0);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(resultFolderEntries(), QStringList{"tolvanout.txt"});
}

// While results are written, another process keeps putting links to a file outside the program folder in
// place of the result file, of every other entry of the result folder, or of the result folder itself.
TEST_F(Tolvan, LinkRaceNeverWritesOutsideTheResultFolder) {
    enum class Race { Entries, Folder };
    const QString victim = QDir(outside.path()).filePath("victim.txt");
    touch(victim);
    const QByteArray resultDir = QFile::encodeName(folder.file("TestData"));
    const QByteArray movedDir = resultDir + ".real";
    for (const Race race : {Race::Entries, Race::Folder}) {
        SCOPED_TRACE(race == Race::Entries ? "entries" : "folder");
        std::atomic<bool> stop{false};
        // The thread works until stop is set, always finishing the round it has begun.
        std::thread racer([&] {
            const QByteArray target = QFile::encodeName(race == Race::Entries ? victim : outside.path());
            const QByteArray spare = resultDir + "/.racer";
            while (!stop) {
                if (race == Race::Folder) {
                    // Moves the real folder aside, puts a link in its place for a moment, then
                    // undoes both, so a save can meet either one between two of its steps.
                    if (::rename(resultDir.constData(), movedDir.constData()) == 0) {
                        ::symlink(target.constData(), resultDir.constData());
                        std::this_thread::yield();
                        ::unlink(resultDir.constData());
                        ::rename(movedDir.constData(), resultDir.constData());
                    }
                    continue;
                }
                // Named even while absent, so a link may also appear just before the result file
                // is created.
                QByteArrayList names{"tolvanout.txt"};
                for (const QString& name :
                     QDir(QFile::decodeName(resultDir))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                    names.append(QFile::encodeName(name));
                }
                for (const QByteArray& name : names) {
                    // The link is made under a spare name and renamed over the entry, because
                    // symlink fails on an existing name while rename replaces it in one step.
                    if (name != ".racer" && ::symlink(target.constData(), spare.constData()) == 0) {
                        ::rename(spare.constData(), (resultDir + '/' + name).constData());
                    }
                }
            }
        });
        // The messages of these saves are not checked, as one that meets a link may be refused;
        // what counts is that nothing outside changes.
        for (int i = 0; i < 100; ++i) {
            link.SaveDataTest(1, 0.8, 0, 0);
        }
        stop = true;
        // Joined before the disk is read, so the racer has finished moving the real folder back.
        racer.join();

        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::ReadOnly));
        EXPECT_EQ(v.readAll(), "old\r\n");
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"victim.txt"});
        // Drops refusals gathered during the race. The save that follows must succeed and clear
        // away the racer's leftover links.
        box->clear();
        link.SaveDataTest(1, 0.8, 0, 0);
        EXPECT_TRUE(box->shown().empty());
        EXPECT_EQ(resultFolderEntries(), QStringList{"tolvanout.txt"});
        EXPECT_FALSE(QFileInfo(result()).isSymLink());
    }
}

// The file never gets group or other write permission, even under umask 0; a stricter umask still
// takes more away, so 077 leaves the owner alone.
TEST_F(Tolvan, ResultFileIsNotWritableByOthers) {
    const struct {
        mode_t umask;
        QFile::Permissions permissions;
    } cases[] = {
        {0, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {022, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {077, QFile::ReadOwner | QFile::WriteOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        // The umask belongs to the whole process, so it is put back straight after the save.
        const mode_t previous = ::umask(c.umask);
        link.SaveDataTest(1, 0.8, 0, 0);
        ::umask(previous);
        // Qt also reports what the current user may do, in bits of its own; they are masked out to
        // compare owner, group and others only.
        const QFile::Permissions unixBits = ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_EQ(QFile::permissions(result()) & unixBits, c.permissions);
    }
    EXPECT_TRUE(box->shown().empty());
}

// Greek capital omega has no code in Windows-1252. The save reports this and leaves no partial
// file.
TEST_F(Tolvan, CharacterOutsideTheCodePageIsReported) {
    gCommandLine = QStringLiteral("IDP=5 IDV=7 FIELD=\u03a9");
    link.SaveDataTest(1, 0.8, 0, 0);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(1330) + ": " + GetLabel(1333));
    EXPECT_TRUE(resultFolderEntries().isEmpty());
}

// Arguments travel as a list, so shell characters stay plain text. The token with a line break
// becomes an empty argument instead of being dropped, which keeps IDV in third place. FIELD is not
// passed on.
TEST_F(Tolvan, LaunchPassesTypeAndTheTwoTokensAsArguments) {
    const struct {
        const char* commandLine;
        QStringList arguments;
    } cases[] = {
        {"IDP=5 IDV=7 FIELD=VA", {"TYPE=1", "IDP=5", "IDV=7"}},
        {"IDP=12 IDV=3 FIELD=VA", {"TYPE=1", "IDP=12", "IDV=3"}},
        {"IDP=5;rm$IFS-rf IDV=$(id)|x FIELD=VA", {"TYPE=1", "IDP=5;rm$IFS-rf", "IDV=$(id)|x"}},
        {"IDP=5\n--flag IDV=7 FIELD=VA", {"TYPE=1", "", "IDV=7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        shell->started.clear();
        gCommandLine = QString::fromLatin1(c.commandLine);
        CTolvan fresh(folder.path());
        fresh.LaunchTolvan();
        ASSERT_EQ(shell->started.size(), 1u);
        EXPECT_EQ(shell->started[0].program, "/opt/tolvan/tolvan");
        EXPECT_EQ(shell->started[0].arguments, c.arguments);
    }
    EXPECT_TRUE(box->shown().empty());
}

// The text of a failed start is shown as it comes, with an empty title and only an OK button.
TEST_F(Tolvan, FailedStartShowsItsReason) {
    shell->startError = QStringLiteral("execv: No such file or directory");
    link.LaunchTolvan();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, "execv: No such file or directory");
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly);
    EXPECT_EQ(box->shown()[0].title, "");
}

TEST(TolvanProgram, ReceivesExactlyItsThreeArguments) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = QDir(dir.path()).filePath("tolvan");
    {
        // The inner block closes the script before it is run, so its text is on disk and no write
        // handle remains open.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes the argument count and then each argument on its own line. The finished file is
        // renamed to tolvan.args, so once that name exists its content is complete.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
    }
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct Restore {
        // A destructor clears the globals even when an ASSERT leaves the test early.
        ~Restore() {
            gCommandLine.clear();
            gAppOptions.reset();
        }
    } restore;
    gAppOptions = std::make_unique<CAppOptions>();
    gAppOptions->setTolvanFullExePath(program);
    gCommandLine = QStringLiteral("IDP=5;echo$IFS'x' IDV=$(id)|x FIELD=VA");

    CTolvan(dir.path()).LaunchTolvan();
    QFile args(program + ".args");
    // The start does not wait for the program to end, so the test polls for its output for up to
    // ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return args.exists(); }, 10000));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll().toStdString(), "3\nTYPE=1\nIDP=5;echo$IFS'x'\nIDV=$(id)|x\n");
}
