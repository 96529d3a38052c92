#include "core/enginewrites.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

quint32 bigEndian32(const unsigned char* bytes) {
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) |
           quint32(bytes[3]);
}

quint64 hashOf(const unsigned char* bytes, size_t size) {
    quint64 h = 0x9e3779b97f4a7c15ULL ^ size;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ (word * 0xff51afd7ed558ccdULL)) * 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
    }
    return h;
}

// The file's first page as the header gives its size: page 1 holds the header, the change counter that
// every commit writing page 1 raises, and the schema's root.
constexpr size_t kMinPageSize = 512;
constexpr size_t kHeaderBytes = 100;

size_t pageSizeOf(const std::vector<unsigned char>& page1) {
    if (page1.size() < kHeaderBytes) {
        return 4096;
    }
    const size_t size = (size_t(page1[16]) << 8) | page1[17];
    return size == 1 ? 65536 : std::max(size, kMinPageSize);
}

quint32 changeCounterOf(const std::vector<unsigned char>& page1) {
    return page1.size() >= kHeaderBytes ? bigEndian32(page1.data() + 24) : 0;
}

// What this user's processes of the program wrote into a clinic file and its log, or found there: the
// page-1 images (another workstation's fold leaves one of them in the file), the salts of the logs they
// started, and where each of their folds left the index and the file. Kept in a file of the user's own
// that every such process maps, a ring of hashes each mixed with its clinic file's device and inode.
class PageOnesSeen {
public:
    static PageOnesSeen& instance() {
        // Never destroyed: connections close during the program's static destruction too.
        static auto* seen = new PageOnesSeen;
        return *seen;
    }

    void add(quint64 entry) {
        if (!slots_) {
            return;
        }
        const quint64 at = std::atomic_ref<quint64>(slots_[0]).fetch_add(1) % kEntries;
        std::atomic_ref<quint64>(slots_[1 + at]).store(entry);
    }

    bool holds(quint64 entry) const {
        if (!slots_) {
            return false;
        }
        for (quint32 i = 1; i <= kEntries; ++i) {
            if (std::atomic_ref<quint64>(slots_[i]).load(std::memory_order_relaxed) == entry) {
                // What was noted before it is seen as well.
                std::atomic_thread_fence(std::memory_order_acquire);
                return true;
            }
        }
        return false;
    }

private:
    static constexpr quint32 kEntries = 8192;

    PageOnesSeen() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat folder {};
        std::string path = runtime && *runtime && ::stat(runtime, &folder) == 0 && S_ISDIR(folder.st_mode)
                               ? std::string(runtime)
                               : std::string("/tmp");
        path += "/veltrix-pages-" + std::to_string(::getuid());
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat file {};
        const off_t size = off_t(sizeof(quint64)) * (kEntries + 1);
        // Another user's file under that name tells nothing of this user's workstations.
        if (fd >= 0 && ::fstat(fd, &file) == 0 && file.st_uid == ::getuid() && S_ISREG(file.st_mode) &&
            (file.st_size >= size || ::ftruncate(fd, size) == 0)) {
            void* mapped = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED) {
                slots_ = static_cast<quint64*>(mapped);
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    quint64* slots_ = nullptr;
};

// Where the engine's folds stand in the log's index: the log's salts (new with each start of the log),
// the frames folded, and the frames the last fold set out to fold.
struct FoldMarks {
    bool known = false;
    quint32 salt1 = 0;
    quint32 salt2 = 0;
    quint32 folded = 0;
    quint32 attempted = 0;
    quint32 frames = 0;

    bool sameFolds(const FoldMarks& other) const {
        return known == other.known && salt1 == other.salt1 && salt2 == other.salt2 &&
               folded == other.folded && attempted == other.attempted;
    }
    // A fold began and has not marked its end: it is under way, or its process died inside it.
    bool foldOpen() const { return known && attempted > folded; }
};

// The file as it stands.
struct FileState {
    qint64 size = -1;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    std::vector<unsigned char> page1;

