/*
 * Puts its own fsync and fdatasync in the executable, which fail with EIO for files below one
 * folder and pass other descriptors on to the next definition dlsym finds; ScopedSyncRefusal sets
 * and clears that folder under a mutex.
 */
#include "syncrefusal.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace {

std::mutex guard;
std::string refusedFolder;  // with its closing "/"; empty when no folder refuses

bool refused(int fd) {
    const std::lock_guard<std::mutex> lock(guard);
    if (refusedFolder.empty()) {
        return false;
    }
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no closing NUL, so n bounds the text; the link shows a resolved path, which is
    // why the constructor stores the canonical one.
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    // The closing "/" keeps "/tmp/ab/x" out when "/tmp/a" refuses.
    return n > 0 && std::string(path, size_t(n)).rfind(refusedFolder, 0) == 0;
}

using Sync = int (*)(int);

int syncThrough(const char* name, int fd) {
    if (refused(fd)) {
        errno = EIO;
        return -1;
    }
    const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name));
    return real(fd);
}

}  // namespace

// Calls from the program's code in this executable come here before the C library.
extern "C" int fsync(int fd) {
    return syncThrough("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    return syncThrough("fdatasync", fd);
}

ScopedSyncRefusal::ScopedSyncRefusal(const QString& folder) {
    const std::lock_guard<std::mutex> lock(guard);
    refusedFolder = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString() + "/";
}

ScopedSyncRefusal::~ScopedSyncRefusal() {
    const std::lock_guard<std::mutex> lock(guard);
    refusedFolder.clear();
}
