// Holds a program, started with this library in LD_PRELOAD, right after its K-th write into one file, so
// that a test can do something at that moment (copy a backup in place, let another program save, kill it).
// VELTRIX_HOLD_FILE names the file; VELTRIX_HOLD_DIR a folder of the test's own, through which the two
// speak:
// - "arm" holds K: the next K writes or syncs of the file are counted from there (the file is taken away
//   when read), and VELTRIX_HOLD_AT gives a K from the program's start;
// - after the K-th one the library writes "held" with K in it and waits until "go" appears, which it takes
//   away: "go" holds the next K counted from there, or 0 to run on.
// "count" holds, at any time, how many writes and syncs of the file the program made since it was armed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*WriteFunction)(int, const void*, size_t);
typedef ssize_t (*PositionedWriteFunction)(int, const void*, size_t, off_t);
typedef int (*SyncFunction)(int);

static char target[4096];
static char folder[4096];
static long remaining = 0;
static long counted = 0;

static void readNumber(const char* name, long* into) {
    char path[4200];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char text[32] = "";
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    text[n > 0 ? n : 0] = '\0';
    *into = atol(text);
    unlink(path);
}

static void writeNumber(const char* name, long value) {
    char path[4200];
    char temporary[4300];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    snprintf(temporary, sizeof temporary, "%s.%d", path, (int)getpid());
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char text[32];
    const int length = snprintf(text, sizeof text, "%ld\n", value);
    static WriteFunction realWrite;
    if (!realWrite) {
        realWrite = (WriteFunction)dlsym(RTLD_NEXT, "write");
    }
    realWrite(fd, text, (size_t)length);
    close(fd);
    rename(temporary, path);
}

__attribute__((constructor)) static void readSettings(void) {
    const char* file = getenv("VELTRIX_HOLD_FILE");
    const char* dir = getenv("VELTRIX_HOLD_DIR");
    const char* at = getenv("VELTRIX_HOLD_AT");
    if (file && dir) {
        snprintf(target, sizeof target, "%s", file);
        snprintf(folder, sizeof folder, "%s", dir);
        remaining = at ? atol(at) : 0;
    }
}

static int isTarget(int fd) {
    if (!*target) {
        return 0;
    }
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) {
        return 0;
    }
    path[n] = '\0';
    return strcmp(path, target) == 0;
}

static void before(int fd) {
    if (isTarget(fd)) {
        long armed = -1;
        readNumber("arm", &armed);
        if (armed >= 0) {
            remaining = armed;
            counted = 0;
        }
    }
}

static void after(int fd) {
    if (!isTarget(fd)) {
        return;
    }
    writeNumber("count", ++counted);
    if (remaining <= 0 || --remaining > 0) {
        return;
    }
    writeNumber("held", counted);
    long next = -1;
    const struct timespec pause = {0, 1000000};
    while (next < 0) {
        readNumber("go", &next);
        if (next < 0) {
            nanosleep(&pause, NULL);
        }
    }
    remaining = next;
}

ssize_t write(int fd, const void* buffer, size_t bytes) {
    static WriteFunction real;
    if (!real) {
        real = (WriteFunction)dlsym(RTLD_NEXT, "write");
    }
    before(fd);
    const ssize_t written = real(fd, buffer, bytes);
    const int saved = errno;
    after(fd);
    errno = saved;
    return written;
}

#define POSITIONED_WRITE(name)                                             \
    ssize_t name(int fd, const void* buffer, size_t bytes, off_t offset) { \
        static PositionedWriteFunction real;                               \
        if (!real) {                                                       \
            real = (PositionedWriteFunction)dlsym(RTLD_NEXT, #name);       \
        }                                                                  \
        before(fd);                                                        \
        const ssize_t written = real(fd, buffer, bytes, offset);           \
        const int saved = errno;                                           \
        after(fd);                                                         \
        errno = saved;                                                     \
        return written;                                                    \
    }

POSITIONED_WRITE(pwrite)
POSITIONED_WRITE(pwrite64)

#define SYNC(name)                                           \
    int name(int fd) {                                       \
        static SyncFunction real;                            \
        if (!real) {                                         \
            real = (SyncFunction)dlsym(RTLD_NEXT, #name);    \
        }                                                    \
        before(fd);                                          \
        const int done = real(fd);                           \
        const int saved = errno;                             \
        after(fd);                                           \
        errno = saved;                                       \
        return done;                                         \
    }

SYNC(fsync)
SYNC(fdatasync)
