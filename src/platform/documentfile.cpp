#include "platform/documentfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/protectedfiles.h"

namespace documentfile {

namespace {

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The whole file synced and closed; a write the disk refused late shows at fsync or close.
std::optional<QString> syncAndClose(int fd) {
    std::optional<QString> failure;
    if (::fsync(fd) != 0) {
        failure = lastError();
    }
    if (::close(fd) != 0 && !failure) {
        failure = lastError();
    }
    return failure;
}

std::optional<QString> openPartial(const QString& target, QString& partial, int& fd) {
    const QFileInfo info(target);
    QByteArray name =
        QFile::encodeName(QDir(info.absolutePath()).filePath(QStringLiteral(".") + info.fileName())) +
        ".XXXXXX";
    // Made 0600 whatever the umask.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    partial = QFile::decodeName(name);
    if (::fchmod(fd, 0600) != 0) {
        const QString reason = lastError();
        ::close(fd);
        discard(partial);
        return reason;
    }
    return std::nullopt;
}

std::optional<QString> renameOver(const QString& partial, const QString& target) {
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = lastError();
        discard(partial);
        return reason;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> replace(const QString& chosen, const QByteArray& bytes) {
    refuseProgramFile(chosen);
    // A link chosen as the target keeps being a link: the file it leads to is replaced.
    const QFileInfo link(chosen);
    const QString target = link.isSymLink() && link.exists() ? link.canonicalFilePath() : chosen;
    QString partial;
    int fd = -1;
    if (auto failure = openPartial(target, partial, fd)) {
        return failure;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const QString reason = written < 0 ? lastError() : QString::fromLocal8Bit(std::strerror(ENOSPC));
            ::close(fd);
            discard(partial);
            return reason;
        }
        data += written;
        left -= written;
    }
    if (auto failure = syncAndClose(fd)) {
        discard(partial);
        return failure;
    }
    return renameOver(partial, target);
}

std::optional<QString> finish(int fd, const QString& partial, const QString& target) {
    if (::fsync(fd) != 0 || ::fchmod(fd, 0600) != 0) {
        const QString reason = lastError();
        discard(partial);
        return reason;
    }
    try {
        refuseProgramFile(target);
    } catch (const ProgramFileRefused&) {
        discard(partial);
        throw;
    }
    return renameOver(partial, target);
}

void discard(const QString& partial) {
    ::unlink(QFile::encodeName(partial).constData());
}

}  // namespace documentfile
