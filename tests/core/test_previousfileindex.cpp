#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/clinicfile.h"
#include "support/childprocess.h"

// Which process holds the index at the clinic file's name for a file that was there before, read from the
// system's table of locks as the engine leaves them.
namespace {

// The child's side: a lock on each file of its arguments, in order, as the engine takes them (the file,
// then its index); "held" once they are taken. On the line "end" it lets the first file go and answers
// "ending", then ends a moment later with the others still open, as a process that ends with the file open
// loses its locks one file after the other.
int lockHolder(const QStringList& files) {
    std::vector<int> opened;
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0600);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 128;
        lock.l_len = 1;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) {
            std::perror("lock");
            return 2;
        }
        opened.push_back(fd);
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[16] = {};
    if (std::fgets(line, sizeof line, stdin) && std::string(line) == "end\n") {
        ::close(opened.front());
        std::printf("ending\n");
        std::fflush(stdout);
        ::usleep(50 * 1000);
    }
    return 0;
}
const bool lockHolderRegistered = child::registerRole("lock-holder", lockHolder);

struct IndexCase {
    const char* name;
    bool holdsTheFile;
    bool holdsTheIndex;
    // Another file renamed over the one the holder has open.
    bool renamedOver;
    // The holder ends just before the look.
    bool ends;
    // The name looked at is a link to the file.
    bool throughALink;
    bool indexOfAPreviousFile;
};

class PreviousFileIndex : public ::testing::TestWithParam<IndexCase> {};

}  // namespace

TEST_P(PreviousFileIndex, IsTheIndexOfAFileThatWasAtTheNameAndIsStillHeld) {
    const IndexCase c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("VELTRIX.db");
    const auto write = [](const QString& name, const QByteArray& bytes) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(file, "the file"));
    ASSERT_TRUE(write(file + "-shm", QByteArray(32768, '\0')));
    QString looked = file;
    if (c.throughALink) {
        looked = folder.filePath("link.db");
        ASSERT_TRUE(QFile::link(file, looked));
    }
    QStringList locked;
    if (c.holdsTheFile) {
        locked << file;
    }
    if (c.holdsTheIndex) {
        locked << file + "-shm";
    }
    std::unique_ptr<QProcess> holder;
    if (!locked.isEmpty()) {
        holder = child::start("lock-holder", locked);
        ASSERT_TRUE(child::waitForLine(*holder, "held")) << child::outputOf(*holder);
    }
    if (c.renamedOver) {
        const QString other = folder.filePath("other.db");
        ASSERT_TRUE(write(other, "another file"));
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    }
    if (c.ends) {
        holder->write("end\n");
        ASSERT_TRUE(child::waitForLine(*holder, "ending")) << child::outputOf(*holder);
    }
    EXPECT_EQ(db::indexOfAPreviousFile(looked), c.indexOfAPreviousFile);
    if (holder) {
        holder->closeWriteChannel();
        ASSERT_TRUE(holder->state() == QProcess::NotRunning || holder->waitForFinished());
        EXPECT_EQ(holder->exitCode(), 0) << child::outputOf(*holder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviousFileIndex,
    ::testing::Values(
        IndexCase{"AnIndexNobodyHolds", false, false, true, false, false, false},
        IndexCase{"AUserOfTheFileAtTheName", true, true, false, false, false, false},
        IndexCase{"AStartThatHasLockedTheFileAndNotYetItsIndex", true, false, false, false, false, false},
        IndexCase{"AUserOfTheFileRenamedOver", true, true, true, false, false, true},
        IndexCase{"AUserOfTheFileRenamedOverThatEnds", true, true, true, true, false, false},
        IndexCase{"AUserOfTheFileALinkLeadsToRenamedOver", true, true, true, false, true, true}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

// A file's key as the system's table of locks writes it, for the disks a practice computer has: the
// table's own key of a lock on a file on a SATA disk (major 8) holds a leading zero, which a key without it
// would never meet, and every other workstation's lock would go unseen.
TEST(LockTableKey, IsTheFilesDeviceAndInodeAsTheTableOfLocksWritesThem) {
    const struct {
        const char* disk;
        unsigned major;
        unsigned minor;
        quint64 inode;
        // The key as it stands in a line of the table, "1: POSIX  ADVISORY  READ 4711 <key> 128 128".
        const char* key;
    } cases[] = {
        {"SATA disk, first partition", 8, 1, 1234, "08:01:1234"},
        {"second SATA disk, first partition", 8, 17, 1234, "08:11:1234"},
        {"SATA disk, whole", 8, 0, 2, "08:00:2"},
        {"NVMe disk", 259, 0, 131074, "103:00:131074"},
        {"NVMe disk, third partition", 259, 3, 524289, "103:03:524289"},
        {"RAID array", 9, 127, 11, "09:7f:11"},
        {"logical volume", 253, 0, 7, "fd:00:7"},
        {"virtual disk", 254, 1, 393220, "fe:01:393220"},
        {"a file system of no disk", 0, 45, 98, "00:2d:98"},
        {"one of many file systems of no disk", 0, 300, 5, "00:12c:5"},
        {"a large file system", 8, 2, 12884901888ULL, "08:02:12884901888"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::lockTableKey(makedev(c.major, c.minor), c.inode).toStdString(), c.key) << c.disk;
    }
}
