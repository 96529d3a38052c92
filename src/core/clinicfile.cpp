#include "core/clinicfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/database.h"
#include "core/enginewrites.h"
#include "core/labels.h"
#include "core/userlabels.h"
#include "platform/msgbox.h"
#include "platform/vberror.h"

namespace db {

constexpr char kNotedFiles[] = "veltrix.walFiles";

namespace {

// The write-ahead log and the shared memory the connection opened, each as device and inode.
QVariantList walFileIds(sqlite3* handle) {
    const char* main = sqlite3_db_filename(handle, "main");
    if (!main || !*main) {
        return {};
    }
    QVariantList ids;
    for (const QByteArray& name : {QByteArray(sqlite3_filename_wal(main)), QByteArray(main) + "-shm"}) {
        struct stat file {};
        if (::stat(name.constData(), &file) != 0) {
            return {};
        }
        ids << qulonglong(file.st_dev) << qulonglong(file.st_ino);
    }
    return ids;
}

}  // namespace

void noteWalFiles(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    QSqlQuery mode = exec(connection, QStringLiteral("PRAGMA journal_mode"));
    if (!h || !mode.next() ||
        mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        return;
    }
    mode.finish();
    // A read opens both files.
    exec(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const QVariantList ids = walFileIds(h);
    if (!ids.isEmpty()) {
        connection.driver()->setProperty(kNotedFiles, ids);
    }
}

constexpr char kFileId[] = "veltrix.fileId";
constexpr char kWritesStopped[] = "veltrix.writesStopped";
constexpr char kFileGuard[] = "veltrix.fileGuard";
constexpr char kSchemaChanged[] = "veltrix.schemaChanged";
constexpr char kFoldLater[] = "veltrix.foldLater";

namespace {

// Whether the names of the log and its index still lead to the ones the connection opened.
bool walFilesStillOpened(sqlite3* handle, const QSqlDriver* driver) {
    const QVariant noted = driver->property(kNotedFiles);
    return noted.isValid() && walFileIds(handle) == noted.toList();
}

// A file as device and inode; invalid when it cannot be read.
QVariant fileIdOf(const char* file) {
    struct stat info {};
    if (!file || !*file || ::stat(file, &info) != 0) {
        return {};
    }
    return QVariantList{qulonglong(info.st_dev), qulonglong(info.st_ino)};
}

// Where the engine's index stands: its header's first copy (offsets 0-47, the frames at 16) and the frames
// folded (offset 96).
using IndexHeader = std::array<quint32, 13>;

// What the program knows of one clinic file, shared by its connections to it (other threads have their
// own connections).
struct FileGuard {
    std::mutex mutex;
    // The schema cookie as last seen; -1 to be read again.
    qint64 cookie = -1;
    // The tables and columns of the schema as the program last had it, with the cookie they were read at.
    QSet<QString> columns;
    qint64 columnsCookie = -1;
    std::atomic<bool> replaced{false};
};

// Never destroyed: a connection may close during the program's static destruction.
std::mutex& fileGuardsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<std::pair<qulonglong, qulonglong>, std::weak_ptr<FileGuard>>& fileGuards() {
    static auto* guards = new std::map<std::pair<qulonglong, qulonglong>, std::weak_ptr<FileGuard>>;
    return *guards;
}

// Keeps the guard for as long as the connection is open to the file.
class FileGuardHolder : public QObject {
public:
    FileGuardHolder(QObject* driver, std::shared_ptr<FileGuard> guard)
        : QObject(driver), guard_(std::move(guard)) {}

private:
    std::shared_ptr<FileGuard> guard_;
};

FileGuard* guardOf(const QSqlDriver* driver) {
    return driver ? reinterpret_cast<FileGuard*>(driver->property(kFileGuard).value<quintptr>()) : nullptr;
}

// Read through the engine's own mapping: opening the index here and closing it again would drop this
// process's locks on it. The engine writes the header's second copy first; both equal is a whole one.
bool readIndexHeader(sqlite3* handle, IndexHeader& header) {
    sqlite3_file* file = nullptr;
    if (!logIndexMapped(handle) ||
        sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) {
        return false;
    }
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region) {
        return false;
    }
    const auto* words = static_cast<const volatile quint32*>(region);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        bool whole = true;
        for (int i = 0; i < 12; ++i) {
            header[size_t(i)] = words[i];
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        for (int i = 0; i < 12; ++i) {
            whole = whole && header[size_t(i)] == words[12 + i];
        }
        if (whole) {
            header[12] = words[96 / 4];
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// Whether the log holds frames that no fold has copied into the file yet: commits that are nowhere else.
// Unknown counts as holding.
bool logHoldsUnfoldedFrames(sqlite3* handle) {
    IndexHeader index{};
    return !readIndexHeader(handle, index) || index[4] > index[12];
}

}  // namespace

QByteArray lockTableKey(quint64 device, quint64 inode) {
    return QByteArray::number(major(device), 16).rightJustified(2, '0') + ':' +
           QByteArray::number(minor(device), 16).rightJustified(2, '0') + ':' + QByteArray::number(inode);
}

namespace {

struct HeldLock {
    QByteArray file;
    qint64 pid = 0;
    qint64 first = 0;
    // -1 up to the end of the file.
    qint64 last = -1;
};

// The system's table of locks; nullopt when it cannot be read.
std::optional<std::vector<HeldLock>> heldLocks() {
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    std::vector<HeldLock> locks;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 4711 08:01:123456 128 128"; waiters carry "->" and hold nothing.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && fields[1] != "->") {
            locks.push_back({fields[5], fields[4].toLongLong(), fields[6].toLongLong(),
                             fields[7] == "EOF" ? -1 : fields[7].toLongLong()});
        }
    }
    return locks;
}

// The processes other than this one that hold a lock on the file at the name.
QSet<qint64> otherHolders(const std::vector<HeldLock>& locks, const QByteArray& name) {
    struct stat file {};
    QSet<qint64> holders;
    if (::stat(name.constData(), &file) != 0) {
        return holders;
    }
    const QByteArray id = lockTableKey(file.st_dev, file.st_ino);
    const qint64 self = ::getpid();
    for (const HeldLock& lock : locks) {
        if (lock.file == id && lock.pid != self) {
            holders.insert(lock.pid);
        }
    }
    return holders;
}

QByteArray indexName(sqlite3* handle) {
    return QByteArray(sqlite3_db_filename(handle, "main")) + "-shm";
}

// A log that still holds frames of what the file held before it was written over: whoever opens the
// file next would take them for its own pages.
void cutLogOfTheOldContent(sqlite3* handle) {
    const QByteArray log(sqlite3_filename_wal(sqlite3_db_filename(handle, "main")));
    struct stat file {};
    if (::stat(log.constData(), &file) == 0 && file.st_size > 0) {
        if (::truncate(log.constData(), 0) != 0) {
            qWarning("cannot empty %s", log.constData());
        }
    }
}

// Whether what the file holds is still what the engine wrote into it. Once not, no connection of the
// program writes into it again; a log that holds only what the file held before it was written over is
// cut, so that whoever opens the file next does not take its frames for the new content's. One that may
// hold commits no fold has copied yet is kept unless the file was certainly written over: a file touched
// outside any fold, its page 1 and size as they were, may still be this one.
bool writtenByTheEngine(sqlite3* handle, const QSqlDriver* driver) {
    FileGuard* guard = guardOf(driver);
    if (!guard) {
        return true;
    }
    if (guard->replaced) {
        return false;
    }
    const FileContent content = lookAtTheFile(handle);
    if (content == FileContent::TheEngines) {
        return true;
    }
    const std::lock_guard<std::mutex> lock(guard->mutex);
    if (!guard->replaced.exchange(true) && walFilesStillOpened(handle, driver) &&
        (content == FileContent::WrittenOver || !logHoldsUnfoldedFrames(handle))) {
        cutLogOfTheOldContent(handle);
    }
    return false;
}

qint64 schemaCookie(sqlite3* handle) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA schema_version", -1, &statement, nullptr) != SQLITE_OK) {
        return -1;
    }
    const qint64 cookie = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return cookie;
}

// The tables and columns of the file's schema, each as "table.column" in lower case.
QSet<QString> columnsOf(sqlite3* handle) {
    QSet<QString> columns;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle,
                           "SELECT lower(m.name || '.' || c.name) FROM sqlite_master AS m "
                           "JOIN pragma_table_info(m.name) AS c WHERE m.type = 'table'",
                           -1, &statement, nullptr) != SQLITE_OK) {
        return columns;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        columns.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    return columns;
}

