// A save of one patient over a clinic database of 100,000 patients, timed from the beginning of its
// transaction to the end of its commit: with the fold that follows every commit (the log folded into the
// file and cut to nothing) and, for comparison, without it (the log left to grow to the engine's own
// limit), and with the fold but without the clinic file's guard, for what its looks cost. Each reports the
// median time per save. A new examination is saved too, with and without the
// check that its patient is still the one its window read, for what that check costs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <sqlite3.h>

#include "bigclinic.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"

namespace {

struct Clinic {
    QTemporaryDir dir;
    QSqlDatabase connection;

    // Unguarded, the clinic file is opened through the system's own file layer, so that the guard's looks
    // before each commit and each write of a fold are not made.
    explicit Clinic(bool guarded) {
        const QString clinic = dir.filePath("VELTRIX.db");
        const QString config = dir.filePath("VELTRIXCFG.db");
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        CreateClinicDatabase(clinic);
        const QString name = guarded ? QStringLiteral("clinic") : QStringLiteral("clinic-unguarded");
        sqlite3_vfs* guard = sqlite3_vfs_find(nullptr);
        if (!guarded) {
            sqlite3_vfs_register(sqlite3_vfs_find("unix"), 1);
        }
        connection = db::openClinic(name, clinic);
        sqlite3_vfs_register(guard, 1);
        const QSqlDatabase previous = gConn;
        gDbFile = clinic;
        gConnString = db::clinicConnectionString(clinic);
        gConn = connection;
        if (!gConnCfg.isOpen()) {
            gConnStringCfg = db::configConnectionString(config, {}, dir.filePath("scratch.db"));
            gConnCfg = db::openConfig("config", config, dir.filePath("scratch.db"));
        }
        gLangCode = "IT";
        UpgradeDatabase();
        bigclinic::fill(connection);
        db::foldLog(connection);
        if (previous.isOpen()) {
            gConn = previous;
        }
        made().push_back(this);
        if (made().size() == 1) {
            qAddPostRoutine([] {
                gConn = QSqlDatabase();
                for (Clinic* c : made()) {
                    db::release(c->connection);
                }
                db::release(gConnCfg);
            });
        }
    }

    static std::vector<Clinic*>& made() {
        static std::vector<Clinic*> clinics;
        return clinics;
    }

    static Clinic& instance(bool guarded = true) {
        static Clinic clinic(true);
        if (!guarded) {
            static Clinic unguarded(false);
            return unguarded;
        }
        return clinic;
    }
};

void Save(benchmark::State& state, bool fold, bool guarded) {
    const QSqlDatabase connection = Clinic::instance(guarded).connection;
    std::unique_ptr<db::LogFoldedAtTheEnd> later;
    if (!fold) {
        later = std::make_unique<db::LogFoldedAtTheEnd>(connection);
    }
    std::vector<double> times;
    bool renamed = false;
    for (auto _ : state) {
        rec::LoadedRow loaded = rec::readRow(connection, "tblPatients", "patient_id", 1);
        const rec::Fields fields = {
            {"surname", renamed ? QStringLiteral("Marchi") : QStringLiteral("Zamarchi")},
            {"note", QString::number(times.size())}};
        renamed = !renamed;
        const auto start = std::chrono::steady_clock::now();
        rec::writeRow(connection, "tblPatients", "patient_id", 1, fields, loaded);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        times.push_back(elapsed.count() * 1000);
    }
    state.counters["log_bytes_after"] = double(QFile(connection.databaseName() + "-wal").size());
    later.reset();
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
}
// The look at the clinic file that a save makes before its write and around its commit (the names, the
// file against what the engine wrote, the schema cookie): four of them per save, the commit's own and the
// fold's after it; the fold's writes each make the file's part of it once more.
void LookAtTheFile(benchmark::State& state) {
    const QSqlDatabase connection = Clinic::instance().connection;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db::writesReachTheFile(connection));
    }
}
BENCHMARK(LookAtTheFile)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(Save, with_the_fold, true, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(Save, with_the_fold_without_the_guard, true, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(Save, without_the_fold, false, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void SaveExamination(benchmark::State& state, bool checkPatient) {
    Clinic::instance();
    gConn = Clinic::instance().connection;
    const rec::RecordPatient patient = rec::RecordPatient::read(gConn, bigclinic::kPatients / 2);
    std::vector<double> times;
    for (auto _ : state) {
        rec::LoadedRow loaded;
        const rec::Fields fields = {{"patient_id", patient.id()}, {"exdesc", QString::number(times.size())}};
        const auto start = std::chrono::steady_clock::now();
        if (checkPatient) {
            rec::writeRow(gConn, "tblExaminations", "examination_id", std::nullopt, fields, loaded, patient);
        } else {
            rec::writeRow(gConn, "tblExaminations", "examination_id", std::nullopt, fields, loaded);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        times.push_back(elapsed.count() * 1000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
}
BENCHMARK_CAPTURE(SaveExamination, with_the_patient_check, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(SaveExamination, without_the_patient_check, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace
