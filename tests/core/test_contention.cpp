#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QThread>
#include <cstdio>

#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"
#include "platform/vberror.h"
#include "support/childprocess.h"
#include "support/databasefixture.h"

namespace {

// Another program instance: writes a patient and keeps the write lock for a second before committing.
int holdWriteLock(const QStringList& arguments) {
    try {
        QSqlDatabase c = db::openClinic(QStringLiteral("holder"), arguments.value(0));
        db::exec(c, QStringLiteral("BEGIN IMMEDIATE"));
        db::exec(c, QStringLiteral("INSERT INTO tblPatients (surname) VALUES ('Bianchi')"));
        std::puts("locked");
        std::fflush(stdout);
        QThread::sleep(1);
        db::exec(c, QStringLiteral("COMMIT"));
        db::release(c);
        return 0;
    } catch (const VbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
}
const bool holdWriteLockRegistered = child::registerRole("hold-write-lock", holdWriteLock);

class Contention : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    static QVariant scalar(const QString& sql) {
        QSqlQuery q = clinicSql(sql);
        return q.next() ? q.value(0) : QVariant();
    }
};

}  // namespace

TEST_F(Contention, ASaveWaitsForAnotherInstancesWriteAndSucceeds) {
    auto holder = child::start("hold-write-lock", {clinicFile()});
    ASSERT_TRUE(child::waitForLine(*holder, "locked")) << child::outputOf(*holder);

    // A save that reads before it writes, as the record windows do.
    int seen = -1;
    qint64 key = -1;
    {
        rec::Transaction save(gConn);
        seen = scalar("SELECT count(*) FROM tblPatients").toInt();
        key = rec::insertRow(gConn, "tblPatients", {{"surname", "Rossi"}});
        save.commit();
    }
    ASSERT_TRUE(holder->waitForFinished(30000));
    EXPECT_EQ(holder->exitCode(), 0) << child::outputOf(*holder);

    // The save began only after the other instance's commit: it read that row and wrote after it.
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(scalar("SELECT group_concat(surname, ',') FROM (SELECT surname FROM tblPatients ORDER BY "
                     "patient_id)")
                  .toString(),
              "Bianchi,Rossi");
    EXPECT_EQ(scalar("SELECT max(patient_id) FROM tblPatients").toLongLong(), key);
}

TEST_F(Contention, AnUpgradeStepThatFailsShowsTheEnginesReason) {
    // A view where the upgrade needs a table: the step cannot create it, and says why.
    clinicSql("CREATE VIEW tblLowVision AS SELECT 1 AS lowvision_id");
    try {
        UpgradeDatabase();
        FAIL() << "the upgrade went through";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), db::kDatabaseError);
        EXPECT_TRUE(e.description().contains("view tblLowVision already exists"))
            << e.description().toStdString();
    }
}
