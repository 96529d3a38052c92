/*
 * Starts a child process thirty times, lets it save examinations through frmExamination for a
 * short random time, kills it and goes on with the same clinic file. The child prints one line
 * after each save and the test waits for those lines, so a kill comes after a known number of
 * finished saves but at an unplanned point beyond them. valueOf ties each number column to the
 * number of its save; child and test share it, which lets the final scan tell a whole row from a
 * mixture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>
#include <memory>
#include <random>

#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "examination/examinationcolumns.h"
#include "examination/frmexamination.h"
#include "support/childprocess.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"

// A child saves examinations through the window's own save, inserts and updates by turns, and is killed
// at random moments; afterwards the file passes the integrity check and every row holds the values of one
// save whole.
namespace {

const QByteArray kSaved = "saved";

// Child and test both build this list in the order of all(), so an index k means the same column
// on both sides.
std::vector<const ExaminationColumns::Column*> numberColumns() {
    std::vector<const ExaminationColumns::Column*> out;
    for (const auto& c : ExaminationColumns::all()) {
        if (c.rule == ExaminationColumns::Rule::Number) {
            out.push_back(&c);
        }
    }
    return out;
}

// The value a save numbered n writes into the k-th number column; white-to-white stays within its check.
double valueOf(int n, size_t k, const ExaminationColumns::Column& c) {
    if (QString::fromLatin1(c.column).contains(QStringLiteral("white_to_white"))) {
        return 11.0 + double(n % 100) / 100.0;
    }
    // Save 3 writes 300 into column 0 and 302 into column 2. The test gets n back by dividing
    // column 0 by 100, so the first number column must take this branch.
    return double(n) * 100.0 + double(k);
}

int saveLoop(const QStringList& arguments) {
    gConnCfg = db::openConfig(QStringLiteral("config"), arguments.at(1), arguments.at(2));
    gConn = db::openClinic(QStringLiteral("clinic"), arguments.at(0));
    gLangCode = QStringLiteral("IT");
    ScopedRecordingMsgBox box;
    const auto columns = numberColumns();
    // Both loops advance n, so the first window writes saves 1 to 4 and the next 6 to 9; the gap
    // does no harm, since n need only tell saves apart.
    for (int n = 1;; ++n) {
        auto w = std::make_unique<frmExamination>();
        w->setIDPaziente(7);
        w->setMode(1);
        w->showRecord();
        // An insert, then updates of that row.
        for (int save = 0; save < 4; ++save, ++n) {
            if (save > 0) {
                w->cmdAzione[1]->click();
            }
            for (size_t k = 0; k < columns.size(); ++k) {
                w->findChild<QLineEdit*>(QLatin1String(columns[k]->control))
                    ->setText(QString::number(valueOf(n, k, *columns[k]), 'f', 2));
            }
            w->cmdAzione[2]->click();
            if (!box->shown().empty()) {
                std::fprintf(stderr, "%s\n", qPrintable(box->shown().back().prompt));
                return 2;
            }
            std::printf("%s\n", kSaved.constData());
            // The parent waits for this line, so it must leave the buffer at once and not before
            // the save has returned.
            std::fflush(stdout);
        }
        w.reset();
        QCoreApplication::processEvents();
    }
}

const bool registered = child::registerRole("examination-save-loop", saveLoop);

class ExaminationKill : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }
};

}  // namespace

TEST_F(ExaminationKill, EveryRowIsWholeAfterKills) {
    ASSERT_TRUE(registered);
    UpgradeDatabase();
    clinicSql("INSERT INTO tblPatients (patient_id, surname, firstname) VALUES (7, 'Rossi', 'Anna')");
    db::release(gConn);
    std::mt19937 random(20260102);
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        auto process = child::start(QStringLiteral("examination-save-loop"),
                                    {clinicFile(), configFile(), scratchFile()});
        const int saves = 1 + int(random() % 6);
        for (int seen = 0; seen < saves; ++seen) {
            ASSERT_TRUE(child::waitForLine(*process, kSaved)) << child::outputOf(*process);
        }
        // Up to 59,999 microseconds more, so the kill can land inside a later save, between two
        // saves or while a window is being built.
        QThread::usleep(static_cast<unsigned long>(random() % 60000));
        process->kill();
        // The child must be gone before the next round starts another one on the same files.
        ASSERT_TRUE(process->waitForFinished());
    }
    gConn = db::openClinic(QStringLiteral("clinic"), clinicFile());
    QSqlQuery check = clinicSql("PRAGMA integrity_check");
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.value(0).toString(), "ok");

    const auto columns = numberColumns();
    QSqlQuery rows = clinicSql("SELECT * FROM tblExaminations");
    int count = 0;
    while (rows.next()) {
        ++count;
        // If column 0 holds 300, n is 3 and column 2 must hold 302; a 402 there would betray parts
        // of two saves.
        const int n = int(rows.value(QLatin1String(columns[0]->column)).toDouble() / 100.0);
        for (size_t k = 0; k < columns.size(); ++k) {
            EXPECT_DOUBLE_EQ(rows.value(QLatin1String(columns[k]->column)).toDouble(),
                             valueOf(n, k, *columns[k]))
                << "row " << rows.value(0).toLongLong() << " " << columns[k]->column;
        }
        EXPECT_EQ(rows.value("patient_id").toInt(), 7);
        EXPECT_FALSE(rows.value("creationdate").isNull());
    }
    // Each round waits for at least one save, and a child's first save is an insert, so thirty
    // rounds leave at least thirty rows.
    EXPECT_GE(count, kRounds);
}
