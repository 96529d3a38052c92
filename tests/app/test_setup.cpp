#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include "core/database.h"
#include "support/filemodes.h"
#include "support/tempprogramfolder.h"

// The first-start preparation creates the clinic database its owner's alone, whatever the umask.
TEST(Setup, CreatesTheClinicDatabaseOwnerOnly) {
    TempProgramFolder folder;
    QFile ini(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    folder.writeFile("veltrix.ini", ini.readAll());

    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELTRIX_ADMIN_PASSWORD", "Iniziale-2026");
    setup.setProcessEnvironment(env);
    {
        ScopedUmask umask(022);
        setup.start(QStringLiteral(VELTRIX_PROGRAM_DIR "/veltrix-setup"), {folder.path()});
        ASSERT_TRUE(setup.waitForFinished(60000));
    }
    ASSERT_EQ(setup.exitCode(), 0)
        << (setup.readAllStandardOutput() + setup.readAllStandardError()).toStdString();

    const QString file = folder.file("VELTRIX.db");
    EXPECT_EQ(modeOf(file), "600");
    QSqlDatabase c = db::openClinic("setup-check", file);
    EXPECT_EQ(modeOf(file + "-wal"), "600");
    EXPECT_EQ(modeOf(file + "-shm"), "600");
    QSqlQuery q = db::select(c,
                             "SELECT u.username, t.usertypecode FROM tblUsers u JOIN tblUserTypes t ON "
                             "t.usertype_id = u.usertype_id");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "admin");
    EXPECT_EQ(q.value(1).toString(), "A");
    q = QSqlQuery();
    db::release(c);
}