std::atomic<quint64> schemaChangesElsewhere{0};

// Whether the program can go on writing the file's schema. Another program's commit that changes it (a
// VACUUM, an index made or dropped, the engine's statistics, a backup restored through the engine) is
// that program's commit like any other: the program reads the schema afresh and goes on. Only a schema that
// lacks a table or column the program had (an older version's file restored through the engine) stops its
// writes, as restarting upgrades it.
bool schemaOfTheProgram(sqlite3* handle, const QSqlDriver* driver) {
    FileGuard* guard = guardOf(driver);
    if (!guard) {
        return true;
    }
    if (guard->replaced) {
        return false;
    }
    const qint64 cookie = schemaCookie(handle);
    const std::lock_guard<std::mutex> lock(guard->mutex);
    // Inside a transaction of the connection's own that changes the schema, the cookie is its own.
    // So too during a run of commits such as the start's upgrade, which another start may be making at the
    // same time.
    const bool ownChanges =
        driver->property(kSchemaChanged).toBool() || driver->property(kFoldLater).toBool();
    if (cookie < 0) {
        return true;
    }
    if (ownChanges || guard->cookie < 0 || cookie == guard->cookie) {
        guard->cookie = cookie;
        if (!ownChanges && guard->columnsCookie != cookie) {
            guard->columns = columnsOf(handle);
            guard->columnsCookie = cookie;
        }
        return true;
    }
    guard->cookie = cookie;
    const QSet<QString> columns = columnsOf(handle);
    if (!columns.contains(guard->columns)) {
        guard->replaced = true;
        return false;
    }
    guard->columns = columns;
    guard->columnsCookie = cookie;
    ++schemaChangesElsewhere;
    return true;
}

}  // namespace

