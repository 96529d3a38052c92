#include "core/localdisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

#include <linux/magic.h>
#include <sys/vfs.h>

#include "core/database.h"
#include "core/userlabels.h"
#include "platform/vberror.h"

namespace db {

bool isNetworkFileSystem(quint32 type) {
    // Lustre's and GPFS's numbers are not in the kernel's list.
    constexpr quint32 kLustre = 0x0BD00BD0;
    constexpr quint32 kGpfs = 0x47504653;
    constexpr quint32 kNetwork[] = {NFS_SUPER_MAGIC, SMB_SUPER_MAGIC,  CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
                                    AFS_SUPER_MAGIC, AFS_FS_MAGIC,     CEPH_SUPER_MAGIC, CODA_SUPER_MAGIC,
                                    V9FS_MAGIC,      FUSE_SUPER_MAGIC, kLustre,          kGpfs};
    return std::find(std::begin(kNetwork), std::end(kNetwork), type) != std::end(kNetwork);
}

void checkLocalFileSystem(const QString& file) {
    constexpr int32_t kLabelNetworkFileSystem = 2476;
    // The engine opens the file a link leads to, and keeps its log and index beside that one.
    const QString opened = QFileInfo(file).canonicalFilePath();
    struct statfs info {};
    if (opened.isEmpty() || ::statfs(QFile::encodeName(opened).constData(), &info) != 0 ||
        !isNetworkFileSystem(static_cast<quint32>(info.f_type))) {
        return;
    }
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

}  // namespace db