    bool sameTimes(const FileState& other) const {
        return seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
};

// One clinic file as this process knows it, shared by every connection of the process to it.
struct Watch {
    std::mutex mutex;
    quint64 device = 0;
    quint64 inode = 0;
    // A descriptor of the program's own, kept while any connection has the file open: closing one of the
    // file's descriptors would drop the engine's locks on it.
    int fd = -1;
    int opened = 0;
    std::string log;
    bool guarded = false;
    FileState expected;
    // The pages this process last wrote, by place, with their hashes, while no other process is known to
    // have written the file since: a file touched outside a fold whose pages differ from them was
    // certainly written over.
    std::map<qint64, quint64> ownPages;
    FoldMarks marks;
    FileContent content = FileContent::TheEngines;

    quint64 entryOf(quint64 pageHash) const {
        const quint64 entry = pageHash ^ (device * 0x9e3779b97f4a7c15ULL) ^ (inode * 0xc2b2ae3d27d4eb4fULL);
        return entry ? entry : 1;
    }
    // The salts of a log that a process of the program started.
    quint64 entryOfSalts(quint32 salt1, quint32 salt2) const {
        return entryOf(((quint64(salt1) << 32) | salt2) * 0x94d049bb133111ebULL + 0x5851f42d4c957f2dULL);
    }
    // Where a fold of a process of the program left the index's marks, and, with the file as it left it.
    quint64 entryOfFold(const FoldMarks& marks) const {
        const quint32 words[] = {marks.salt1, marks.salt2, marks.folded, marks.attempted, 0x464f4c44};
        return entryOf(hashOf(reinterpret_cast<const unsigned char*>(words), sizeof words));
    }
    quint64 entryOfFold(const FoldMarks& marks, const FileState& file) const {
        const quint64 words[] = {entryOfFold(marks), quint64(file.size), quint64(file.seconds),
                                 quint64(file.nanoseconds), hashOf(file.page1.data(), file.page1.size())};
        return entryOf(hashOf(reinterpret_cast<const unsigned char*>(words), sizeof words));
    }
};

std::mutex& watchesMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<std::pair<quint64, quint64>, Watch*>& watches() {
    static auto* kept = new std::map<std::pair<quint64, quint64>, Watch*>;
    return *kept;
}

Watch* watchOf(const char* name, bool create) {
    struct stat file {};
    if (!name || ::stat(name, &file) != 0) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(watchesMutex());
    Watch*& watch = watches()[{quint64(file.st_dev), quint64(file.st_ino)}];
    if (!watch) {
        if (!create) {
            watches().erase({quint64(file.st_dev), quint64(file.st_ino)});
            return nullptr;
        }
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
        struct stat opened {};
        if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_ino != file.st_ino ||
            opened.st_dev != file.st_dev) {
            if (fd >= 0) {
                ::close(fd);
            }
            watches().erase({quint64(file.st_dev), quint64(file.st_ino)});
            return nullptr;
        }
        watch = new Watch;
        watch->device = quint64(file.st_dev);
        watch->inode = quint64(file.st_ino);
        watch->fd = fd;
        watch->log = std::string(name) + "-wal";
    }
    ++watch->opened;
    return watch;
}

void leave(Watch* watch) {
    if (!watch) {
        return;
    }
    const std::lock_guard<std::mutex> lock(watchesMutex());
    if (--watch->opened > 0) {
        return;
    }
    watches().erase({watch->device, watch->inode});
    ::close(watch->fd);
    delete watch;
}

FileState stateOf(const Watch& watch) {
    FileState state;
    struct stat file {};
    if (::fstat(watch.fd, &file) != 0) {
        return state;
    }
    state.size = file.st_size;
    state.seconds = file.st_mtim.tv_sec;
    state.nanoseconds = file.st_mtim.tv_nsec;
    std::vector<unsigned char> header(kHeaderBytes);
    if (file.st_size < qint64(kHeaderBytes) ||
        ::pread(watch.fd, header.data(), header.size(), 0) != ssize_t(header.size())) {
        return state;
    }
    state.page1.resize(size_t(std::min<qint64>(file.st_size, qint64(pageSizeOf(header)))));
    const ssize_t read = ::pread(watch.fd, state.page1.data(), state.page1.size(), 0);
    state.page1.resize(size_t(std::max<ssize_t>(read, 0)));
    return state;
}

// The engine's files, each with the system's own file after it.
struct GuardedFile {
    sqlite3_file base;
    sqlite3_file* real;
    // The clinic file for the file itself and for its log; null for every other file.
    Watch* watch;
    bool isLog;
    // The page of the frame whose header the log's last write was.
    quint32 framePage;
    // Whether the engine has the log's index mapped: asking for it otherwise would open it anew.
    bool indexMapped;
};
static_assert(sizeof(GuardedFile) % 8 == 0);

sqlite3_vfs* systemVfs = nullptr;

FoldMarks marksOf(const GuardedFile* g) {
    FoldMarks marks;
    sqlite3_file* real = g->real;
    volatile void* region = nullptr;
    if (!g->indexMapped || !real->pMethods || real->pMethods->iVersion < 2 || !real->pMethods->xShmMap ||
        real->pMethods->xShmMap(real, 0, 32768, 0, &region) != SQLITE_OK || !region) {
        return marks;
    }
    const auto* words = static_cast<const volatile quint32*>(region);
    // The engine writes the header's second copy first: both equal is a whole one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::array<quint32, 12> header{};
        for (size_t i = 0; i < header.size(); ++i) {
            header[i] = words[i];
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        bool whole = true;
        for (size_t i = 0; i < header.size(); ++i) {
            whole = whole && header[i] == words[12 + i];
        }
        if (whole) {
            marks.known = true;
            marks.frames = header[4];
            marks.salt1 = header[8];
            marks.salt2 = header[9];
            marks.folded = words[96 / 4];
            marks.attempted = words[128 / 4];
            return marks;
        }
        std::this_thread::yield();
    }
    return marks;
}

// Whether the log holds that page 1 in one of its frames as far as the index counts them.
bool logHolds(const Watch& watch, const FoldMarks& marks, const std::vector<unsigned char>& page1) {
    constexpr quint32 kMostFrames = 200000;
    const int fd = ::open(watch.log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<unsigned char, 32> header{};
    bool found = false;
    if (::pread(fd, header.data(), header.size(), 0) == ssize_t(header.size())) {
        const quint32 magic = bigEndian32(header.data());
        const size_t pageSize = bigEndian32(header.data() + 8);
        if ((magic == 0x377f0682 || magic == 0x377f0683) && pageSize == page1.size()) {
            std::vector<unsigned char> frame(24 + pageSize);
            const quint32 frames = std::min(marks.frames, kMostFrames);
            for (quint32 i = 0; i < frames && !found; ++i) {
                const off_t at = off_t(32) + off_t(i) * off_t(frame.size());
                if (::pread(fd, frame.data(), 24, at) != 24) {
                    break;
                }
                if (bigEndian32(frame.data()) != 1 ||
                    std::memcmp(frame.data() + 8, header.data() + 16, 8) != 0) {
                    continue;
                }
                found = ::pread(fd, frame.data() + 24, pageSize, at + 24) == ssize_t(pageSize) &&
                        std::memcmp(frame.data() + 24, page1.data(), pageSize) == 0;
            }
        }
    }
    ::close(fd);
    return found;
}

// Whether the pages this process last wrote are still as it wrote them.
bool samePages(const Watch& watch) {
    std::vector<unsigned char> page;
    for (const auto& [offset, hash] : watch.ownPages) {
        page.resize(pageSizeOf(watch.expected.page1));
        const ssize_t read = ::pread(watch.fd, page.data(), page.size(), offset);
        if (read != ssize_t(page.size()) || hashOf(page.data(), page.size()) != hash) {
            return false;
        }
    }
    return true;
}

// The rule itself, with the watch locked: whether the file changed since this process last wrote it or
// found it the engine's in a way a fold explains.
FileContent look(Watch& watch, const GuardedFile* g) {
    if (!watch.guarded || watch.content != FileContent::TheEngines) {
        return watch.content;
    }
    // The marks read before the file are those it is kept with: a fold that ends meanwhile is seen as
    // changed marks next time. Those read after it tell of every fold that wrote into it, as a fold marks
    // its start before its first write.
    const FoldMarks before = marksOf(g);
    FileState now = stateOf(watch);
    if (now.size < 0) {
        return FileContent::TheEngines;
    }
    const FileState& expected = watch.expected;
    if (now.size == expected.size && now.sameTimes(expected) && now.page1 == expected.page1) {
        watch.marks = before;
        return FileContent::TheEngines;
    }
    const FoldMarks after = marksOf(g);
    // Another process folded since, or is folding (or died inside its fold).
    const bool folds = !after.sameFolds(watch.marks) || after.foldOpen();
    FileContent found = FileContent::TheEngines;
    if (now.page1 == expected.page1) {
        if (!folds) {
            found = now.size == expected.size ? FileContent::TouchedOutsideAFold : FileContent::WrittenOver;
        } else if (before.sameFolds(after) && !after.foldOpen() &&
                   PageOnesSeen::instance().holds(watch.entryOfFold(after)) &&
                   !PageOnesSeen::instance().holds(watch.entryOfFold(after, now))) {
            // The last fold was another workstation's of the program, which left the file otherwise. Only
            // with the marks the same around the file's read: otherwise it may be the file halfway through
            // that fold.
            found = FileContent::WrittenOver;
        }
    } else {
        // A file that held no page yet has nothing to go back from.
        const bool forward = now.page1.size() >= kHeaderBytes &&
                             (expected.page1.size() < kHeaderBytes ||
                              qint32(changeCounterOf(now.page1) - changeCounterOf(expected.page1)) > 0);
        const quint64 entry = watch.entryOf(hashOf(now.page1.data(), now.page1.size()));
        bool known = false;
        if (forward && folds) {
            // Another program that folds its whole log and starts it anew leaves no trace of its page 1
            // but the log's new salts, which no process of the program made.
            const bool startedElsewhere =
                after.known && watch.marks.known &&
                (after.salt1 != watch.marks.salt1 || after.salt2 != watch.marks.salt2) &&
                !PageOnesSeen::instance().holds(watch.entryOfSalts(after.salt1, after.salt2));
            known = PageOnesSeen::instance().holds(entry) || logHolds(watch, after, now.page1) ||
                    startedElsewhere;
        }
        if (!known) {
            found = FileContent::WrittenOver;
        } else {
            // The log may start anew before the program's other workstations look.
            PageOnesSeen::instance().add(entry);
        }
    }
    if (found == FileContent::TouchedOutsideAFold && !samePages(watch)) {
        found = FileContent::WrittenOver;
    }
    if (found != FileContent::TheEngines) {
        watch.content = found;
        return found;
    }
    watch.expected = std::move(now);
    watch.marks = before;
    // Another process's fold may have written over them.
    watch.ownPages.clear();
    return FileContent::TheEngines;
}

// After a write of this process into the file: what it wrote is the engine's.
void noteOwnWrite(Watch& watch, const void* data, int amount, sqlite3_int64 offset) {
    FileState& expected = watch.expected;
    if (offset == 0 && size_t(amount) >= kHeaderBytes) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::vector<unsigned char> page1(bytes, bytes + amount);
        page1.resize(std::min(page1.size(), pageSizeOf(page1)));
        expected.page1 = std::move(page1);
        PageOnesSeen::instance().add(watch.entryOf(hashOf(expected.page1.data(), expected.page1.size())));
    }
    expected.size = std::max<qint64>(expected.size, offset + amount);
    constexpr size_t kMostPagesNoted = 256;
    if (size_t(amount) == pageSizeOf(expected.page1) &&
        (watch.ownPages.size() < kMostPagesNoted || watch.ownPages.count(offset))) {
        watch.ownPages[offset] = hashOf(static_cast<const unsigned char*>(data), size_t(amount));
    }
    struct stat file {};
    if (::fstat(watch.fd, &file) == 0) {
        expected.seconds = file.st_mtim.tv_sec;
        expected.nanoseconds = file.st_mtim.tv_nsec;
    }
}

GuardedFile* guarded(sqlite3_file* file) {
    return reinterpret_cast<GuardedFile*>(file);
}

int guardClose(sqlite3_file* file) {
    GuardedFile* g = guarded(file);
    const int rc = g->real->pMethods ? g->real->pMethods->xClose(g->real) : SQLITE_OK;
    leave(g->watch);
    g->watch = nullptr;
    return rc;
}

int guardRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return guarded(file)->real->pMethods->xRead(guarded(file)->real, data, amount, offset);
}

int guardWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    GuardedFile* g = guarded(file);
    if (!g->watch) {
        return g->real->pMethods->xWrite(g->real, data, amount, offset);
    }
    if (g->isLog) {
        // A frame is written as its header, then its page: page 1's images are noted for the other
        // workstations, whose fold may copy them into the file.
        if (offset == 0 && amount == 32) {
            // The header of a log started anew: its salts are this program's.
            const std::lock_guard<std::mutex> lock(g->watch->mutex);
            quint32 salts[2];
            std::memcpy(salts, static_cast<const unsigned char*>(data) + 16, sizeof salts);
            PageOnesSeen::instance().add(g->watch->entryOfSalts(salts[0], salts[1]));
        } else if (amount == 24) {
            g->framePage = bigEndian32(static_cast<const unsigned char*>(data));
        } else {
            if (g->framePage == 1 && size_t(amount) >= kHeaderBytes) {
                const std::lock_guard<std::mutex> lock(g->watch->mutex);
                if (g->watch->guarded) {
                    const auto* bytes = static_cast<const unsigned char*>(data);
                    PageOnesSeen::instance().add(g->watch->entryOf(hashOf(bytes, size_t(amount))));
                }
            }
            g->framePage = 0;
        }
        return g->real->pMethods->xWrite(g->real, data, amount, offset);
    }
    const std::lock_guard<std::mutex> lock(g->watch->mutex);
    if (!g->watch->guarded) {
        return g->real->pMethods->xWrite(g->real, data, amount, offset);
    }
    if (look(*g->watch, g) != FileContent::TheEngines) {
        return SQLITE_IOERR_WRITE;
    }
    const int rc = g->real->pMethods->xWrite(g->real, data, amount, offset);
    if (rc == SQLITE_OK) {
        noteOwnWrite(*g->watch, data, amount, offset);
    }
    return rc;
}

