/*
 * Creates and opens the clinic and scratch databases in a temporary folder and reads back the
 * permissions of what appears on disk. The first two tests repeat this under several umasks, so
 * the expected modes have to come from the database code and not from the process's settings. The
 * last one loosens the mode of an existing scratch file and reopens it, which must tighten the
 * mode and keep the rows.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "core/database.h"
#include "core/updatelocaldatabase.h"
#include "support/filemodes.h"

namespace {

// The masks a user may have set; the files stay their owner's whatever it is.
constexpr mode_t kMasks[] = {022, 002, 0, 077, 0277};

}  // namespace

TEST(FileModes, ClinicDatabaseAndItsWalAndShmFilesAreOwnerOnly) {
    for (mode_t mask : kMasks) {
        QTemporaryDir dir;
        const QString file = dir.filePath("VELTRIX.db");
        // Set after the folder exists: under 0277 a new folder would lose its owner's write bit
        // (0700 becomes 0500) and nothing could be created in it.
        ScopedUmask umask(mask);
        CreateClinicDatabase(file);
        EXPECT_EQ(modeOf(file), "600") << "umask " << std::oct << mask;

        QSqlDatabase c = db::openClinic("modes", file);
        // The write brings the -wal and -shm files into being. They are checked before the release
        // because SQLite removes them when the last connection closes.
        db::exec(c, "INSERT INTO tblPatients (surname) VALUES ('Rossi')");
        EXPECT_EQ(modeOf(file), "600") << "umask " << std::oct << mask;
        EXPECT_EQ(modeOf(file + "-wal"), "600") << "umask " << std::oct << mask;
        EXPECT_EQ(modeOf(file + "-shm"), "600") << "umask " << std::oct << mask;
        db::release(c);
    }
}

TEST(FileModes, ScratchDatabaseAndItsFolderAreOwnerOnly) {
    for (mode_t mask : kMasks) {
        QTemporaryDir dir;
        const QString config = dir.filePath("VELTRIXCFG.db");
        ASSERT_TRUE(QFile::copy(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db", config));
        const QString folder = dir.filePath("user/data");
        const QString scratch = folder + "/scratch.db";
        ScopedUmask umask(mask);
        QSqlDatabase c = db::openConfig("modes", config, scratch);
        db::exec(c, "INSERT INTO stpPatients (patient_id) VALUES (1)");
        EXPECT_EQ(modeOf(folder), "700") << "umask " << std::oct << mask;
        EXPECT_EQ(modeOf(scratch), "600") << "umask " << std::oct << mask;
        db::release(c);
    }
}

TEST(FileModes, AScratchDatabaseLeftReadableIsMadeOwnerOnly) {
    QTemporaryDir dir;
    const QString config = dir.filePath("VELTRIXCFG.db");
    ASSERT_TRUE(QFile::copy(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db", config));
    const QString scratch = dir.filePath("scratch.db");
    {
        QSqlDatabase c = db::openConfig("modes", config, scratch);
        db::exec(c, "INSERT INTO stpPatients (patient_id, surname) VALUES (1, 'Rossi')");
        db::release(c);
    }
    ASSERT_TRUE(QFile::setPermissions(
        scratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QSqlDatabase c = db::openConfig("modes", config, scratch);
    EXPECT_EQ(modeOf(scratch), "600");
    QSqlQuery q = db::select(c, "SELECT surname FROM stpPatients");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Rossi");
    // The query still refers to the connection, so it is replaced by an empty one before the
    // release.
    q = QSqlQuery();
    db::release(c);
}
