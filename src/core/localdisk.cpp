#include "core/localdisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <iterator>

#include <linux/magic.h>
#include <sys/vfs.h>

#include "core/database.h"
#include "core/userlabels.h"
#include "platform/vberror.h"

namespace db {

namespace {

constexpr char kMountInfo[] = "/proc/self/mountinfo";
// A folder shown through FUSE over a folder on FUSE, and so on: deeper than that is no set-up of a practice,
// or a loop.
constexpr int kMostFoldersDeep = 8;

// The FUSE kinds that reach other computers.
constexpr const char* kNetworkKinds[] = {
    "fuse.sshfs",     "fuse.gvfsd-fuse", "fuse.rclone",      "fuse.s3fs",      "davfs",
    "fuse.davfs",     "fuse.curlftpfs",  "fuse.smbnetfs",    "fuse.glusterfs", "fuse.cephfs",
    "fuse.ceph-fuse", "fuse.s3ql",       "fuse.goofys",      "fuse.gcsfuse",   "fuse.blobfuse",
    "fuse.blobfuse2", "fuse.juicefs",    "fuse.mfs",         "fuse.lizardfs",  "fuse.seaweedfs",
    "fuse.httpfs",    "fuse.httpdirfs",  "fuse.vmhgfs-fuse", "fuse.onedriver", "fuse.ftpfs",
};
// An NTFS or exFAT disk of this computer: the kernel gives FUSE a block device only.
constexpr char kBlockDevice[] = "fuseblk";
// The kinds that show a folder of this computer, local when the folders they show are.
constexpr const char* kOverFolders[] = {"fuse.bindfs", "fuse.gocryptfs", "fuse.cryfs", "fuse.encfs",
                                        "fuse.mergerfs"};
// bindfs always names the folder it shows; a bindfs naming none is not one the program knows.
constexpr char kNamesItsFolder[] = "fuse.bindfs";
constexpr char kPool[] = "fuse.mergerfs";

bool among(const QString& kind, const auto& kinds) {
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](const char* k) { return kind == QLatin1String(k); });
}

// The kernel writes a space, a tab, a line end and a backslash in a field as \ and three octal digits.
QString unescaped(const QByteArray& field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype at) { return field.at(at) >= '0' && field.at(at) <= '7'; };
        if (field.at(i) == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            bytes += char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3) |
                          (field.at(i + 3) - '0'));
            i += 3;
        } else {
            bytes += field.at(i);
        }
    }
    return QFile::decodeName(bytes);
}

bool within(const QString& path, const QString& point) {
    return path == point || point == QLatin1String("/") ||
           (path.startsWith(point) && path.at(point.size()) == QLatin1Char('/'));
}

// The folders of this computer that a mount over folders names as its source.
QStringList foldersShown(const Mount& mount) {
    QString source = mount.source;
    // CryFS names its folder after its kind and an '@', and so do some front-ends of the others.
    if (const qsizetype at = source.indexOf(QLatin1Char('@'));
        !source.startsWith(QLatin1Char('/')) && at > 0 && source.mid(at + 1).startsWith(QLatin1Char('/'))) {
        source = source.mid(at + 1);
    }
    const bool pool = mount.type == QLatin1String(kPool);
    QStringList folders;
    // A pool names its disks' folders with ':' between them, each with its mode after '='.
    for (const QString& part : pool ? source.split(QLatin1Char(':')) : QStringList{source}) {
        const QString folder = pool ? part.section(QLatin1Char('='), 0, 0) : part;
        if (folder.startsWith(QLatin1Char('/'))) {
            folders << folder;
        }
    }
    return folders;
}

FileSystemReach reachAt(const QString& path, const QByteArray& mountInfo, const FileSystemTypeOf& typeOf,
                        int depth) {
    const std::optional<quint32> type = typeOf(path);
    if (!type) {
        return {Reach::CannotTell, QString()};
    }
    if (isNetworkFileSystem(*type)) {
        return {Reach::Network, QString()};
    }
    if (*type != FUSE_SUPER_MAGIC) {
        return {Reach::Local, QString()};
    }
    const std::optional<Mount> mount = mountHolding(mountInfo, path);
    if (!mount) {
        return {Reach::CannotTell, QStringLiteral("fuse")};
    }
    if (among(mount->type, kNetworkKinds)) {
        return {Reach::Network, QString()};
    }
    if (mount->type == QLatin1String(kBlockDevice)) {
        return {Reach::Local, QString()};
    }
    if (!among(mount->type, kOverFolders)) {
        // A line of no FUSE mount does not describe the one the path is on.
        const bool fuse =
            mount->type == QLatin1String("fuse") || mount->type.startsWith(QLatin1String("fuse."));
        return {Reach::CannotTell, fuse ? mount->type : QStringLiteral("fuse")};
    }
    const QStringList folders = foldersShown(*mount);
    if (folders.isEmpty() && mount->type == QLatin1String(kNamesItsFolder)) {
        return {Reach::CannotTell, mount->type};
    }
    for (const QString& folder : folders) {
        // A folder under its own mount is hidden by it, and leads back to it.
        if (depth >= kMostFoldersDeep) {
            return {Reach::CannotTell, mount->type};
        }
        const FileSystemReach shown = reachAt(folder, mountInfo, typeOf, depth + 1);
        if (shown.reach != Reach::Local) {
            return {shown.reach, shown.kind.isEmpty() ? mount->type : shown.kind};
        }
    }
    return {Reach::Local, QString()};
}

}  // namespace

