// Start-up's database work on an up-to-date clinic database of 10,000 patients, and on the large clinic of
// 100,000: open both databases (the clinic one with the check of every page), run the schema upgrade and
// the aid-catalogue copy. Then the check of every page alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "bigclinic.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"

namespace {

struct Files {
    QTemporaryDir dir;
    QString clinic = dir.filePath("VELTRIX.db");
    QString config = dir.filePath("VELTRIXCFG.db");
    QString scratch = dir.filePath("scratch.db");

    explicit Files(int patients) {
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        CreateClinicDatabase(clinic);
        open();
        UpgradeDatabase();
        if (patients == bigclinic::kPatients) {
            bigclinic::fill(gConn, patients);
        } else {
            rec::Transaction fill(gConn);
            for (int i = 0; i < patients; ++i) {
                rec::insertRow(gConn, "tblPatients",
                               {{"surname", QStringLiteral("Cognome%1").arg(i)},
                                {"firstname", QStringLiteral("Nome%1").arg(i)}});
            }
            fill.commit();
        }
        close();
    }
    void open() {
        gDbFile = clinic;
        OpenMainDatabase();
        gConnCfg = db::openConfig("config", config, scratch);
        gLangCode = "IT";
    }
    void close() {
        db::release(gConn);
        db::release(gConnCfg);
    }
};

Files& filesOf(int patients) {
    static Files small(10000);
    if (patients != bigclinic::kPatients) {
        return small;
    }
    static Files large(bigclinic::kPatients);
    return large;
}

void StartupDatabaseWork(benchmark::State& state) {
    Files& files = filesOf(int(state.range(0)));
    for (auto _ : state) {
        files.open();
        UpgradeDatabase();
        files.close();
    }
}
BENCHMARK(StartupDatabaseWork)->Arg(10000)->Arg(bigclinic::kPatients)->Unit(benchmark::kMillisecond);

// What the check of every page takes of the start, on a connection already open.
void EveryPageChecked(benchmark::State& state) {
    Files& files = filesOf(int(state.range(0)));
    files.open();
    for (auto _ : state) {
        QSqlQuery check = db::select(gConn, QStringLiteral("PRAGMA quick_check"));
        benchmark::DoNotOptimize(check.next());
    }
    files.close();
}
BENCHMARK(EveryPageChecked)->Arg(10000)->Arg(bigclinic::kPatients)->Unit(benchmark::kMillisecond);

}  // namespace
