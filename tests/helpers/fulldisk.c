// A disk that fills up while a program writes, for a program started with this library in LD_PRELOAD:
// with VELTRIX_DISK_ROOM set, the program may write that many bytes to regular files in all, and every
// write that does not fit in what is left fails with ENOSPC. With VELTRIX_DISK_TRACE set, each write to a
// regular file is appended to that file as a line "<bytes> <path>", whether it fits or not.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*WriteFunction)(int, const void*, size_t);
typedef ssize_t (*PositionedWriteFunction)(int, const void*, size_t, off_t);

static long long room = -1;
static int traceFd = -1;
static WriteFunction realWrite;

__attribute__((constructor)) static void readSettings(void) {
    realWrite = (WriteFunction)dlsym(RTLD_NEXT, "write");
    const char* given = getenv("VELTRIX_DISK_ROOM");
    if (given && *given) {
        room = atoll(given);
    }
    const char* trace = getenv("VELTRIX_DISK_TRACE");
    if (trace && *trace) {
        traceFd = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
}

// Whether the write fits; the room left shrinks by what it takes.
static int fits(int fd, size_t bytes) {
    struct stat file;
    if (fd == traceFd || fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        return 1;
    }
    if (traceFd >= 0) {
        char link[64];
        char path[4096] = "";
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        path[n > 0 ? n : 0] = '\0';
        char line[4200];
        const int length = snprintf(line, sizeof line, "%zu %s\n", bytes, path);
        realWrite(traceFd, line, (size_t)length);
    }
    if (room < 0) {
        return 1;
    }
    if ((long long)bytes > room) {
        errno = ENOSPC;
        return 0;
    }
    room -= (long long)bytes;
    return 1;
}

ssize_t write(int fd, const void* buffer, size_t bytes) {
    return fits(fd, bytes) ? realWrite(fd, buffer, bytes) : -1;
}

#define POSITIONED_WRITE(name)                                             \
    ssize_t name(int fd, const void* buffer, size_t bytes, off_t offset) { \
        static PositionedWriteFunction real;                               \
        if (!real) {                                                       \
            real = (PositionedWriteFunction)dlsym(RTLD_NEXT, #name);       \
        }                                                                  \
        return fits(fd, bytes) ? real(fd, buffer, bytes, offset) : -1;     \
    }

POSITIONED_WRITE(pwrite)
POSITIONED_WRITE(pwrite64)

// The room left from now on, -1 for a disk that never fills: for a program that fills the disk at the
// moment it chooses (it finds this through dlsym).
void veltrixSetDiskRoom(long long bytes) {
    room = bytes;
}
