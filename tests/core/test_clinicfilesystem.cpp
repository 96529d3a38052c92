/*
 * Checks how the program decides whether the clinic database lies on a local disk or is reached
 * over a network, and that it refuses a place it cannot judge. The number from statfs settles most
 * file systems; for FUSE the kind and source in the kernel's mount table are consulted as well.
 * Most tests pass in an invented mount table and a function that stands for statfs, so no real
 * mounts are needed. The last one mounts a folder through bindfs and opens a database there, and
 * is skipped where that cannot be done.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/localdisk.h"
#include "platform/vberror.h"
#include "support/tempprogramfolder.h"

namespace {

// File system numbers as statfs reports them. Of these four only kFuse leaves the question open
// and leads to the mount table.
constexpr quint32 kExt4 = 0xEF53;
constexpr quint32 kNfs = 0x6969;
constexpr quint32 kCifs = 0xFF534D42;
constexpr quint32 kFuse = 0x65735546;

// What statfs(2) gives on the machine the mount tables below describe: FUSE under /mnt, the network shares
// under /srv/nfs and /srv/smb, a local disk elsewhere; /gone, and a name with an escape or a pool's branch
// mode left in it, are no folders.
std::optional<quint32> typeOnTheMachine(const QString& path) {
    // These tests come first on purpose. A pool's branch such as /srv/nfs/disk2=NC also begins
    // with /srv/nfs/ and would pass for NFS even if its mode had not been removed; giving no type
    // here exposes that. The same holds for a path in which \040 was not turned back into a space.
    if (path.startsWith(QLatin1String("/gone")) || path.contains(QLatin1Char('\\')) ||
        path.contains(QLatin1Char('='))) {
        return std::nullopt;
    }
    if (path.startsWith(QLatin1String("/srv/nfs/"))) {
        return kNfs;
    }
    if (path.startsWith(QLatin1String("/srv/smb/"))) {
        return kCifs;
    }
    if (path.startsWith(QLatin1String("/mnt/"))) {
        return kFuse;
    }
    return kExt4;
}

// The machine's own mounts, then the case's, as the kernel lists them.
QByteArray mountTable(const QByteArray& mounts) {
    // The layout is that of /proc/self/mountinfo: the fifth field is the mount point, and the file
    // system type and source follow a lone hyphen. Optional fields such as shared:1 may stand
    // before the hyphen or be absent, as in the third line, so the type cannot be found by
    // counting fields from the start.
    return "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
           "22 21 0:40 / /srv/nfs rw,relatime shared:2 - nfs4 server:/export rw,vers=4.2\n"
           "23 21 0:41 / /srv/smb rw,relatime - cifs //server/share rw\n" +
           mounts;
}

const char* reachName(db::Reach reach) {
    // Names make a failed comparison readable. The switch has no default, so a compiler can warn
    // when a new value is added to the enumeration; the question mark after it covers a value
    // outside the list.
    switch (reach) {
        case db::Reach::Local:
            return "local";
        case db::Reach::Network:
            return "network";
        case db::Reach::CannotTell:
            return "cannot tell";
    }
    return "?";
}

}  // namespace

// The clinic file's file system by the number statfs(2) gives for it: the ones reached over a network are
// told from the local ones. FUSE is judged by its kind in the mount table, below.
TEST(ClinicFileSystem, NetworkFileSystemsAreToldFromLocalOnes) {
    const struct {
        const char* name;
        // Unsigned because several of these numbers, such as 0xFF534D42 for cifs, have the top bit
        // set and would be negative in a signed 32-bit integer.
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::isNetworkFileSystem(c.type), c.network) << c.name;
    }
}

// A clinic file behind FUSE by the kind of the mount that holds it: the kinds that reach other computers,
// the local ones, the ones over folders by the folders they show, and the ones the program cannot tell,
// named.
TEST(ClinicFileSystem, FuseMountsAreJudgedByTheirKindAndTheFoldersTheyShow) {
    using db::Reach;
    const QString clinic = QStringLiteral("/mnt/clinic/VELTRIX.db");
    const struct {
        const char* name;
        // Lines added after the machine's own mounts. Several cases depend on their order: of two
        // mounts at the same point the later one counts, while for nested mounts the longest mount
        // point wins whichever is listed first.
        QByteArray mounts;
        // The file to judge. A mount point holds it only on whole folder names: /mnt/clin does not
        // hold /mnt/clinic/VELTRIX.db, so that case falls back to /mnt.
        QString path;
        // For kinds that show other folders, the answer is that of the folders behind them. bindfs
        // over /mnt/remote/clinic leads on to the sshfs mount at /mnt/remote and so to Network. In
        // a pool one branch on NFS is enough for Network. A bindfs mount whose source is its own
        // mount point leads nowhere and gives CannotTell.
        Reach reach;
        // Says which mount could not be judged. When bindfs shows a folder on fuse.xyz, the name
        // is fuse.xyz, the kind at the end of the chain; when the folder is gone or not named, it
        // is fuse.bindfs itself. Plain fuse is left when the table is empty or does not list the
        // mount.
        const char* kind;
        // Set only by the case for a table that could not be read. The default lets the other rows
        // leave it out.
        bool unread = false;
    } cases[] = {
        {"sshfs", "50 21 0:50 / /mnt/clinic rw - fuse.sshfs ana@server:/srv/clinic rw\n", clinic,
         Reach::Network, ""},
        {"gvfs", "50 21 0:50 / /mnt/clinic rw - fuse.gvfsd-fuse gvfsd-fuse rw\n", clinic, Reach::Network, ""},
        {"rclone", "50 21 0:50 / /mnt/clinic rw - fuse.rclone cloud: rw\n", clinic, Reach::Network, ""},
        {"s3fs", "50 21 0:50 / /mnt/clinic rw - fuse.s3fs s3fs rw\n", clinic, Reach::Network, ""},
        {"davfs", "50 21 0:50 / /mnt/clinic rw - davfs https://server/dav rw\n", clinic, Reach::Network, ""},
        {"davfs through FUSE", "50 21 0:50 / /mnt/clinic rw - fuse.davfs https://server/dav rw\n", clinic,
         Reach::Network, ""},
        {"curlftpfs", "50 21 0:50 / /mnt/clinic rw - fuse.curlftpfs ftp://server/ rw\n", clinic,
         Reach::Network, ""},
        {"smbnetfs", "50 21 0:50 / /mnt/clinic rw - fuse.smbnetfs smbnetfs rw\n", clinic, Reach::Network, ""},
        {"glusterfs", "50 21 0:50 / /mnt/clinic rw - fuse.glusterfs server:/volume rw\n", clinic,
         Reach::Network, ""},
        {"ceph-fuse", "50 21 0:50 / /mnt/clinic rw - fuse.ceph-fuse ceph-fuse rw\n", clinic, Reach::Network,
         ""},
        {"an NTFS disk", "50 21 8:17 / /mnt/clinic rw shared:30 - fuseblk /dev/sdb1 rw,user_id=0\n", clinic,
         Reach::Local, ""},
        {"a gocryptfs vault", "50 21 0:50 / /mnt/clinic rw - fuse.gocryptfs /home/ana/vault.crypt rw\n",
         clinic, Reach::Local, ""},
        {"a gocryptfs vault on NFS", "50 21 0:50 / /mnt/clinic rw - fuse.gocryptfs /srv/nfs/vault.crypt rw\n",
         clinic, Reach::Network, ""},
        {"a CryFS vault", "50 21 0:50 / /mnt/clinic rw - fuse.cryfs cryfs@/home/ana/vault rw\n", clinic,
         Reach::Local, ""},
        {"a CryFS vault on SMB", "50 21 0:50 / /mnt/clinic rw - fuse.cryfs cryfs@/srv/smb/vault rw\n", clinic,
         Reach::Network, ""},
        {"an EncFS vault naming no folder", "50 21 0:50 / /mnt/clinic rw - fuse.encfs encfs rw\n", clinic,
         Reach::Local, ""},
        {"an EncFS vault whose folder is gone", "50 21 0:50 / /mnt/clinic rw - fuse.encfs /gone/vault rw\n",
         clinic, Reach::CannotTell, "fuse.encfs"},
        {"a pool of two disks", "50 21 0:50 / /mnt/clinic rw - fuse.mergerfs /data/disk1:/data/disk2 rw\n",
         clinic, Reach::Local, ""},
        {"a pool with a disk on NFS",
         "50 21 0:50 / /mnt/clinic rw - fuse.mergerfs /data/disk1=RW:/srv/nfs/disk2=NC rw\n", clinic,
         Reach::Network, ""},
        {"a pool naming its disks without their common start",
         "50 21 0:50 / /mnt/clinic rw - fuse.mergerfs 1:2 rw\n", clinic, Reach::Local, ""},
        {"bindfs over a local folder", "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /home/ana/clinic rw\n",
         clinic, Reach::Local, ""},
        {"bindfs over an NFS folder", "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /srv/nfs/clinic rw\n",
         clinic, Reach::Network, ""},
        {"bindfs over an SMB folder", "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /srv/smb/clinic rw\n",
         clinic, Reach::Network, ""},
        {"bindfs over an sshfs folder",
         "49 21 0:49 / /mnt/remote rw - fuse.sshfs ana@server:/ rw\n"
         "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /mnt/remote/clinic rw\n",
         clinic, Reach::Network, ""},
        {"bindfs over a folder of an NTFS disk",
         "49 21 8:17 / /mnt/ntfs rw - fuseblk /dev/sdb1 rw\n"
         "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /mnt/ntfs/clinic rw\n",
         clinic, Reach::Local, ""},
        {"bindfs over a folder of a kind not known",
         "49 21 0:49 / /mnt/other rw - fuse.xyz xyz rw\n"
         "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /mnt/other/clinic rw\n",
         clinic, Reach::CannotTell, "fuse.xyz"},
        {"bindfs over a folder that is gone", "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /gone/clinic rw\n",
         clinic, Reach::CannotTell, "fuse.bindfs"},
        {"bindfs naming no folder", "50 21 0:50 / /mnt/clinic rw - fuse.bindfs bindfs rw\n", clinic,
         Reach::CannotTell, "fuse.bindfs"},
        {"bindfs over the folder it hides", "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /mnt/clinic rw\n",
         clinic, Reach::CannotTell, "fuse.bindfs"},
        {"a kind not known", "50 21 0:50 / /mnt/clinic rw - fuse.xyz /home/ana/clinic rw\n", clinic,
         Reach::CannotTell, "fuse.xyz"},
        {"FUSE naming no kind", "50 21 0:50 / /mnt/clinic rw - fuse /home/ana/clinic rw\n", clinic,
         Reach::CannotTell, "fuse"},
        {"the table unread", "", clinic, Reach::CannotTell, "fuse", true},
        {"the table without the mount", "50 21 0:50 / /media/usb rw - fuseblk /dev/sdc1 rw\n", clinic,
         Reach::CannotTell, "fuse"},
        {"a local disk", "50 21 0:50 / /mnt/clinic rw - fuse.sshfs ana@server:/ rw\n",
         QStringLiteral("/home/ana/VELTRIX.db"), Reach::Local, ""},
        {"NFS", "50 21 0:50 / /mnt/clinic rw - fuseblk /dev/sdb1 rw\n", QStringLiteral("/srv/nfs/VELTRIX.db"),
         Reach::Network, ""},
        {"nested: the longer mount point holds the file",
         "49 21 0:49 / /mnt rw - fuse.sshfs ana@server:/ rw\n"
         "50 49 8:17 / /mnt/clinic rw - fuseblk /dev/sdb1 rw\n",
         clinic, Reach::Local, ""},
        {"nested, listed the other way round",
         "50 21 8:17 / /mnt/clinic rw - fuseblk /dev/sdb1 rw\n"
         "49 21 0:49 / /mnt rw - fuse.sshfs ana@server:/ rw\n",
         clinic, Reach::Local, ""},
        {"nested, the inner one remote",
         "49 21 8:17 / /mnt rw - fuseblk /dev/sdb1 rw\n"
         "50 49 0:50 / /mnt/clinic rw - fuse.sshfs ana@server:/ rw\n",
         clinic, Reach::Network, ""},
        {"a mount point that only begins like the file's folder",
         "49 21 8:17 / /mnt rw - fuseblk /dev/sdb1 rw\n"
         "50 49 0:50 / /mnt/clin rw - fuse.sshfs ana@server:/ rw\n",
         clinic, Reach::Local, ""},
        {"mounted over at the same point: the later covers the earlier",
         "50 21 0:50 / /mnt/clinic rw - fuse.sshfs ana@server:/ rw\n"
         "51 50 8:17 / /mnt/clinic rw - fuseblk /dev/sdb1 rw\n",
         clinic, Reach::Local, ""},
        {"a space in the mount point",
         "49 21 0:49 / /mnt rw - fuse.sshfs ana@server:/ rw\n"
         "50 49 8:17 / /mnt/studio\\040clinic rw master:3 shared:4 - fuseblk /dev/sdb1 rw\n",
         QStringLiteral("/mnt/studio clinic/VELTRIX.db"), Reach::Local, ""},
        {"a space in the folder shown",
         "50 21 0:50 / /mnt/clinic rw - fuse.bindfs /home/ana/studio\\040clinic rw\n", clinic, Reach::Local,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unread table is passed as an empty array, without even the machine's own mounts.
        // Types come from typeOnTheMachine, so the result does not depend on the computer that
        // runs the test.
        const db::FileSystemReach reach =
            db::reachOf(c.path, c.unread ? QByteArray() : mountTable(c.mounts), typeOnTheMachine);
        EXPECT_STREQ(reachName(reach.reach), reachName(c.reach));
        // The kind is compared only here, since it matters only for a mount that cannot be judged;
        // the rows for Local and Network leave it empty.
        if (c.reach == Reach::CannotTell) {
            EXPECT_EQ(reach.kind.toStdString(), c.kind);
        }
    }
}

namespace {

// A clinic file on a mount of the case's kind, refused in the language of the settings.
class ClinicFileOnFuse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = QFileInfo(dir.filePath(QStringLiteral("VELTRIX.db"))).absoluteFilePath();
        // The file is created before its path is resolved, because canonicalFilePath returns an
        // empty string for a file that does not exist. Resolving removes symbolic links, so the
        // mount point built from this path later is the file's real folder.
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        file = QFileInfo(file).canonicalFilePath();
        savedConfigFile = gDbCfgFile;
        gDbCfgFile = QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db");
        gApp = std::make_unique<CApp>(folder.path(), "veltrix");
    }
    void TearDown() override {
        gApp.reset();
        gDbCfgFile = savedConfigFile;
    }

    // The words that refuse the file on a mount of that kind, in the language LANG_ID names; empty when
    // none refuses it.
    QString refusal(const char* language, const QByteArray& kind, const QByteArray& source) {
        // Written anew on every call, so one test can ask for the same refusal in two languages.
        folder.writeFile(QStringLiteral("veltrix.ini"),
                         QByteArray("[GENERAL]\r\nLANG_ID=") + language + "\r\n");
        const QString point = QFileInfo(file).path();
        // The file's own folder is entered as the mount point, with the wanted kind and source.
        // Spaces in it are written as \040, as the kernel does, because a plain space would split
        // the field in two.
        const QByteArray table = "21 1 254:0 / / rw - ext4 /dev/vda1 rw\n50 21 0:50 / " +
                                 QFile::encodeName(point).replace(" ", "\\040") + " rw - " + kind + " " +
                                 source + " rw\n";
        // Stands for statfs: the folder and what lies in it are on FUSE, everything else is on
        // ext4. A kind that shows a source outside the folder would thus be judged local.
        const auto onFuse = [&](const QString& path) -> std::optional<quint32> {
            return path.startsWith(point) ? kFuse : kExt4;
        };
        try {
            db::checkLocalFileSystem(file, table, onFuse);
        } catch (const VbError& e) {
            // A check that does not stop the test is needed here, because the stopping ASSERT
            // macros cannot be used in a function that returns a value.
            EXPECT_EQ(e.number(), db::kDatabaseError);
            return e.description();
        }
        return {};
    }

    TempProgramFolder folder;
    QTemporaryDir dir;
    QString file;
    QString savedConfigFile;
};

}  // namespace

// A kind the program cannot tell is refused with words of its own that name the kind and the file, in
// the user's language; a network kind with the network's words; a local one is let through.
TEST_F(ClinicFileOnFuse, AKindNotKnownIsRefusedNamingIt) {
    // Messages show the path with the platform's separators, so the same form is searched for.
    const QString shown = QDir::toNativeSeparators(file);
    const QString italian = refusal("1", "fuse.xyz", "xyz");
    const QString english = refusal("2", "fuse.xyz", "xyz");
    for (const QString& words : {italian, english}) {
        EXPECT_TRUE(words.contains(QLatin1String("fuse.xyz"))) << words.toStdString();
        EXPECT_TRUE(words.contains(shown)) << words.toStdString();
    }
    EXPECT_NE(italian, english) << "not in the user's language";
    const QString italianNetwork = refusal("1", "fuse.sshfs", "ana@server:/");
    EXPECT_TRUE(italianNetwork.contains(shown)) << italianNetwork.toStdString();
    EXPECT_NE(italianNetwork, refusal("2", "fuse.sshfs", "ana@server:/")) << "not in the user's language";
    // Both refusals name the file, so the wording must differ: an unknown kind must not be
    // presented to the user as a network drive.
    EXPECT_NE(italian, italianNetwork) << "told as a network file system";
    EXPECT_EQ(refusal("1", "fuseblk", "/dev/sdb1").toStdString(), "");
}

// A clinic file in a folder shown through bindfs, as a practice mounts one with its kind named: the start
// opens it, and the engine's log and index work there.
TEST(ClinicFileSystem, AFolderShownThroughBindfsIsOpened) {
    const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
    // A machine without bindfs, or one that forbids FUSE mounts as containers often do, skips the
    // test and does not fail it.
    if (bindfs.isEmpty()) {
        GTEST_SKIP() << "bindfs is not installed";
    }
    QTemporaryDir folder;
    QTemporaryDir point;
    ASSERT_TRUE(folder.isValid() && point.isValid());
    {
        // The database is made directly in the real folder, before anything is mounted. The inner
        // block ends the life of the connection and the query before removeDatabase is called,
        // which Qt requires; otherwise it warns that the connection is still in use.
        QSqlDatabase make = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        make.setDatabaseName(folder.filePath(QStringLiteral("VELTRIX.db")));
        ASSERT_TRUE(make.open());
        QSqlQuery q(make);
        ASSERT_TRUE(
            q.exec(QStringLiteral("CREATE TABLE tblExaminations (examination_id INTEGER PRIMARY KEY)")));
        make.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    QProcess mount;
    // The subtype option makes the kernel list the mount as fuse.bindfs. Without it the type could
    // be plain fuse, which names no kind and would be refused.
    mount.start(bindfs,
                {QStringLiteral("-o"), QStringLiteral("subtype=bindfs"), folder.path(), point.path()});
    // bindfs moves to the background once the mount stands, so the end of the started process
    // means the folder is ready. The wait is limited to 30 seconds.
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0) {
        GTEST_SKIP() << "FUSE cannot be mounted here: " << mount.readAllStandardError().toStdString();
    }
    // Guards and objects are undone in reverse order of declaration. The query goes first, then
    // the connection is released, then the folder is unmounted, and last the two temporary folders
    // are deleted. Unmounting while the database is still open would fail because the mount is
    // busy.
    const auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), point.path()});
    });

    // Declared outside the macro, because the connection is needed after the statement that the
    // macro wraps.
    QSqlDatabase clinic;
    ASSERT_NO_THROW(clinic = db::openClinic(QStringLiteral("through-bindfs"),
                                            point.filePath(QStringLiteral("VELTRIX.db")),
                                            db::ClinicCheck::EveryPage));
    const auto closeAgain = qScopeGuard([&] { db::release(clinic); });
    // A successful opening alone proves little, so a row is written and read back through the
    // mounted path. The number 7 must come back from the table created earlier in the folder
    // behind it.
    db::exec(clinic, QStringLiteral("INSERT INTO tblExaminations (examination_id) VALUES (7)"));
    QSqlQuery q = db::select(clinic, QStringLiteral("SELECT examination_id FROM tblExaminations"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
}
