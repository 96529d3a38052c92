#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "support/childprocess.h"
#include "support/databasefixture.h"
#include "support/sqlitetool.h"

// Workstations that save the same patients all the time, each committing and folding the log into the
// file: none of them ever takes another's commits and folds for a clinic file put in place.
namespace {

constexpr int kPatients = 5;
constexpr int kSeconds = 30;

// Saves the patients in turn for the seconds given; "saved N refused M" on standard output.
int saveForAWhile(const QStringList& arguments) {
    const QString scratch = arguments.at(2) + QString::number(QCoreApplication::applicationPid());
    gConnCfg = db::openConfig(QStringLiteral("config"), arguments.at(1), scratch);
    gConn = db::openClinic(QStringLiteral("clinic"), arguments.at(0));
    gLangCode = QStringLiteral("IT");
    int saved = 0;
    int refused = 0;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < arguments.at(3).toLongLong() * 1000) {
        for (qint64 id = 1; id <= kPatients; ++id) {
            try {
                rec::LoadedRow loaded = rec::readRow(gConn, "tblPatients", "patient_id", id);
                rec::writeRow(gConn, "tblPatients", "patient_id", id, {{"note", QString::number(saved)}},
                              loaded);
                ++saved;
            } catch (const VbError& e) {
                // Another workstation's save in between is no refusal of the file.
                if (!db::writesReachTheFile(gConn)) {
                    ++refused;
                    std::fprintf(stderr, "%s\n", qPrintable(e.description()));
                }
            }
        }
    }
    std::printf("saved %d refused %d\n", saved, refused);
    std::fflush(stdout);
    db::release(gConn);
    db::release(gConnCfg);
    return 0;
}
const bool saveForAWhileRegistered = child::registerRole("save-for-a-while", saveForAWhile);

class BusyWorkstations : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }
};

}  // namespace

TEST_F(BusyWorkstations, ThreeSavingTheSamePatientsNeverTakeEachOthersFoldsForAReplacedFile) {
    ASSERT_TRUE(saveForAWhileRegistered);
    for (int i = 0; i < kPatients; ++i) {
        clinicSql("INSERT INTO tblPatients (surname, firstname) VALUES ('Rossi', 'Anna')");
    }
    std::vector<std::unique_ptr<QProcess>> workstations;
    for (int i = 0; i < 3; ++i) {
        workstations.push_back(
            child::start(QStringLiteral("save-for-a-while"),
                         {clinicFile(), configFile(), scratchFile(), QString::number(kSeconds)}));
    }
    for (const auto& w : workstations) {
        ASSERT_TRUE(w->waitForFinished(10 * kSeconds * 1000));
        const QByteArray said = child::nextLine(*w, 1000);
        int saved = 0;
        int refused = -1;
        ASSERT_EQ(std::sscanf(said.constData(), "saved %d refused %d", &saved, &refused), 2)
            << child::outputOf(*w);
        EXPECT_GT(saved, 0);
        EXPECT_EQ(refused, 0) << child::outputOf(*w);
    }
    EXPECT_EQ(sqliteTool(clinicFile(), "PRAGMA integrity_check").output, "ok");
}
