#include "core/scratchfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/database.h"
#include "platform/vberror.h"

namespace db {

namespace {

// The name an instance's files carry: "scratch-" and the process id, with "-n" after it should another
// live instance hold that name (a process of the same id in another process namespace on one home).
const QRegularExpression& instanceName() {
    static const QRegularExpression pattern(
        QStringLiteral("^(scratch-\\d+(?:-\\d+)?)(?:\\.db(?:-wal|-shm|-journal)?|\\.lock)$"));
    return pattern;
}

// Earlier versions shared this one among all instances of the user.
constexpr char kSharedName[] = "scratch.db";
constexpr const char* kEngineSuffixes[] = {"", "-wal", "-shm", "-journal"};
constexpr int kNamesTried = 100;

void removeDatabaseFiles(const QString& file) {
    for (const char* suffix : kEngineSuffixes) {
        QFile::remove(file + QLatin1String(suffix));
    }
}

struct Claim {
    QString file;
    QString lock;
    int fd = -1;

    Claim() = default;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    // A run that ends by exit() without its end steps still takes its patients' rows with it.
    ~Claim() { forget(); }

    void forget() {
        if (fd >= 0) {
            removeDatabaseFiles(file);
            QFile::remove(lock);
            ::close(fd);
        }
        file.clear();
        lock.clear();
        fd = -1;
    }
};

Claim& claimed() {
    static Claim claim;
    return claim;
}

QString scratchFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

QString baseName(qint64 pid, int attempt) {
    QString name = QStringLiteral("scratch-%1").arg(pid);
    if (attempt > 0) {
        name += QStringLiteral("-%1").arg(attempt);
    }
    return name;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool sameFile(int fd, const QString& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(native(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock file opened (made when missing) and locked without waiting; -1 when it cannot be, with held
// telling whether another process holds it. A lock taken on a file that was removed or replaced meanwhile
// counts for nothing and is taken again.
int takeLock(const QString& lock, bool& held, QString& reason) {
    held = false;
    for (int tries = 0; tries < 10; ++tries) {
        const int fd = ::open(native(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            held = errno == EWOULDBLOCK;
            reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return -1;
        }
        if (sameFile(fd, lock)) {
            ::fchmod(fd, 0600);
            return fd;
        }
        ::close(fd);
    }
    reason = QStringLiteral("the lock file keeps changing");
    return -1;
}

// Whether a process of this user has the file open; the system shows only such processes' files.
bool openByAnyProcess(const QString& file) {
    struct stat target {};
    if (::stat(native(file).constData(), &target) != 0) {
        return false;
    }
    const QStringList processes =
        QDir(QStringLiteral("/proc"))
            .entryList({QStringLiteral("[0-9]*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat opened {};
            if (::stat(native(fds.filePath(fd)).constData(), &opened) == 0 &&
                opened.st_dev == target.st_dev && opened.st_ino == target.st_ino) {
                return true;
            }
        }
    }
    return false;
}

// The files of instances that have ended: an instance's lock is let go by the system when it ends, so
// a lock that can be taken tells that its owner is gone, whatever process now has its id.
void removeEndedInstances(const QString& folder, const QString& own) {
    const QDir dir(folder);
    QStringList names;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const QRegularExpressionMatch match = instanceName().match(entry);
        if (match.hasMatch() && match.captured(1) != own && !names.contains(match.captured(1))) {
            names << match.captured(1);
        }
    }
    for (const QString& name : names) {
        const QString lock = dir.filePath(name + QStringLiteral(".lock"));
        bool held = false;
        QString reason;
        const int fd = takeLock(lock, held, reason);
        if (fd < 0) {
            continue;
        }
        // The lock goes last: while it is there, no instance takes the name.
        removeDatabaseFiles(dir.filePath(name + QStringLiteral(".db")));
        QFile::remove(lock);
        ::close(fd);
    }
    const QString shared = dir.filePath(QLatin1String(kSharedName));
    bool left = false;
    for (const char* suffix : kEngineSuffixes) {
        left = left || QFileInfo::exists(shared + QLatin1String(suffix));
    }
    if (left && !openByAnyProcess(shared)) {
        removeDatabaseFiles(shared);
    }
}

bool attaches(const QSqlDatabase& connection, const QString& file) {
    if (!connection.isOpen()) {
        return false;
    }
    QSqlQuery list(connection);
    list.setForwardOnly(true);
    if (!list.exec(QStringLiteral("PRAGMA database_list"))) {
        return false;
    }
    while (list.next()) {
        const QString attached = list.value(2).toString();
        if (!attached.isEmpty() && QFileInfo(attached) == QFileInfo(file)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString defaultScratchFile() {
    if (!claimed().file.isEmpty()) {
        return claimed().file;
    }
    return QDir(scratchFolder())
        .filePath(baseName(QCoreApplication::applicationPid(), 0) + QStringLiteral(".db"));
}

QString scratchLockFile() {
    if (!claimed().lock.isEmpty()) {
        return claimed().lock;
    }
    return QDir(scratchFolder())
        .filePath(baseName(QCoreApplication::applicationPid(), 0) + QStringLiteral(".lock"));
}

void claimScratchFile() {
    Claim& claim = claimed();
    if (claim.fd < 0) {
        const QString folder = QFileInfo(scratchFolder()).absoluteFilePath();
        ensurePrivateFolder(folder);
        const QDir dir(folder);
        QString reason;
        for (int attempt = 0; attempt < kNamesTried && claim.fd < 0; ++attempt) {
            const QString name = baseName(QCoreApplication::applicationPid(), attempt);
            const QString lock = dir.filePath(name + QStringLiteral(".lock"));
            bool held = false;
            const int fd = takeLock(lock, held, reason);
            if (fd < 0) {
                // Held by a live instance, or a file of another user in a shared temporary folder.
                if (held || QFileInfo::exists(lock)) {
                    continue;
                }
                break;
            }
            claim.fd = fd;
            claim.lock = lock;
            claim.file = dir.filePath(name + QStringLiteral(".db"));
            // What an ended instance of that name left is not this one's.
            removeDatabaseFiles(claim.file);
        }
        if (claim.fd < 0) {
            throw VbError(kDatabaseError, QStringLiteral("Cannot lock a scratch database in %1: %2")
                                              .arg(QDir::toNativeSeparators(folder), reason));
        }
    }
    removeEndedInstances(QFileInfo(claim.file).absolutePath(), QFileInfo(claim.file).completeBaseName());
}

void releaseScratchFile() {
    Claim& claim = claimed();
    if (claim.fd < 0) {
        return;
    }
    // A connection left open on the file would write into a removed one, and a later claim in this
    // process would find it open under the same connection string.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        QSqlDatabase connection = QSqlDatabase::database(name, false);
        if (attaches(connection, claim.file)) {
            release(connection);
        }
    }
    claim.forget();
}

}  // namespace db