quint64 schemaChangedElsewhere(const QSqlDatabase& connection) {
    if (sqlite3* h = handleOf(connection)) {
        schemaOfTheProgram(h, connection.driver());
    }
    return schemaChangesElsewhere.load();
}

namespace {

// Statements that change the schema of the file: the commit that carries them changes the cookie.
int notesSchemaChanges(void* driver, int action, const char*, const char*, const char* schema, const char*) {
    switch (action) {
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_VIEW:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_VIEW:
        case SQLITE_ALTER_TABLE:
            if (!schema || qstrcmp(schema, "temp") != 0) {
                static_cast<QSqlDriver*>(driver)->setProperty(kSchemaChanged, true);
            }
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

}  // namespace

// The clinic file the connection opened.
void noteFileId(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    const QVariant id = fileIdOf(h ? sqlite3_db_filename(h, "main") : nullptr);
    if (!id.isValid()) {
        return;
    }
    connection.driver()->setProperty(kFileId, id);
    const QVariantList parts = id.toList();
    std::shared_ptr<FileGuard> guard;
    {
        const std::lock_guard<std::mutex> lock(fileGuardsMutex());
        std::weak_ptr<FileGuard>& kept = fileGuards()[{parts[0].toULongLong(), parts[1].toULongLong()}];
        guard = kept.lock();
        if (!guard) {
            guard = std::make_shared<FileGuard>();
            kept = guard;
        }
    }
    connection.driver()->setProperty(kFileGuard,
                                     QVariant::fromValue(reinterpret_cast<quintptr>(guard.get())));
    new FileGuardHolder(connection.driver(), guard);
    // A connection opened while the program has the file open already compares with what the others saw.
    guardWrites(h);
    writtenByTheEngine(h, connection.driver());
    schemaOfTheProgram(h, connection.driver());
    sqlite3_set_authorizer(h, notesSchemaChanges, connection.driver());
}

namespace {

// The file's guard goes with the last connection to it: a file opened again later is seen anew.
void forgetFileGuard(const QSqlDriver* driver) {
    auto* owner = const_cast<QSqlDriver*>(driver);
    owner->setProperty(kFileGuard, QVariant());
    const QObjectList children = owner->children();
    for (QObject* child : children) {
        if (auto* holder = dynamic_cast<FileGuardHolder*>(child)) {
            delete holder;
        }
    }
    const std::lock_guard<std::mutex> lock(fileGuardsMutex());
    std::erase_if(fileGuards(), [](const auto& kept) { return kept.second.expired(); });
}

// Whether the names of the files still lead to those the connection opened: the file itself and, once
// noted, its write-ahead log and shared memory; and whether what the file holds was written by the engine.
bool filesStillOpened(sqlite3* handle, const QSqlDriver* driver) {
    int moved = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
        moved = 0;
    }
    const QVariant noted = driver->property(kNotedFiles);
    return !moved && (!noted.isValid() || walFileIds(handle) == noted.toList()) &&
           writtenByTheEngine(handle, driver);
}

// Whether the clinic file's name leads to another file than the one the connection opened, or to none.
bool fileMoved(sqlite3* handle) {
    int moved = 0;
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

// Whether the file at the name is not the one the connection opened: moved, or written over in place or
// through the engine's backup, as far as the program has seen.
bool fileReplaced(sqlite3* handle, const QSqlDriver* driver) {
    const FileGuard* guard = guardOf(driver);
    return fileMoved(handle) || (guard && guard->replaced);
}

// Whether a process other than this one holds a lock on the index: another program has it open. Read
// from the system's table of locks, as opening the index here and closing it again would drop this
// process's own locks on it. Unknown counts as held.
bool anotherProgramHoldsTheIndex(sqlite3* handle) {
    const std::optional<std::vector<HeldLock>> locks = heldLocks();
    return !locks || !otherHolders(*locks, indexName(handle)).isEmpty();
}

// Whether a process other than this one holds the index for the file now at the name, as every user of
// the file holds a lock on it: then the index serves that file. Unknown counts as held.
bool indexServesTheFileAtTheName(sqlite3* handle) {
    const std::optional<std::vector<HeldLock>> locks = heldLocks();
    return !locks || otherHolders(*locks, indexName(handle))
                         .intersects(otherHolders(*locks, QByteArray(sqlite3_db_filename(handle, "main"))));
}

// Removes the log and the index by their names, each only while the name still leads to the one the
// connection opened.
void removeOwnWalFiles(sqlite3* handle, const QSqlDriver* driver) {
    const char* main = sqlite3_db_filename(handle, "main");
    const QVariantList noted = driver->property(kNotedFiles).toList();
    if (!main || noted.size() != 4) {
        return;
    }
    const QByteArray names[] = {QByteArray(sqlite3_filename_wal(main)), QByteArray(main) + "-shm"};
    for (int i = 0; i < 2; ++i) {
        struct stat file {};
        if (::stat(names[i].constData(), &file) == 0 &&
            qulonglong(file.st_dev) == noted[2 * i].toULongLong() &&
            qulonglong(file.st_ino) == noted[2 * i + 1].toULongLong()) {
            ::unlink(names[i].constData());
        }
    }
}

// Once the file at the name is another, a log and index that are still the connection's own belong to the
// file it opened and to no other: folded into that file as far as readers let, then taken from the names,
// so that whoever opens the file now there never meets them; a reader of the old file keeps them open.
// Left alone while another process holds the index for the file now at the name: it has joined them, and
// removing them would lose what it commits.
void leaveNothingOfTheOldFile(sqlite3* handle, const QSqlDriver* owner) {
    if (!fileMoved(handle) || !walFilesStillOpened(handle, owner) || indexServesTheFileAtTheName(handle)) {
        return;
    }
    // The engine neither folds nor removes the log of a file that has moved.
    sqlite3_busy_timeout(handle, 0);
    sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    removeOwnWalFiles(handle, owner);
}

// Folds the log into the file and cuts it to nothing, without waiting: a reader that still needs the log
// (another workstation's, or a list of this program still reading) holds it up until the next commit or
// close. Never from a log whose files are not the connection's any more.
bool foldAndCut(sqlite3* handle, const QSqlDriver* owner) {
    if (owner->property(kWritesStopped).toBool()) {
        return false;
    }
    if (!filesStillOpened(handle, owner) || !schemaOfTheProgram(handle, owner)) {
        if (fileReplaced(handle, owner)) {
            sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            leaveNothingOfTheOldFile(handle, owner);
        }
        return false;
    }
    // A log that holds nothing is left as it is: cutting it would still start it anew, which every other
    // connection would take for another program's commit.
    int frames = -1;
    if (sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr) != SQLITE_OK ||
        frames <= 0) {
        return frames == 0;
    }
    sqlite3_busy_timeout(handle, 0);
    const int rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    // What the fold wrote is the engine's: the next look compares with the file as it left it.
    writtenByTheEngine(handle, owner);
    return rc == SQLITE_OK;
}

constexpr char kFoldPending[] = "veltrix.foldPending";
constexpr char kFoldRetrying[] = "veltrix.foldRetrying";
constexpr int kFoldRetryMs = 100;

// Notes whether the last fold was done. One that a reader held up (another workstation's, a report's, the
// names read for the search) is tried again shortly, on the connection's own thread, until it is done or a
// later commit has done it, so that the log holds nothing soon after the reader ends rather than only at
// the next save.
void noteFold(QSqlDriver* owner, bool folded) {
    owner->setProperty(kFoldPending, !folded);
    if (folded || owner->property(kFoldRetrying).toBool()) {
        return;
    }
    owner->setProperty(kFoldRetrying, true);
    // The driver is the timer's context: a connection closed meanwhile takes its retry with it.
    QTimer::singleShot(kFoldRetryMs, owner, [owner] {
        owner->setProperty(kFoldRetrying, false);
        if (!owner->isOpen() || !owner->property(kFoldPending).toBool()) {
            return;
        }
        const QVariant handle = owner->handle();
        auto* h = qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
        // A replaced file is folded into no more: the try that found it out did what was left to do.
        if (h && fileReplaced(h, owner)) {
            return;
        }
        // Inside a transaction of its own the connection cannot fold: the next try, or the commit, will.
        noteFold(owner, h && sqlite3_txn_state(h, nullptr) == SQLITE_TXN_NONE && foldAndCut(h, owner));
    });
}

}  // namespace

// Called as the connection closes, however it is closed. While the names lead to the files it opened, what
// the log holds is folded into the file and the log cut, so that the engine's own closing (when this is the
// file's last user) finds it empty and removes it with its index. Once the clinic file's name leads
// elsewhere (a backup restored over it, the file removed), a log and index that are still the ones it
// opened belong to the file it has open and to no other: they are folded into that file and removed (the
// engine does neither for a file that has moved), so that the file now at the name, and whoever opens it
// next, never meet them. Any other log and index (removed meanwhile,
// made anew by another program, or in use by another program for the file now there) are left alone:
// folding them in would write old pages over what another program committed since, then delete that
// program's log by its name.
int foldOnlyAnOpenedLog(unsigned event, void* driver, void* handle, void*) {
    const auto* owner = static_cast<const QSqlDriver*>(driver);
    auto* h = static_cast<sqlite3*>(handle);
    if (event != SQLITE_TRACE_CLOSE) {
        return 0;
    }
    const auto forgetting = qScopeGuard([owner] { forgetFileGuard(owner); });
    if (!owner->property(kWritesStopped).toBool() && filesStillOpened(h, owner) &&
        schemaOfTheProgram(h, owner)) {
        // Only a fold of its own commits that a reader held up: folding another program's log would start
        // the log anew, which every other connection takes for a commit.
        if (owner->property(kFoldPending).toBool()) {
            foldAndCut(h, owner);
        }
        return 0;
    }
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (fileMoved(h)) {
        leaveNothingOfTheOldFile(h, owner);
    } else if (fileReplaced(h, owner) && walFilesStillOpened(h, owner) && !anotherProgramHoldsTheIndex(h) &&
               QFileInfo(QString::fromUtf8(sqlite3_filename_wal(sqlite3_db_filename(h, "main")))).size() ==
                   0) {
        // Written over in place: an empty log and an index of what the file held before are nobody's.
        removeOwnWalFiles(h, owner);
    }
    return 0;
}

// Pages the log holds before a commit folds it into the file while folds are put off to the end of a run
// of commits, as in the engine's own automatic checkpoint.
constexpr int kCheckpointPages = 1000;

// After each commit what the log holds is folded into the file and the log cut, so that a file put in the
// clinic file's place between two saves meets no log of the old one. Never from a log whose files were
// replaced during the commit that filled it: that log holds a save the user is about to be told was not
// saved, and pages older than what another program may have written to the file since.
int checkpointAnOpenedLog(void* driver, sqlite3* handle, const char* schema, int pages) {
    const auto* owner = static_cast<const QSqlDriver*>(driver);
    if (!owner->property(kFoldLater).toBool()) {
        noteFold(const_cast<QSqlDriver*>(owner), foldAndCut(handle, owner));
    } else if (pages >= kCheckpointPages && !owner->property(kWritesStopped).toBool() &&
               filesStillOpened(handle, owner)) {
        sqlite3_wal_checkpoint_v2(handle, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

bool writesStopped(const QSqlDatabase& connection) {
    if (!connection.isOpen()) {
        return false;
    }
    const FileGuard* guard = guardOf(connection.driver());
    return connection.driver()->property(kWritesStopped).toBool() || (guard && guard->replaced);
}

// Before each commit reaches the log: a file written over in place would take the pages the engine still
// holds of the old content for its own, so the commit is undone.
int refuseCommitsToAReplacedFile(void* driver) {
    auto* owner = static_cast<QSqlDriver*>(driver);
    sqlite3* h = handleOf(owner);
    FileGuard* guard = guardOf(owner);
    if (!h || !guard) {
        return 0;
    }
    if (owner->property(kSchemaChanged).toBool()) {
        // The commit changes the schema cookie itself: seen anew at the next look.
        owner->setProperty(kSchemaChanged, false);
        const std::lock_guard<std::mutex> lock(guard->mutex);
        guard->cookie = -1;
    }
    return owner->property(kWritesStopped).toBool() || !writtenByTheEngine(h, owner) ? 1 : 0;
}

namespace {

// Reads only: every statement that would write, checkpoint or change the journal is refused when prepared.
int readsOnly(void*, int action, const char* name, const char* value, const char*, const char*) {
    if (action == SQLITE_ATTACH) {
        return SQLITE_DENY;
    }
    if (action == SQLITE_PRAGMA) {
        if (value) {
            return SQLITE_DENY;
        }
        for (const char* writing : {"wal_checkpoint", "journal_mode", "optimize", "incremental_vacuum"}) {
            if (qstricmp(name, writing) == 0) {
                return SQLITE_DENY;
            }
        }
    }
    return SQLITE_OK;
}

// The write-ahead log the connection holds is nobody's any more: folding it into the file at close would
// bring back what the user was told was not saved, over pages another program may have written since.
// query_only stops what was prepared before; the authorizer what the engine would not count as a write.
void stopWrites(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h || connection.driver()->property(kWritesStopped).toBool()) {
        return;
    }
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(h, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(h, readsOnly, nullptr);
    connection.driver()->setProperty(kWritesStopped, true);
}

}  // namespace

// Every connection of the program to the same file shares the log and its index that were replaced, so
// none of them may write or checkpoint either.
void stopWritesToTheFileOf(const QSqlDatabase& connection) {
    stopWrites(connection);
    const QVariant id = connection.driver()->property(kFileId);
    if (!id.isValid()) {
        return;
    }
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        if (other.isOpen() && other.driver()->property(kFileId) == id) {
            stopWrites(other);
        }
    }
}

constexpr char kToldReplaced[] = "veltrix.toldReplaced";
constexpr int kLabelFileReplaced = 2340;
constexpr int kLabelPreviousFileOpen = 2341;
constexpr int kLabelNotAClinicFile = 2493;

namespace {

// True once for the file the connection opened: then every connection of the program to it takes note that
// the user was told it was replaced.
bool firstToTellOf(const QSqlDatabase& connection) {
    if (!connection.isOpen() || connection.driver()->property(kToldReplaced).toBool()) {
        return false;
    }
    const QVariant id = connection.driver()->property(kFileId);
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        if (other.isOpen() && id.isValid() && other.driver()->property(kFileId) == id) {
            other.driver()->setProperty(kToldReplaced, true);
        }
    }
    connection.driver()->setProperty(kToldReplaced, true);
    return true;
}

// That the clinic file was replaced or removed under the program, in the user's language.
QString replacedText(sqlite3* handle) {
    const QString file = QDir::toNativeSeparators(QString::fromUtf8(sqlite3_db_filename(handle, "main")));
    QString text;
    try {
        text = GetLabel(kLabelFileReplaced);
    } catch (const VbError&) {
        // The English text below, when the labels cannot be read.
    }
    if (text.isEmpty()) {
        text = QStringLiteral(
            "The archive file %1 was replaced or removed by another program while this one had it open. The "
            "program writes nothing more to it: restart the program to work on the file now there.");
    }
    return text.arg(file);
}

}  // namespace

// A clinic connection of the program whose file is no longer at its name, or none: the clinic file was
// replaced by another (a backup restored over it) or removed while the program had it open.
QSqlDatabase replacedUnderTheProgram(const QString& file) {
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        sqlite3* h = other.isOpen() ? handleOf(other) : nullptr;
        if (h && other.driver()->property(kFileId).isValid() &&
            QDir::cleanPath(QString::fromUtf8(sqlite3_db_filename(h, "main"))) == path &&
            (fileReplaced(h, other.driver()) ||
             (!other.driver()->property(kWritesStopped).toBool() &&
              (!writtenByTheEngine(h, other.driver()) || !schemaOfTheProgram(h, other.driver()))))) {
            return other;
        }
    }
    return {};
}

// A new connection to a file that the program has open joins the log index of the program's other
// connections, whatever the names lead to now: once their log and index were removed or replaced, that
// index tells of frames its own log does not hold, and it could neither read nor write soundly (nor fold
// that log into the file at its close).
bool writesStoppedToTheFile(const QString& file) {
    const QVariant id = fileIdOf(QFile::encodeName(file).constData());
    if (!id.isValid()) {
        return false;
    }
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase other = QSqlDatabase::database(name, false);
        if (other.isOpen() && other.driver()->property(kFileId) == id && !writesReachTheFile(other)) {
            return true;
        }
    }
    return false;
}

