#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <functional>
#include <optional>
#include <vector>

#include "core/database.h"
#include "core/updatelocaldatabase.h"
#include "records/passwords.h"
#include "support/filemodes.h"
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
// bytes of writes; with a trace, every write to a file noted there.
SetupRun runSetup(const TempProgramFolder& folder, std::optional<qint64> room = {},
                  const QString& trace = {}) {
    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELTRIX_ADMIN_PASSWORD", kPassword);
    if (room || !trace.isEmpty()) {
        env.insert("LD_PRELOAD", VELTRIX_FULL_DISK);
        // The sanitizers' run-time comes after the preloaded disk.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        env.insert("VELTRIX_DISK_ROOM", room ? QString::number(*room) : QString());
        env.insert("VELTRIX_DISK_TRACE", trace);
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

// Each user of the clinic file as "name type", and whether the set-up's password signs the administrator in.
std::vector<std::string> usersOf(const QString& file, bool* administratorSignsIn = nullptr) {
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
                *administratorSignsIn = CheckPassword(kPassword, q.value(2).toString());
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
// no clinic file that nobody can sign in to, so that the next run, with room, creates the administrator.
TEST(Setup, ADiskThatFillsDuringTheSetUpLeavesNoClinicFileWithoutItsAdministrator) {
    // Every write of a set-up with room enough, in order.
    struct Write {
        qint64 bytes;
        QString file;
    };
    std::vector<Write> writes;
    {
        TempProgramFolder traced;
        writeShippedIni(traced);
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

    // The disk fills at the first write of each run of writes to one file: the new file, its journals and
    // log, the log's index, while the tables are made, the administrator added, and all of it folded into
    // the file.
    std::vector<qint64> rooms;
    qint64 written = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (i == 0 || writes[i].file != writes[i - 1].file) {
            rooms.push_back(written);
        }
        written += writes[i].bytes;
    }
    for (const qint64 room : rooms) {
        SCOPED_TRACE(room);
        TempProgramFolder folder;
        writeShippedIni(folder);
        const SetupRun full = runSetup(folder, room);
        EXPECT_NE(full.exitCode, 0) << full.output;
        EXPECT_EQ(entriesOf(folder), "veltrix.ini");

        if (room == rooms.back()) {
            const SetupRun next = runSetup(folder);
            ASSERT_EQ(next.exitCode, 0) << next.output;
            bool signsIn = false;
            EXPECT_EQ(usersOf(folder.file("VELTRIX.db"), &signsIn), std::vector<std::string>{"admin A"});
            EXPECT_TRUE(signsIn);
        }
    }
}

// A clinic file that exists without any user, as a set-up that failed halfway left it, gets its
// administrator from the next run; one with users is left byte for byte as it was.
TEST(Setup, CompletesAClinicFileWithoutUsersAndLeavesOneWithUsersAlone) {
    const struct {
        const char* what;
        const char* users;
        std::vector<std::string> after;
        const char* says;
    } cases[] = {
        {"no user", "", {"admin A"}, "Added the administrator \"admin\""},
        {"one user",
         "INSERT INTO tblUsers (username, fullname, userenabled, usertype_id) VALUES ('anna', "
         "'Anna Bianchi', 1, 2)",
         {"anna O"},
         "Clinic database: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder folder;
        writeShippedIni(folder);
        const QString file = folder.file("VELTRIX.db");
        CreateClinicDatabase(file);
        if (*c.users) {
            QSqlDatabase made = db::openClinic("setup-users", file);
            db::exec(made, c.users);
            db::release(made);
        }
        const QByteArray before = bytesOf(file);

        const SetupRun setup = runSetup(folder);
        ASSERT_EQ(setup.exitCode, 0) << setup.output;
        EXPECT_NE(setup.output.find(c.says), std::string::npos) << setup.output;
        if (c.after.front() == "admin A") {
            bool signsIn = false;
            EXPECT_EQ(usersOf(file, &signsIn), c.after);
            EXPECT_TRUE(signsIn);
        } else {
            EXPECT_TRUE(bytesOf(file) == before) << "the file was changed";
            EXPECT_EQ(usersOf(file), c.after);
        }
        EXPECT_EQ(entriesOf(folder), "VELTRIX.db veltrix.ini");
    }
}
