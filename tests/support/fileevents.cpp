/*
 * Counts what happens to one file by watching its folder through inotify. The kernel queues the
 * events, and each counter query first drains that queue into running totals, so a count covers
 * everything up to the call and never goes back to zero.
 */
#include "support/fileevents.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <stdexcept>

// The folder is watched because a watch on the file would stay with the old inode once a rename
// replaced it. The bare name then picks out the file's events.
FileEvents::FileEvents(const QString& filePath) : name_(QFileInfo(filePath).fileName().toLocal8Bit()) {
    // Non-blocking, so that drain ends at an empty queue instead of waiting for the next event.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
    }
    // Closes are watched too: the kernel merges identical events that follow each other unread, and a
    // close between two opens keeps them apart.
    const QByteArray folder = QFileInfo(filePath).absolutePath().toLocal8Bit();
    if (inotify_add_watch(fd_, folder.constData(), IN_OPEN | IN_CLOSE | IN_MOVED_TO) < 0) {
        ::close(fd_);
        throw std::runtime_error(std::string("inotify_add_watch: ") + std::strerror(errno));
    }
}

FileEvents::~FileEvents() {
    ::close(fd_);
}

int FileEvents::opens() {
    drain();
    return opens_;
}

int FileEvents::writesInPlace() {
    drain();
    return writesInPlace_;
}

int FileEvents::replacements() {
    drain();
    return replacements_;
}

void FileEvents::drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length, since len counts the padded name behind the header. The step
            // comes before the filter, so a skipped record still moves on.
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->len == 0 || name_ != e->name) {
                continue;
            }
            opens_ += (e->mask & IN_OPEN) ? 1 : 0;
            writesInPlace_ += (e->mask & IN_CLOSE_WRITE) ? 1 : 0;
            replacements_ += (e->mask & IN_MOVED_TO) ? 1 : 0;
        }
    }
}