int guardTruncate(sqlite3_file* file, sqlite3_int64 size) {
    GuardedFile* g = guarded(file);
    if (!g->watch || g->isLog) {
        return g->real->pMethods->xTruncate(g->real, size);
    }
    const std::lock_guard<std::mutex> lock(g->watch->mutex);
    if (!g->watch->guarded) {
        return g->real->pMethods->xTruncate(g->real, size);
    }
    if (look(*g->watch, g) != FileContent::TheEngines) {
        return SQLITE_IOERR_TRUNCATE;
    }
    const int rc = g->real->pMethods->xTruncate(g->real, size);
    if (rc == SQLITE_OK) {
        FileState& expected = g->watch->expected;
        expected.size = size;
        expected.page1.resize(size_t(std::min<qint64>(qint64(expected.page1.size()), size)));
        std::erase_if(g->watch->ownPages, [size](const auto& page) { return page.first >= size; });
        struct stat info {};
        if (::fstat(g->watch->fd, &info) == 0) {
            expected.seconds = info.st_mtim.tv_sec;
            expected.nanoseconds = info.st_mtim.tv_nsec;
        }
    }
    return rc;
}

int guardSync(sqlite3_file* file, int flags) {
    return guarded(file)->real->pMethods->xSync(guarded(file)->real, flags);
}

int guardFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return guarded(file)->real->pMethods->xFileSize(guarded(file)->real, size);
}

int guardLock(sqlite3_file* file, int level) {
    return guarded(file)->real->pMethods->xLock(guarded(file)->real, level);
}

int guardUnlock(sqlite3_file* file, int level) {
    return guarded(file)->real->pMethods->xUnlock(guarded(file)->real, level);
}

int guardCheckReservedLock(sqlite3_file* file, int* out) {
    return guarded(file)->real->pMethods->xCheckReservedLock(guarded(file)->real, out);
}

int guardFileControl(sqlite3_file* file, int op, void* arg) {
    return guarded(file)->real->pMethods->xFileControl(guarded(file)->real, op, arg);
}

int guardSectorSize(sqlite3_file* file) {
    return guarded(file)->real->pMethods->xSectorSize(guarded(file)->real);
}

int guardDeviceCharacteristics(sqlite3_file* file) {
    return guarded(file)->real->pMethods->xDeviceCharacteristics(guarded(file)->real);
}

int guardShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped) {
    GuardedFile* g = guarded(file);
    if (g->real->pMethods->iVersion < 2) {
        return SQLITE_IOERR_SHMMAP;
    }
    const int rc = g->real->pMethods->xShmMap(g->real, region, size, extend, mapped);
    if (rc == SQLITE_OK && *mapped) {
        g->indexMapped = true;
    }
    return rc;
}