namespace {

// Every user of a file holds a lock on it as long as it holds one on its index (the engine locks the file
// before it opens the index, and closes the index first): a holder of the index alone has it for a file
// that was at the name before.
QSet<qint64> holdersOfTheIndexAlone(const QByteArray& name) {
    const std::optional<std::vector<HeldLock>> locks = heldLocks();
    if (!locks) {
        return {};
    }
    return otherHolders(*locks, name + "-shm").subtract(otherHolders(*locks, name));
}

// A process that ends with the file open loses its lock on the file an instant before the one on the
// index, opened later: a holder counts when it is seen again after this long.
constexpr int kSecondLookMs = 100;

}  // namespace

bool indexOfAPreviousFile(const QString& file) {
    // The engine keeps the index beside the file a link leads to.
    const QFileInfo info(file);
    const QString opened = info.canonicalFilePath();
    const QByteArray name = QFile::encodeName(opened.isEmpty() ? info.absoluteFilePath() : opened);
    QSet<qint64> holders = holdersOfTheIndexAlone(name);
    if (holders.isEmpty()) {
        return false;
    }
    QThread::msleep(kSecondLookMs);
    return !holders.intersect(holdersOfTheIndexAlone(name)).isEmpty();
}

void refuseAnIndexOfAPreviousFile(const QString& file) {
    if (!indexOfAPreviousFile(file)) {
        return;
    }
    throw VbError(
        kDatabaseError,
        labelForUser(kLabelPreviousFileOpen,
                     QStringLiteral("The archive file %1 was put in the place of another one that a "
                                    "workstation or another program still has open. Restart every "
                                    "workstation, and end that program, before working on it."))
            .arg(QDir::toNativeSeparators(file)));
}

