#include <gtest/gtest.h>

#include "core/localdisk.h"

// The clinic file's file system by the number statfs(2) gives for it: the ones reached over a network, and
// everything behind FUSE, are told from the local ones.
TEST(ClinicFileSystem, NetworkFileSystemsAreToldFromLocalOnes) {
    const struct {
        const char* name;
        quint32 type;
        bool network;
    } cases[] = {
        {"ext2, ext3, ext4", 0xEF53, false},
        {"xfs", 0x58465342, false},
        {"btrfs", 0x9123683E, false},
        {"tmpfs", 0x01021994, false},
        {"overlay", 0x794C7630, false},
        {"f2fs", 0xF2F52010, false},
        {"vfat", 0x4D44, false},
        {"exfat", 0x2011BAB0, false},
        {"ramfs", 0x858458F6, false},
        {"squashfs", 0x73717368, false},
        {"nfs", 0x6969, true},
        {"smb", 0x517B, true},
        {"cifs", 0xFF534D42, true},
        {"smb2", 0xFE534D42, true},
        {"afs", 0x5346414F, true},
        {"kafs", 0x6B414653, true},
        {"ceph", 0x00C36400, true},
        {"coda", 0x73757245, true},
        {"9p", 0x01021997, true},
        {"lustre", 0x0BD00BD0, true},
        {"gpfs", 0x47504653, true},
        {"fuse (sshfs and others)", 0x65735546, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::isNetworkFileSystem(c.type), c.network) << c.name;
    }
}