constexpr int kWriterLock = 0;
constexpr int kFoldLock = 1;

int guardShmLock(sqlite3_file* file, int offset, int count, int flags) {
    GuardedFile* g = guarded(file);
    // The end of this process's commit or fold: the index's marks it changed are its own, as long as the
    // file is still what it wrote. Seen before the lock goes, while no other process can fold.
    if (g->watch && !g->isLog && (flags & SQLITE_SHM_UNLOCK) && (flags & SQLITE_SHM_EXCLUSIVE) &&
        offset <= kFoldLock && offset + count > kWriterLock) {
        const std::lock_guard<std::mutex> lock(g->watch->mutex);
        if (g->watch->guarded && g->watch->content == FileContent::TheEngines) {
            const FoldMarks marks = marksOf(g);
            const FileState now = stateOf(*g->watch);
            const FileState& expected = g->watch->expected;
            if (now.size == expected.size && now.sameTimes(expected) && now.page1 == expected.page1) {
                g->watch->marks = marks;
                // The other workstations then know the file as this fold left it. The file's note goes
                // first: one that finds the fold's marks noted must find it too.
                if (offset + count > kFoldLock && marks.known) {
                    PageOnesSeen::instance().add(g->watch->entryOfFold(marks, now));
                    PageOnesSeen::instance().add(g->watch->entryOfFold(marks));
                }
            }
        }
    }
    return g->real->pMethods->xShmLock(g->real, offset, count, flags);
}

void guardShmBarrier(sqlite3_file* file) {
    guarded(file)->real->pMethods->xShmBarrier(guarded(file)->real);
}

int guardShmUnmap(sqlite3_file* file, int deleting) {
    guarded(file)->indexMapped = false;
    return guarded(file)->real->pMethods->xShmUnmap(guarded(file)->real, deleting);
}

int guardFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    sqlite3_file* real = guarded(file)->real;
    if (real->pMethods->iVersion < 3) {
        *pages = nullptr;
        return SQLITE_OK;
    }
    return real->pMethods->xFetch(real, offset, amount, pages);
}

int guardUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    sqlite3_file* real = guarded(file)->real;
    return real->pMethods->iVersion >= 3 ? real->pMethods->xUnfetch(real, offset, pages) : SQLITE_OK;
}

const sqlite3_io_methods kGuardedMethods = {
    3,
    guardClose,
    guardRead,
    guardWrite,
    guardTruncate,
    guardSync,
    guardFileSize,
    guardLock,
    guardUnlock,
    guardCheckReservedLock,
    guardFileControl,
    guardSectorSize,
    guardDeviceCharacteristics,
    guardShmMap,
    guardShmLock,
    guardShmBarrier,
    guardShmUnmap,
    guardFetch,
    guardUnfetch,
};

int guardOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    GuardedFile* g = guarded(file);
    g->base.pMethods = nullptr;
    g->real = reinterpret_cast<sqlite3_file*>(g + 1);
    g->watch = nullptr;
    g->isLog = false;
    g->framePage = 0;
    g->indexMapped = false;
    const int rc = systemVfs->xOpen(systemVfs, name, g->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (g->real->pMethods) {
            g->real->pMethods->xClose(g->real);
        }
        return rc;
    }
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        g->watch = watchOf(name, true);
    } else if (name && (flags & SQLITE_OPEN_WAL)) {
        g->watch = watchOf(sqlite3_filename_database(name), false);
        g->isLog = true;
    }
    g->base.pMethods = &kGuardedMethods;
    return SQLITE_OK;
}