// Whether the file is a clinic database: the engine reads it (openFile has asked), it is not empty (the
// engine would take it for a new database and write one into it), and it has the examinations table that
// the upgrade's first step needs.
void checkClinicFile(const QSqlDatabase& connection, const QString& file) {
    QSqlQuery pages = exec(connection, QStringLiteral("PRAGMA page_count"));
    if (pages.next() && pages.value(0).toLongLong() == 0) {
        throw VbError(
            kUnrecognizedFormat,
            labelForUser(2375, QStringLiteral("The file '%1' is empty: it is not a clinic database. "
                                              "The program veltrix-setup completes it with the "
                                              "tables and the administrator."))
                .arg(QDir::toNativeSeparators(file)));
    }
    pages.finish();
    QSqlQuery table =
        select(connection, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                          "name = 'tblExaminations' COLLATE NOCASE"));
    if (!table.next()) {
        throw VbError(kDatabaseError,
                      labelForUser(kLabelNotAClinicFile,
                                   QStringLiteral("The file %1 is not an archive of the program: it has no "
                                                  "table tblExaminations."))
                          .arg(QDir::toNativeSeparators(file)));
    }
}

// Whether every page of the file's tables and indexes is sound, before anything is written to it: a damaged
// page met later would fail a save or a list, after the start had written into the file. A refused file is
// closed without folding into it a log that holds pages, so that it stays byte for byte as it was.
void checkStructure(const QSqlDatabase& connection, const QString& file) {
    constexpr qint64 kLogHeaderBytes = 32;
    const auto keepTheFile = [&] {
        if (sqlite3* h = handleOf(connection);
            h && QFileInfo(file + QStringLiteral("-wal")).size() > kLogHeaderBytes) {
            sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
    };
    try {
        QSqlQuery check = select(connection, QStringLiteral("PRAGMA quick_check"));
        if (check.next() && check.value(0).toString() == QLatin1String("ok")) {
            return;
        }
    } catch (const VbError&) {
        keepTheFile();
        throw;
    }
    keepTheFile();
    throw VbError(kUnrecognizedFormat, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
}

bool writesReachTheFile(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    if (!h) {
        return true;
    }
    const QSqlDriver* driver = connection.driver();
    if (driver->property(kWritesStopped).toBool()) {
        return false;
    }
    if (filesStillOpened(h, driver) && schemaOfTheProgram(h, driver)) {
        return true;
    }
    stopWritesToTheFileOf(connection);
    leaveNothingOfTheOldFile(h, driver);
    return false;
}

void refuseLostWrites(const QSqlDatabase& connection) {
    if (sqlite3* h = handleOf(connection);
        h && fileReplaced(h, connection.driver()) && firstToTellOf(connection)) {
        throw VbError(kDatabaseError, replacedText(h));
    }
    refuseLostWrites();
}

void tellIfReplaced(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    const QSqlDriver* driver = connection.driver();
    if (!h || !driver->property(kFileId).isValid()) {
        return;
    }
    // Written over in place or through the engine, the file may not have been looked at since.
    const bool replaced =
        fileReplaced(h, driver) || (!driver->property(kWritesStopped).toBool() &&
                                    (!writtenByTheEngine(h, driver) || !schemaOfTheProgram(h, driver)));
    if (replaced && firstToTellOf(connection)) {
        QString title;
        try {
            title = GetLabel(12);
        } catch (const VbError&) {
            // Untitled, when the labels cannot be read.
        }
        MsgBox(replacedText(h), vbmsg::vbOKOnly | vbmsg::vbExclamation, title);
    }
}

LogFoldedAtTheEnd::LogFoldedAtTheEnd(const QSqlDatabase& connection) : connection_(connection) {
    if (connection_.isOpen()) {
        connection_.driver()->setProperty(kFoldLater, true);
    }
}

LogFoldedAtTheEnd::~LogFoldedAtTheEnd() {
    if (connection_.isOpen()) {
        connection_.driver()->setProperty(kFoldLater, false);
        noteFold(connection_.driver(), foldLog(connection_));
    }
}

bool foldLog(const QSqlDatabase& connection) {
    sqlite3* h = handleOf(connection);
    return h && connection.driver()->property(kNotedFiles).isValid() && foldAndCut(h, connection.driver());
}

void refuseLostWrites() {
    QString text;
    try {
        text = GetLabel(1971);
    } catch (const VbError&) {
        // The English text below, when the labels cannot be read.
    }
    if (text.isEmpty()) {
        text = QStringLiteral(
            "The save did not reach the archive file: another program removed or replaced its files while "
            "they were open. Restart the program.");
    }
    throw VbError(kDatabaseError, text);
}

}  // namespace db