bool isNetworkFileSystem(quint32 type) {
    // Lustre's and GPFS's numbers are not in the kernel's list.
    constexpr quint32 kLustre = 0x0BD00BD0;
    constexpr quint32 kGpfs = 0x47504653;
    constexpr quint32 kNetwork[] = {
        NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC,  CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, AFS_SUPER_MAGIC, AFS_FS_MAGIC,
        CEPH_SUPER_MAGIC, CODA_SUPER_MAGIC, V9FS_MAGIC,       kLustre,          kGpfs,
    };
    return std::find(std::begin(kNetwork), std::end(kNetwork), type) != std::end(kNetwork);
}

std::optional<Mount> mountHolding(const QByteArray& mountInfo, const QString& path) {
    std::optional<Mount> holding;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // ID, parent ID, device, root, mount point, options, optional fields up to "-", type, source.
        const QList<QByteArray> fields = line.split(' ');
        const auto separator =
            std::find(fields.begin() + std::min<qsizetype>(6, fields.size()), fields.end(), QByteArray("-"));
        if (fields.size() < 6 || std::distance(separator, fields.end()) < 3) {
            continue;
        }
        Mount mount{unescaped(fields.at(4)), unescaped(*(separator + 1)), unescaped(*(separator + 2))};
        if (within(path, mount.point) && (!holding || mount.point.size() >= holding->point.size())) {
            holding = std::move(mount);
        }
    }
    return holding;
}

FileSystemReach reachOf(const QString& path, const QByteArray& mountInfo, const FileSystemTypeOf& typeOf) {
    return reachAt(path, mountInfo, typeOf, 0);
}

void checkLocalFileSystem(const QString& file) {
    QByteArray mountInfo;
    if (QFile table(QString::fromLatin1(kMountInfo)); table.open(QIODevice::ReadOnly)) {
        mountInfo = table.readAll();
    }
    checkLocalFileSystem(file, mountInfo, [](const QString& path) -> std::optional<quint32> {
        struct statfs info {};
        if (::statfs(QFile::encodeName(path).constData(), &info) != 0) {
            return std::nullopt;
        }
        return static_cast<quint32>(info.f_type);
    });
}

void checkLocalFileSystem(const QString& file, const QByteArray& mountInfo, const FileSystemTypeOf& typeOf) {
    constexpr int32_t kLabelNetworkFileSystem = 2476;
    constexpr int32_t kLabelCannotTell = 2477;
    // The engine opens the file a link leads to, and keeps its log and index beside that one.
    const QString opened = QFileInfo(file).canonicalFilePath();
    if (opened.isEmpty() || !typeOf(opened)) {
        return;
    }
    const FileSystemReach reach = reachOf(opened, mountInfo, typeOf);
    if (reach.reach == Reach::Network) {
        throw VbError(
            kDatabaseError,
            labelForUser(kLabelNetworkFileSystem,
                         QStringLiteral("The archive file %1 is on a network file system, so the program "
                                        "does not open it: workstations on several computers writing "
                                        "to it through the network would damage it without notice. "
                                        "The archive file belongs on a local disk of the computer "
                                        "that runs every workstation."))
                .arg(QDir::toNativeSeparators(opened)));
    }
    if (reach.reach == Reach::CannotTell) {
        throw VbError(
            kDatabaseError,
            labelForUser(
                kLabelCannotTell,
                QStringLiteral("The archive file %1 is on a file system of the kind %2, and the program "
                               "cannot tell whether that file system is local or reached through "
                               "a network, so it does not open it: workstations on several "
                               "computers writing to it through the network would damage it "
                               "without notice. The archive file belongs on a local disk of the "
                               "computer that runs every workstation."))
                .arg(QDir::toNativeSeparators(opened), reach.kind));
    }
}

}  // namespace db
