// Another program's file that appears at a name just as a program puts its own file there, for a program
// started with this library in LD_PRELOAD: with VELTRIX_APPEARS_AT set to a path and VELTRIX_APPEARING_FILE
// to an existing file, the first rename or hard link onto that path links that file there first. With
// VELTRIX_NO_RENAME_FLAGS set, a rename with flags fails with EINVAL, as on a file system without them; with
// VELTRIX_NO_HARD_LINKS set, a hard link fails with EPERM, as on a file system that has none.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*LinkFunction)(const char*, const char*);
typedef int (*LinkAtFunction)(int, const char*, int, const char*, int);
typedef int (*RenameAtFunction)(int, const char*, int, const char*);
typedef int (*RenameAt2Function)(int, const char*, int, const char*, unsigned int);

static int appeared;

static int withoutHardLinks(void) {
    const char* none = getenv("VELTRIX_NO_HARD_LINKS");
    if (none && *none) {
        errno = EPERM;
        return 1;
    }
    return 0;
}

// The folder of a path, and where its last name begins.
static const char* splitPath(const char* path, char* folder, size_t size) {
    const char* slash = strrchr(path, '/');
    if (!slash) {
        snprintf(folder, size, ".");
        return path;
    }
    snprintf(folder, size, "%.*s", (int)(slash == path ? 1 : slash - path), path);
    return slash + 1;
}

// Whether the two paths name one entry: the same last name in the same folder (device and inode).
static int sameEntry(const char* a, const char* b) {
    char aFolder[4096];
    char bFolder[4096];
    const char* aName = splitPath(a, aFolder, sizeof aFolder);
    const char* bName = splitPath(b, bFolder, sizeof bFolder);
    struct stat aInfo;
    struct stat bInfo;
    return strcmp(aName, bName) == 0 && stat(aFolder, &aInfo) == 0 && stat(bFolder, &bInfo) == 0 &&
           aInfo.st_dev == bInfo.st_dev && aInfo.st_ino == bInfo.st_ino;
}

// The other program's file put at the watched name, once, just before the call that names it as a target.
static void appearBefore(const char* target) {
    const char* at = getenv("VELTRIX_APPEARS_AT");
    const char* file = getenv("VELTRIX_APPEARING_FILE");
    if (appeared || !at || !*at || !file || !*file || !sameEntry(target, at)) {
        return;
    }
    appeared = 1;
    static LinkFunction realLink;
    if (!realLink) {
        realLink = (LinkFunction)dlsym(RTLD_NEXT, "link");
    }
    const int saved = errno;
    if (realLink(file, at) != 0) {
        fprintf(stderr, "appearingfile: %s could not be linked at %s: %s\n", file, at, strerror(errno));
    }
    errno = saved;
}

int rename(const char* from, const char* to) {
    static RenameAtFunction real;
    if (!real) {
        real = (RenameAtFunction)dlsym(RTLD_NEXT, "renameat");
    }
    appearBefore(to);
    return real(AT_FDCWD, from, AT_FDCWD, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static RenameAtFunction real;
    if (!real) {
        real = (RenameAtFunction)dlsym(RTLD_NEXT, "renameat");
    }
    appearBefore(to);
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    static RenameAt2Function real;
    if (!real) {
        real = (RenameAt2Function)dlsym(RTLD_NEXT, "renameat2");
    }
    const char* noFlags = getenv("VELTRIX_NO_RENAME_FLAGS");
    if (flags != 0 && noFlags && *noFlags) {
        errno = EINVAL;
        return -1;
    }
    appearBefore(to);
    return real(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
    static LinkAtFunction real;
    if (!real) {
        real = (LinkAtFunction)dlsym(RTLD_NEXT, "linkat");
    }
    if (withoutHardLinks()) {
        return -1;
    }
    appearBefore(to);
    return real(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static LinkAtFunction real;
    if (!real) {
        real = (LinkAtFunction)dlsym(RTLD_NEXT, "linkat");
    }
    if (withoutHardLinks()) {
        return -1;
    }
    appearBefore(to);
    return real(fromFolder, from, toFolder, to, flags);
}
