#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <cstdio>
#include <memory>

#include "app/startup.h"
#include "core/database.h"
#include "core/updatelocaldatabase.h"
#include "support/childprocess.h"
#include "support/recordingmsgbox.h"
#include "support/sqlitetool.h"
#include "support/tempprogramfolder.h"

namespace {

// One program instance: the start procedure up to the splash (both databases opened, the clinic one
// upgraded), then the end of the run. Whatever the start showed goes to standard error.
int startProgram(const QStringList& arguments) {
    ScopedRecordingMsgBox box;
    RegisterWindows();
    const bool started = Main(arguments.value(0), QStringLiteral("veltrix"), QString());
    for (const auto& shown : box->shown()) {
        std::fprintf(stderr, "%s\n", qPrintable(shown.prompt));
    }
    EndRun();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return started ? 0 : 1;
}
const bool startProgramRegistered = child::registerRole("start-program", startProgram);

QVariant scalar(QSqlDatabase& c, const QString& sql) {
    QSqlQuery q = db::select(c, sql);
    return q.next() ? q.value(0) : QVariant();
}

}  // namespace

// Two instances started together on a clinic database that the program has not yet upgraded: one
// upgrades, the other waits for it and finds the work done. The old file is in WAL mode as the program
// leaves it, or in rollback-journal mode.
TEST(ConcurrentStart, TwoStartsOnOneOldDatabaseBothSucceed) {
    for (int round = 0; round < 6; ++round) {
        const bool walAlready = round % 2 == 0;
        TempProgramFolder folder;
        QFile ini(QStringLiteral(VELTRIX_SOURCE_DIR "/data/veltrix.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        folder.writeFile("veltrix.ini", ini.readAll());
        folder.copyBuiltFonts();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), folder.file("VELTRIXCFG.db")));
        CreateClinicDatabase(folder.file("VELTRIX.db"));
        if (!walAlready) {
            ASSERT_EQ(
                sqliteTool(folder.file("VELTRIX.db"), "PRAGMA journal_mode=DELETE").output.toStdString(),
                "delete");
        }

        // The same user twice: one data folder too.
        QProcessEnvironment env;
        env.insert("XDG_DATA_HOME", folder.file("userdata"));
        std::unique_ptr<QProcess> starts[] = {child::start("start-program", {folder.path()}, env),
                                              child::start("start-program", {folder.path()}, env)};
        for (auto& p : starts) {
            ASSERT_TRUE(p->waitForFinished(60000)) << "round " << round;
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "round " << round;
            EXPECT_EQ(p->exitCode(), 0) << "round " << round << ": " << child::outputOf(*p);
        }

        QSqlDatabase c = db::openClinic("check", folder.file("VELTRIX.db"));
        EXPECT_EQ(scalar(c,
                         "SELECT count(*) FROM sqlite_master WHERE name IN ('tblLowVision', "
                         "'tblAuxItems', 'qryExaminationsPlantsEx')")
                      .toInt(),
                  3)
            << "round " << round;
        // The catalogue was copied once, not once per instance.
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM tblAuxItems").toInt(), 6) << "round " << round;
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM tblAuxItemDistance").toInt(), 8) << "round " << round;
        db::release(c);
    }
}
