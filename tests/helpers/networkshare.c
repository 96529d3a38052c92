// A folder on a network share, for a program started with this library in LD_PRELOAD: with
// VELTRIX_NETWORK_FOLDER set to a folder, statfs and fstatfs of the folder or of anything in it give the
// type of an NFS mount. A path is judged where its links lead, as the kernel judges it. The mount table is
// left as it is: a network file system is told by its type alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

typedef int (*StatfsFunction)(const char*, struct statfs*);
typedef int (*FstatfsFunction)(int, struct statfs*);

static char share[PATH_MAX];

__attribute__((constructor)) static void readSettings(void) {
    const char* given = getenv("VELTRIX_NETWORK_FOLDER");
    if (!given || !*given || !realpath(given, share)) {
        share[0] = '\0';
    }
}

static int onTheShare(const char* resolved) {
    const size_t length = strlen(share);
    return length > 0 && strncmp(resolved, share, length) == 0 &&
           (resolved[length] == '\0' || resolved[length] == '/');
}

static int pathOnTheShare(const char* path) {
    char resolved[PATH_MAX];
    return path && realpath(path, resolved) && onTheShare(resolved);
}

static int fileOnTheShare(int fd) {
    char link[64];
    char resolved[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, resolved, sizeof resolved - 1);
    if (n <= 0) {
        return 0;
    }
    resolved[n] = '\0';
    return onTheShare(resolved);
}

int statfs(const char* path, struct statfs* info) {
    static StatfsFunction real;
    if (!real) {
        real = (StatfsFunction)dlsym(RTLD_NEXT, "statfs");
    }
    const int result = real(path, info);
    if (result == 0 && pathOnTheShare(path)) {
        info->f_type = NFS_SUPER_MAGIC;
    }
    return result;
}

int fstatfs(int fd, struct statfs* info) {
    static FstatfsFunction real;
    if (!real) {
        real = (FstatfsFunction)dlsym(RTLD_NEXT, "fstatfs");
    }
    const int result = real(fd, info);
    if (result == 0 && fileOnTheShare(fd)) {
        info->f_type = NFS_SUPER_MAGIC;
    }
    return result;
}
