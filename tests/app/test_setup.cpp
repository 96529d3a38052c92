#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "core/database.h"
#include "core/updatelocaldatabase.h"
#include "records/passwords.h"
#include "support/filemodes.h"
#include "support/sqlitetool.h"
#include "support/tempprogramfolder.h"

namespace {

constexpr char kPassword[] = "Iniziale-2026";

// A program folder with the shipped settings and nothing else.
void writeShippedIni(const TempProgramFolder& folder) {
    QFile ini(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    folder.writeFile("veltrix.ini", ini.readAll());
}

struct SetupRun {
    int exitCode = -1;
    std::string output;
};

// The set-up on the folder, as scripts/run starts it. With a room, on a disk that has room for that many
// bytes of writes; with a trace, every write to a file noted there. With a preload, that library and its
// settings in the set-up.
struct Preload {
    const char* library = nullptr;
    std::vector<std::pair<const char*, QString>> settings;
};

SetupRun runSetup(const TempProgramFolder& folder, std::optional<qint64> room = {}, const QString& trace = {},
                  bool givesPassword = true, const Preload& preload = {}) {
    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (givesPassword) {
        env.insert("VELTRIX_ADMIN_PASSWORD", kPassword);
    } else {
        env.remove("VELTRIX_ADMIN_PASSWORD");
    }
    if (room || !trace.isEmpty()) {
        env.insert("LD_PRELOAD", VELTRIX_FULL_DISK);
        env.insert("VELTRIX_DISK_ROOM", room ? QString::number(*room) : QString());
        env.insert("VELTRIX_DISK_TRACE", trace);
    }
    if (preload.library) {
        env.insert("LD_PRELOAD", preload.library);
        for (const auto& [name, value] : preload.settings) {
            env.insert(name, value);
        }
    }
    if (env.contains("LD_PRELOAD")) {
        // The sanitizers' run-time comes after the preloaded library.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    }
    setup.setProcessEnvironment(env);
    setup.start(QStringLiteral(VELTRIX_PROGRAM_DIR "/veltrix-setup"), {folder.path()});
    if (!setup.waitForFinished(120000)) {
        ADD_FAILURE() << "the set-up did not end";
        return {};
    }
    return {setup.exitCode(), (setup.readAllStandardOutput() + setup.readAllStandardError()).toStdString()};
}

// The folder's entries, hidden ones too, by name.
std::string entriesOf(const TempProgramFolder& folder) {
    return QDir(folder.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

// Each user of the clinic file as "name type", and whether the password signs the administrator in.
std::vector<std::string> usersOf(const QString& file, bool* administratorSignsIn = nullptr,
                                 const QString& password = kPassword) {
    std::vector<std::string> users;
    QSqlDatabase c = db::openClinic("setup-check", file);
    {
        QSqlQuery q =
            db::select(c,
                       "SELECT u.username, t.usertypecode, u.password FROM tblUsers u "
                       "LEFT JOIN tblUserTypes t ON t.usertype_id = u.usertype_id ORDER BY u.user_id");
        while (q.next()) {
            users.push_back((q.value(0).toString() + " " + q.value(1).toString()).toStdString());
            if (administratorSignsIn && q.value(0).toString() == "admin") {
                *administratorSignsIn = CheckPassword(password, q.value(2).toString());
            }
        }
    }
    db::release(c);
    return users;
}

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The empty file that the engine's own tool leaves when it is pointed at a clinic file that is not there.
void makeEmptyClinicFile(const QString& file) {
    ASSERT_FALSE(QFileInfo::exists(file));
    const SqliteToolRun looked = sqliteTool(file, "PRAGMA integrity_check");
    ASSERT_EQ(looked.exitCode, 0) << looked.output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(QFileInfo(file).size(), 0);
}

}  // namespace

// The first-start preparation creates the clinic database its owner's alone, whatever the umask.
TEST(Setup, CreatesTheClinicDatabaseOwnerOnly) {
    TempProgramFolder folder;
    writeShippedIni(folder);
    SetupRun setup;
    {
        ScopedUmask umask(022);
        setup = runSetup(folder);
    }
    ASSERT_EQ(setup.exitCode, 0) << setup.output;

    const QString file = folder.file("VELTRIX.db");
    EXPECT_EQ(modeOf(file), "600");
    QSqlDatabase c = db::openClinic("setup-check", file);
    EXPECT_EQ(modeOf(file + "-wal"), "600");
    EXPECT_EQ(modeOf(file + "-shm"), "600");
    db::release(c);
    EXPECT_EQ(usersOf(file), std::vector<std::string>{"admin A"});
    EXPECT_EQ(entriesOf(folder), "VELTRIX.db veltrix.ini");
}

// Wherever the disk fills during the set-up, it ends with a failure and leaves the folder as it found it:
// no clinic file that nobody can sign in to (an empty one stays empty), so that the next run, with room,
// creates the administrator.
TEST(Setup, ADiskThatFillsDuringTheSetUpLeavesNoClinicFileWithoutItsAdministrator) {
    const struct {
        const char* what;
        bool emptyFile;
        const char* entries;
    } starts[] = {
        {"no clinic file", false, "veltrix.ini"},
        {"an empty clinic file", true, "VELTRIX.db veltrix.ini"},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        const auto prepare = [&](const TempProgramFolder& f) {
            writeShippedIni(f);
            if (start.emptyFile) {
                makeEmptyClinicFile(f.file("VELTRIX.db"));
            }
        };
        // Every write of a set-up with room enough, in order.
        struct Write {
            qint64 bytes;
            QString file;
        };
        std::vector<Write> writes;
        {
            TempProgramFolder traced;
            prepare(traced);
            const QString trace = traced.file("writes.txt");
            const SetupRun setup = runSetup(traced, std::nullopt, trace);
            ASSERT_EQ(setup.exitCode, 0) << setup.output;
            for (const QByteArray& line : bytesOf(trace).split('\n')) {
                const qsizetype space = line.indexOf(' ');
                if (space > 0) {
                    writes.push_back(
                        {line.left(space).toLongLong(), QString::fromLocal8Bit(line.mid(space + 1))});
                }
            }
        }
        ASSERT_FALSE(writes.empty());

        // The disk fills at the first write of each run of writes to one file (the new file, its journals
        // and log, the log's index, while the tables are made, the administrator added, and all of it
        // folded into the file) and halfway through each run of several.
        std::vector<qint64> rooms;
        std::vector<qint64> before(writes.size() + 1, 0);
        for (size_t i = 0; i < writes.size(); ++i) {
            before[i + 1] = before[i] + writes[i].bytes;
        }
        for (size_t first = 0; first < writes.size();) {
            size_t end = first + 1;
            while (end < writes.size() && writes[end].file == writes[first].file) {
                ++end;
            }
            rooms.push_back(before[first]);
            if (end - first > 1) {
                rooms.push_back(before[first + (end - first) / 2]);
            }
            first = end;
        }
        std::sort(rooms.begin(), rooms.end());
        rooms.erase(std::unique(rooms.begin(), rooms.end()), rooms.end());
        for (const qint64 room : rooms) {
            SCOPED_TRACE(room);
            TempProgramFolder folder;
            prepare(folder);
            const SetupRun full = runSetup(folder, room);
            EXPECT_NE(full.exitCode, 0) << full.output;
            EXPECT_EQ(entriesOf(folder), start.entries);
            if (start.emptyFile) {
                EXPECT_EQ(QFileInfo(folder.file("VELTRIX.db")).size(), 0);
            }

            if (room == rooms.back()) {
                const SetupRun next = runSetup(folder);
                ASSERT_EQ(next.exitCode, 0) << next.output;
                bool signsIn = false;
                EXPECT_EQ(usersOf(folder.file("VELTRIX.db"), &signsIn), std::vector<std::string>{"admin A"});
                EXPECT_TRUE(signsIn);
            }
        }
    }
}

// Another clinic file put in place just as the set-up, which found none, puts its new one there (another
// set-up, or a copy restored at that moment): that file stays byte for byte as it was, and the set-up says
// so and fails, with nothing of its own left beside it. Also on a file system whose rename cannot be told
// not to replace.
TEST(Setup, AClinicFileThatAppearsAsTheNewOneIsPutInPlaceIsLeftAsItWas) {
    const struct {
        const char* what;
        bool renameWithoutFlags;
    } fileSystems[] = {{"a rename that refuses to replace", false}, {"a rename without flags", true}};
    for (const auto& fileSystem : fileSystems) {
        SCOPED_TRACE(fileSystem.what);
        TempProgramFolder folder;
        writeShippedIni(folder);
        const QString file = folder.file("VELTRIX.db");
        // The other file, made aside in a folder of its own on the same file system.
        const QString other = folder.file("aside/VELTRIX.db");
        ASSERT_TRUE(QDir().mkpath(folder.file("aside")));
        CreateClinicDatabase(other);
        {
            QSqlDatabase made = db::openClinic("setup-other", other);
            db::exec(made, "INSERT INTO tblUsers (username, userenabled, usertype_id) VALUES ('anna', 1, 2)");
            db::release(made);
        }
        const QByteArray before = bytesOf(other);
        ASSERT_FALSE(before.isEmpty());

        const SetupRun setup =
            runSetup(folder, std::nullopt, {}, true,
                     {VELTRIX_APPEARING_FILE_LIBRARY,
                      {{"VELTRIX_APPEARS_AT", file},
                       {"VELTRIX_APPEARING_FILE", other},
                       {"VELTRIX_NO_RENAME_FLAGS", fileSystem.renameWithoutFlags ? "1" : ""}}});
        EXPECT_NE(setup.exitCode, 0) << setup.output;
        EXPECT_NE(setup.output.find(
                      ("Another file " + file + " appeared meanwhile and was left as it was").toStdString()),
                  std::string::npos)
            << setup.output;
        EXPECT_TRUE(bytesOf(file) == before) << "the file that appeared was replaced";
        EXPECT_EQ(entriesOf(folder), "VELTRIX.db aside veltrix.ini");
    }
}

// A link at the clinic file's name whose file is not there (a share not reached at the moment): the set-up
// takes the name for taken and leaves the link as it was, also where the file system has no rename that can
// be told not to replace, and no hard links either.
TEST(Setup, ALinkToAFileNotThereAtTheNameIsLeftAsItWas) {
    const struct {
        const char* what;
        const char* noRenameFlags;
        const char* noHardLinks;
    } fileSystems[] = {
        {"a rename that refuses to replace", "", ""},
        {"a rename without flags", "1", ""},
        {"a rename without flags and no hard links", "1", "1"},
    };
    for (const auto& fileSystem : fileSystems) {
        SCOPED_TRACE(fileSystem.what);
        TempProgramFolder folder;
        writeShippedIni(folder);
        const QString file = folder.file("VELTRIX.db");
        const QString target = folder.file("share/VELTRIX.db");
        ASSERT_TRUE(QFile::link(target, file));

        const SetupRun setup = runSetup(folder, std::nullopt, {}, true,
                                        {VELTRIX_APPEARING_FILE_LIBRARY,
                                         {{"VELTRIX_NO_RENAME_FLAGS", fileSystem.noRenameFlags},
                                          {"VELTRIX_NO_HARD_LINKS", fileSystem.noHardLinks}}});
        EXPECT_NE(setup.exitCode, 0) << setup.output;
        EXPECT_NE(setup.output.find(
                      ("Another file " + file + " appeared meanwhile and was left as it was").toStdString()),
                  std::string::npos)
            << setup.output;
        EXPECT_TRUE(QFileInfo(file).isSymLink()) << "the link was replaced";
        EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
        EXPECT_FALSE(QFileInfo::exists(target));
        // A link that leads nowhere is listed among the system's entries.
        EXPECT_EQ(
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                .join(' ')
                .toStdString(),
            "VELTRIX.db veltrix.ini");
    }
}

// A clinic file that exists without any user, as a set-up that failed halfway left it, or empty, as the
// engine's tool leaves a file it was pointed at, gets its administrator (and the empty one its tables) from
// the next run, in place with its permissions; one with users is left byte for byte as it was.
TEST(Setup, CompletesAClinicFileWithoutUsersAndLeavesOneWithUsersAlone) {
    const struct {
        const char* what;
        bool empty;
        const char* users;
        std::vector<std::string> after;
        const char* says;
    } cases[] = {
        {"no user", false, "", {"admin A"}, "Added the administrator \"admin\""},
        {"empty", true, "", {"admin A"}, "was empty: it now has its tables and the administrator \"admin\""},
        {"one user",
         false,
         "INSERT INTO tblUsers (username, fullname, userenabled, usertype_id) VALUES ('anna', "
         "'Anna Bianchi', 1, 2)",
         {"anna O"},
         "already has its users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder folder;
        writeShippedIni(folder);
        const QString file = folder.file("VELTRIX.db");
        if (c.empty) {
            makeEmptyClinicFile(file);
            // As an administrator may have prepared it for the practice's group.
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        } else {
            CreateClinicDatabase(file);
        }
        if (*c.users) {
            QSqlDatabase made = db::openClinic("setup-users", file);
            db::exec(made, c.users);
            db::release(made);
        }
        const QByteArray before = bytesOf(file);
        const std::string mode = modeOf(file);

        const SetupRun setup = runSetup(folder);
        ASSERT_EQ(setup.exitCode, 0) << setup.output;
        EXPECT_NE(setup.output.find(c.says), std::string::npos) << setup.output;
        EXPECT_EQ(entriesOf(folder), "VELTRIX.db veltrix.ini");
        EXPECT_EQ(modeOf(file), mode);
        if (c.after.front() == "admin A") {
            bool signsIn = false;
            EXPECT_EQ(usersOf(file, &signsIn), c.after);
            EXPECT_TRUE(signsIn);
        } else {
            EXPECT_TRUE(bytesOf(file) == before) << "the file was changed";
            EXPECT_EQ(usersOf(file), c.after);
        }
        if (c.empty) {
            // Sound, with the tables and rows of a clinic database the set-up creates.
            EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check").output.toStdString(), "ok");
            const QString made = folder.file("made.db");
            CreateClinicDatabase(made);
            for (const char* look :
                 {".schema", "SELECT * FROM tblUserTypes", "SELECT count(*) FROM tblStudio"}) {
                EXPECT_EQ(sqliteTool(file, look).output.toStdString(),
                          sqliteTool(made, look).output.toStdString())
                    << look;
            }
        }
    }
}

// Every message of the set-up in the language of the settings, with the labels of the configuration
// database beside it; after a failure, the engine's words on a line of their own. Without that database,
// the English labels' words.
TEST(Setup, SpeaksTheLanguageOfTheSettings) {
    const auto label = [](const char* language, int id) {
        QSqlDatabase config = db::openForReading("setup-labels", VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db");
        QString text;
        {
            QSqlQuery q = db::select(
                config, QString("SELECT label_%1 FROM tblLabels WHERE label_id = ?").arg(language), {id});
            text = q.next() ? q.value(0).toString() : QString();
        }
        db::release(config);
        return text;
    };
    const auto withUser = [](const QString& file) {
        CreateClinicDatabase(file);
        QSqlDatabase made = db::openClinic("setup-users", file);
        db::exec(made, "INSERT INTO tblUsers (username, userenabled, usertype_id) VALUES ('anna', 1, 2)");
        db::release(made);
    };
    const struct {
        const char* what;
        std::function<void(const TempProgramFolder&)> prepare;
        bool givesPassword;
        int exitCode;
        int label;
        // The line after the label's: the engine's words, or the initial password.
        const char* then;
    } situations[] = {
        {"no clinic file", [](const TempProgramFolder&) {}, true, 0, 2377, nullptr},
        {"no clinic file, no password given", [](const TempProgramFolder&) {}, false, 0, 2377, "password"},
        {"no user", [](const TempProgramFolder& f) { CreateClinicDatabase(f.file("VELTRIX.db")); }, true, 0,
         2378, nullptr},
        {"empty", [](const TempProgramFolder& f) { makeEmptyClinicFile(f.file("VELTRIX.db")); }, true, 0,
         2379, nullptr},
        {"users", [&](const TempProgramFolder& f) { withUser(f.file("VELTRIX.db")); }, true, 0, 2380,
         nullptr},
        {"not a database",
         [](const TempProgramFolder& f) { f.writeFile("VELTRIX.db", QByteArray(8192, 'x')); }, true, 1, 2383,
         "file is not a database"},
        {"no DB_NAME",
         [](const TempProgramFolder& f) {
             f.writeFile("veltrix.ini", f.readFile("veltrix.ini").replace("DB_NAME=VELTRIX.db\r\n", ""));
         },
         true, 1, 2376, nullptr},
    };
    const struct {
        const char* langId;
        bool withLabels;
        const char* says;
    } languages[] = {{"1", true, "IT"}, {"2", true, "EN"}, {"1", false, "EN"}};
    for (const auto& language : languages) {
        for (const auto& s : situations) {
            SCOPED_TRACE(std::string(s.what) + ", LANG_ID " + language.langId +
                         (language.withLabels ? "" : ", no configuration database"));
            TempProgramFolder folder;
            writeShippedIni(folder);
            folder.writeFile("veltrix.ini", folder.readFile("veltrix.ini")
                                                .replace("LANG_ID=1\r\n",
                                                         QByteArray("LANG_ID=") + language.langId + "\r\n"));
            if (language.withLabels) {
                ASSERT_TRUE(QFile::copy(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db", folder.file("VELTRIXCFG.db")));
            }
            s.prepare(folder);
            const SetupRun setup = runSetup(folder, std::nullopt, {}, s.givesPassword);
            EXPECT_EQ(setup.exitCode, s.exitCode) << setup.output;

            const QString text = label(language.says, s.label);
            ASSERT_FALSE(text.isEmpty());
            const QString named = s.label == 2376 ? folder.iniPath() : folder.file("VELTRIX.db");
            const QStringList lines = QString::fromStdString(setup.output).split('\n');
            ASSERT_GE(lines.size(), 2) << setup.output;
            EXPECT_EQ(lines[0].toStdString(), text.arg(named).toStdString());
            if (!s.then) {
                EXPECT_EQ(lines.size(), 2) << setup.output;
                EXPECT_EQ(lines[1], "");
            } else if (QString(s.then) == "password") {
                const QString shown = label(language.says, 2381);
                const QString before = shown.left(shown.indexOf("%1"));
                ASSERT_TRUE(lines[1].startsWith(before)) << setup.output;
                bool signsIn = false;
                EXPECT_EQ(usersOf(folder.file("VELTRIX.db"), &signsIn, lines[1].mid(before.size())),
                          std::vector<std::string>{"admin A"});
                EXPECT_TRUE(signsIn) << "the password shown does not sign in";
            } else {
                EXPECT_TRUE(lines[1].contains(s.then)) << setup.output;
            }
        }
    }
}

// A completion of an empty clinic file cut short by a crash once the engine had written part of the file:
// the journal beside it gives the empty file back, and the next run completes it.
TEST(Setup, CompletesAnEmptyClinicFileWhoseCompletionWasCutShort) {
    TempProgramFolder folder;
    writeShippedIni(folder);
    const QString file = folder.file("VELTRIX.db");
    {
        // The files as a crash leaves them: a transaction whose pages no longer fit in the engine's
        // cache, so that they went to the file before its commit.
        TempProgramFolder scratch;
        const QString writing = scratch.file("VELTRIX.db");
        scratch.writeFile("VELTRIX.db", {});
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "cut-short");
        c.setDatabaseName(writing);
        ASSERT_TRUE(c.open());
        {
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec("PRAGMA cache_size=2"));
            ASSERT_TRUE(q.exec("BEGIN"));
            ASSERT_TRUE(q.exec("CREATE TABLE tblPatients (patient_id INTEGER PRIMARY KEY, note BLOB)"));
            ASSERT_TRUE(
                q.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                       "INSERT INTO tblPatients (note) SELECT randomblob(1000) FROM n"));
            ASSERT_GT(QFileInfo(writing).size(), 0);
            ASSERT_TRUE(QFileInfo::exists(writing + "-journal"));
            ASSERT_TRUE(QFile::copy(writing, file));
            ASSERT_TRUE(QFile::copy(writing + "-journal", file + "-journal"));
            q.exec("ROLLBACK");
        }
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("cut-short");
    }
    ASSERT_GT(QFileInfo(file).size(), 0);

    const SetupRun setup = runSetup(folder);
    ASSERT_EQ(setup.exitCode, 0) << setup.output;
    EXPECT_NE(setup.output.find("was empty"), std::string::npos) << setup.output;
    bool signsIn = false;
    EXPECT_EQ(usersOf(file, &signsIn), std::vector<std::string>{"admin A"});
    EXPECT_TRUE(signsIn);
    EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM sqlite_master WHERE name = 'tblPatients'").output, "1");
    EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM tblPatients").output, "0");
    EXPECT_EQ(entriesOf(folder), "VELTRIX.db veltrix.ini");
}