int guardDelete(sqlite3_vfs*, const char* name, int sync) {
    return systemVfs->xDelete(systemVfs, name, sync);
}
int guardAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return systemVfs->xAccess(systemVfs, name, flags, out);
}
int guardFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return systemVfs->xFullPathname(systemVfs, name, size, out);
}
void* guardDlOpen(sqlite3_vfs*, const char* name) {
    return systemVfs->xDlOpen(systemVfs, name);
}
void guardDlError(sqlite3_vfs*, int size, char* out) {
    systemVfs->xDlError(systemVfs, size, out);
}
void (*guardDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return systemVfs->xDlSym(systemVfs, library, symbol);
}
void guardDlClose(sqlite3_vfs*, void* library) {
    systemVfs->xDlClose(systemVfs, library);
}
int guardRandomness(sqlite3_vfs*, int size, char* out) {
    return systemVfs->xRandomness(systemVfs, size, out);
}
int guardSleep(sqlite3_vfs*, int microseconds) {
    return systemVfs->xSleep(systemVfs, microseconds);
}
int guardCurrentTime(sqlite3_vfs*, double* now) {
    return systemVfs->xCurrentTime(systemVfs, now);
}
int guardGetLastError(sqlite3_vfs*, int size, char* out) {
    return systemVfs->xGetLastError ? systemVfs->xGetLastError(systemVfs, size, out) : 0;
}
int guardCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return systemVfs->xCurrentTimeInt64(systemVfs, now);
}
int guardSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return systemVfs->xSetSystemCall(systemVfs, name, call);
}
sqlite3_syscall_ptr guardGetSystemCall(sqlite3_vfs*, const char* name) {
    return systemVfs->xGetSystemCall(systemVfs, name);
}
const char* guardNextSystemCall(sqlite3_vfs*, const char* name) {
    return systemVfs->xNextSystemCall(systemVfs, name);
}

GuardedFile* guardedFileOf(sqlite3* handle) {
    sqlite3_file* file = nullptr;
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || file->pMethods != &kGuardedMethods) {
        return nullptr;
    }
    return guarded(file);
}

}  // namespace

void installWriteGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        systemVfs = sqlite3_vfs_find(nullptr);
        if (!systemVfs || systemVfs->iVersion < 3) {
            return;
        }
        static sqlite3_vfs vfs{};
        vfs.iVersion = 3;
        vfs.szOsFile = int(sizeof(GuardedFile)) + systemVfs->szOsFile;
        vfs.mxPathname = systemVfs->mxPathname;
        vfs.zName = "veltrix-guard";
        vfs.xOpen = guardOpen;
        vfs.xDelete = guardDelete;
        vfs.xAccess = guardAccess;
        vfs.xFullPathname = guardFullPathname;
        vfs.xDlOpen = guardDlOpen;
        vfs.xDlError = guardDlError;
        vfs.xDlSym = guardDlSym;
        vfs.xDlClose = guardDlClose;
        vfs.xRandomness = guardRandomness;
        vfs.xSleep = guardSleep;
        vfs.xCurrentTime = guardCurrentTime;
        vfs.xGetLastError = guardGetLastError;
        vfs.xCurrentTimeInt64 = guardCurrentTimeInt64;
        vfs.xSetSystemCall = guardSetSystemCall;
        vfs.xGetSystemCall = guardGetSystemCall;
        vfs.xNextSystemCall = guardNextSystemCall;
        sqlite3_vfs_register(&vfs, 1);
    });
}

bool guardWrites(sqlite3* handle) {
    GuardedFile* g = guardedFileOf(handle);
    if (!g || !g->watch) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(g->watch->mutex);
    if (!g->watch->guarded) {
        g->watch->guarded = true;
        g->watch->expected = stateOf(*g->watch);
        g->watch->marks = marksOf(g);
    }
    return true;
}

bool logIndexMapped(sqlite3* handle) {
    const GuardedFile* g = guardedFileOf(handle);
    return !g || g->indexMapped;
}

FileContent lookAtTheFile(sqlite3* handle) {
    GuardedFile* g = guardedFileOf(handle);
    if (!g || !g->watch) {
        return FileContent::TheEngines;
    }
    const std::lock_guard<std::mutex> lock(g->watch->mutex);
    return look(*g->watch, g);
}

}  // namespace db
