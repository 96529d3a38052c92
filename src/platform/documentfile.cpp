/*
 * Puts finished bytes in a target's place by way of a hidden neighbour: openPartial creates it,
 * writeAll fills it, syncAndClose settles it and renameOver moves it onto the target. replace runs
 * these steps in one call, Writer spreads them over open, device, sync and commit, and finish
 * takes over a file the caller has already written. After a failed step the partial file is
 * unlinked, and the reason is read from errno before that cleanup can overwrite it.
 */
#include "platform/documentfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/protectedfiles.h"

namespace documentfile {

namespace {

// Must be called straight after the failing call: a close or unlink in between may change errno.
QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The whole file synced and closed; a write the disk refused late shows at fsync or close.
std::optional<QString> syncAndClose(int fd) {
    // Only the first failure is kept, and the descriptor is closed even when fsync fails, so the
    // caller must not close it again.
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
    // For report.pdf the template is .report.pdf.XXXXXX in the same folder, so the later rename
    // stays within one file system and swaps the name in one step.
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

// A link chosen as the target keeps being a link: the file it leads to is replaced.
QString resolvedTarget(const QString& chosen) {
    const QFileInfo link(chosen);
    // A link that leads to nothing is kept as the target itself, so the rename then replaces that
    // link.
    return link.isSymLink() && link.exists() ? link.canonicalFilePath() : chosen;
}

// Every byte written, through interruptions and short writes; the reason when the disk refuses.
std::optional<QString> writeAll(int fd, const char* data, qsizetype left) {
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk instead of
            // being tried forever.
            return written < 0 ? lastError() : QString::fromLocal8Bit(std::strerror(ENOSPC));
        }
        data += written;
        left -= written;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> replace(const QString& chosen, const QByteArray& bytes) {
    refuseProgramFile(chosen);
    const QString target = resolvedTarget(chosen);
    QString partial;
    int fd = -1;
    if (auto failure = openPartial(target, partial, fd)) {
        return failure;
    }
    if (auto failure = writeAll(fd, bytes.constData(), bytes.size())) {
        ::close(fd);
        discard(partial);
        return failure;
    }
    if (auto failure = syncAndClose(fd)) {
        discard(partial);
        return failure;
    }
    return renameOver(partial, target);
}

std::optional<QString> finish(int fd, const QString& partial, const QString& target) {
    // The descriptor stays open on every path out of here, failures included, because it belongs
    // to the caller.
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

// Gathers the many small writes of a document into few large ones, and keeps the first refusal.
class Writer::Device : public QIODevice {
public:
    explicit Device(int fd) : fd_(fd) { buffer_.reserve(kChunk); }

    bool flushBuffer() {
        if (!failure_ && !buffer_.isEmpty()) {
            failure_ = writeAll(fd_, buffer_.constData(), buffer_.size());
        }
        buffer_.clear();
        return !failure_;
    }
    const std::optional<QString>& failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failure_) {
            return -1;
        }
        // With 200 KiB held, 100 KiB more would pass 256 KiB, so the 200 go out first and the 100
        // are then buffered. A piece of 256 KiB or more finds the buffer empty by the next test
        // and goes straight to the disk, which keeps the bytes in order.
        if (buffer_.size() + size > kChunk && !flushBuffer()) {
            return -1;
        }
        if (size >= kChunk) {
            failure_ = writeAll(fd_, data, size);
            return failure_ ? -1 : size;
        }
        buffer_.append(data, size);
        return size;
    }

private:
    static constexpr qsizetype kChunk = 256 * 1024;
    int fd_;
    QByteArray buffer_;
    std::optional<QString> failure_;
};

Writer::Writer(const QString& chosen) {
    refuseProgramFile(chosen);
    target_ = resolvedTarget(chosen);
}

Writer::~Writer() {
    discard();
}

std::optional<QString> Writer::open() {
    discard();
    if (auto failure = openPartial(target_, partial_, fd_)) {
        // openPartial may have closed the descriptor and removed the file after setting both, so
        // neither may reach discard() again.
        fd_ = -1;
        partial_.clear();
        return failure;
    }
    device_ = std::make_unique<Device>(fd_);
    device_->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return std::nullopt;
}

// Needs a successful open() before it, and nothing may be written after sync(): Device keeps its
// own copy of the descriptor number that sync() closes.
QIODevice& Writer::device() {
    return *device_;
}

std::optional<QString> Writer::failure() const {
    return device_ ? device_->failure() : std::nullopt;
}

std::optional<QString> Writer::sync() {
    if (fd_ < 0) {
        return QString::fromLocal8Bit(std::strerror(EBADF));
    }
    std::optional<QString> failure = device_->flushBuffer() ? std::nullopt : device_->failure();
    if (!failure) {
        failure = syncAndClose(fd_);
    } else {
        ::close(fd_);
    }
    fd_ = -1;
    if (failure) {
        discard();
    }
    return failure;
}

std::optional<QString> Writer::commit() {
    if (fd_ >= 0) {
        if (auto failure = sync()) {
            return failure;
        }
    }
    if (partial_.isEmpty()) {
        return QString::fromLocal8Bit(std::strerror(EBADF));
    }
    // Checked again at the rename: a link put in the target's place meanwhile may reach the program's files.
    try {
        refuseProgramFile(target_);
    } catch (const ProgramFileRefused&) {
        discard();
        throw;
    }
    // The name is given up before the rename: renameOver removes the file itself on failure, and
    // the destructor then has nothing left to unlink.
    const QString partial = std::exchange(partial_, QString());
    device_.reset();
    return renameOver(partial, target_);
}

void Writer::discard() {
    device_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!partial_.isEmpty()) {
        documentfile::discard(std::exchange(partial_, QString()));
    }
}

}  // namespace documentfile
