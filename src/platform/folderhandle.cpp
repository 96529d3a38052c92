/*
 * Walks from the root to a folder one openat at a time and keeps the last descriptor, through
 * which the folder's files are then listed, unlinked, created and renamed. Because removeFiles and
 * replaceFile name their files relative to that descriptor, renaming the folder or putting a link
 * in its path does not redirect them. Failures of the walk and of replaceFile end in fail(), which
 * throws, while removeFiles passes over what it cannot open or remove.
 */
#include "platform/folderhandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "platform/vberror.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Another process may hold a name we drew; after this many the folder is not usable.
constexpr int kTemporaryNameTries = 100;

// A slash would lead into another folder, and a null character would cut the name short in the
// system call.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace

FolderHandle::FolderHandle(const QString& absolutePath) : path_(absolutePath) {
    const QStringList parts = absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A canonical path holds neither "." nor "..": refusing them keeps the walk inside the path as written.
    if (!absolutePath.startsWith(QLatin1Char('/')) || !std::all_of(parts.begin(), parts.end(), isPlainName)) {
        fail(QString(), ENOENT);
    }
    fd_ = ::open("/", kFolderFlags);
    for (const QString& part : parts) {
        if (fd_ < 0) {
            break;
        }
        const int next = ::openat(fd_, QFile::encodeName(part).constData(), kFolderFlags);
        // The close of the parent may change errno, which the check after the loop still reports.
        const int error = errno;
        ::close(fd_);
        fd_ = next;
        errno = error;
    }
    if (fd_ < 0) {
        fail(QString(), errno);
    }
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void FolderHandle::fail(const QString& what, int error) const {
    const QString where = what.isEmpty() ? path_ : path_ + QLatin1Char('/') + what;
    throw VbError(VbError::PathNotFound, where + QStringLiteral(": ") + qt_error_string(error));
}

void FolderHandle::removeFiles() const {
    // A second descriptor, because closedir closes the one given to fdopendir and fd_ has to stay
    // open.
    const int listFd = ::openat(fd_, ".", kFolderFlags);
    if (listFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    // The names are gathered before anything is removed, so the removals do not disturb the
    // reading of the folder.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    ::closedir(dir);
    for (const QByteArray& name : names) {
        struct stat st {};
        // Flag 0 never removes a folder, even one that took the name since it was looked at.
        if (::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            ::unlinkat(fd_, name.constData(), 0);
        }
    }
}

void FolderHandle::replaceFile(const QString& name, const QByteArray& bytes) const {
    if (!isPlainName(name)) {
        fail(name, EINVAL);
    }
    QByteArray temporary;
    int fd = -1;
    for (int i = 0; i < kTemporaryNameTries && fd < 0; ++i) {
        temporary = QFile::encodeName(QLatin1Char('.') + name + QLatin1Char('-') +
                                      QString::number(QRandomGenerator::system()->generate64(), 36));
        fd = ::openat(fd_, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name leads to another draw; any other error ends the work at once.
        if (fd < 0 && errno != EEXIST) {
            fail(name, errno);
        }
    }
    if (fd < 0) {
        fail(name, EEXIST);
    }
    int error = 0;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        error = errno;
    }
    // Closed whatever happened before, and the earliest error is the one reported.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(fd_, temporary.constData(), fd_, QFile::encodeName(name).constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(fd_, temporary.constData(), 0);
        fail(name, error);
    }
    // The new name is on disk only once the folder is.
    if (::fsync(fd_) != 0) {
        // By now the new file already has the name, so an error here means only that the change
        // may not outlast a crash.
        fail(name, errno);
    }
}
