// Start-up's database work on an up-to-date clinic database of 10,000 patients: open both databases,
// run the schema upgrade and the aid-catalogue copy.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"

namespace {

struct Files {
    QTemporaryDir dir;
    QString clinic = dir.filePath("VELTRIX.db");
    QString config = dir.filePath("VELTRIXCFG.db");
    QString scratch = dir.filePath("scratch.db");

    Files() {
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        CreateClinicDatabase(clinic);
        open();
        UpgradeDatabase();
        rec::Transaction fill(gConn);
        for (int i = 0; i < 10000; ++i) {
            rec::insertRow(gConn, "tblPatients",
                           {{"surname", QStringLiteral("Cognome%1").arg(i)},
                            {"firstname", QStringLiteral("Nome%1").arg(i)}});
        }
        fill.commit();
        close();
    }
    void open() {
        gConn = db::openClinic("clinic", clinic);
        gConnCfg = db::openConfig("config", config, scratch);
        gLangCode = "IT";
    }
    void close() {
        db::release(gConn);
        db::release(gConnCfg);
    }
};

void StartupDatabaseWork(benchmark::State& state) {
    static Files files;
    for (auto _ : state) {
        files.open();
        UpgradeDatabase();
        files.close();
    }
}
BENCHMARK(StartupDatabaseWork)->Unit(benchmark::kMillisecond);

}  // namespace
