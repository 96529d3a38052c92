// The patient list of 10,000 patients to a PDF file, as the report window makes it: the scratch table
// refilled with every patient and their descriptions, the list's definition loaded, laid out and written.
// The budget is 2 s; budget_share above 1 is over it.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"
#include "reports/cprint.h"
#include "reports/reportengine.h"

namespace {

constexpr double kBudgetSeconds = 2.0;

// The paths are built from dir, so dir has to stay declared first: members are initialised in the
// order of declaration. The folder and the files in it go when the object is destroyed.
struct Files {
    QTemporaryDir dir;
    QString clinic = dir.filePath("VELTRIX.db");
    QString config = dir.filePath("VELTRIXCFG.db");
    QString scratch = dir.filePath("scratch.db");
    QString pdf = dir.filePath("list.pdf");

    Files() {
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        CreateClinicDatabase(clinic);
        gConn = db::openClinic("clinic", clinic);
        gConnCfg = db::openConfig("config", config, scratch);
        gConnStringCfg = db::configConnectionString(config, QString(), scratch);
        gLangCode = "IT";
        // One transaction holds all 10,000 inserts; otherwise SQLite would commit each row by
        // itself and the setup would take far longer.
        rec::Transaction fill(gConn);
        for (int i = 0; i < 10000; ++i) {
            // The remainders make values repeat: rows 0 and 997 are both Cognome0, with Nome0 and
            // Nome997, so each surname has 10 or 11 patients and the sort must go on to the first
            // name. The ids start at 1, as in 1 to 38 for the country.
            rec::insertRow(gConn, "tblPatients",
                           {{"surname", QStringLiteral("Cognome%1").arg(i % 997)},
                            {"firstname", QStringLiteral("Nome%1").arg(i)},
                            {"address1", QStringLiteral("Via Garibaldi %1").arg(i % 200)},
                            {"town", QStringLiteral("Torino")},
                            {"cap", QStringLiteral("10100")},
                            {"phonenumber", QStringLiteral("011 %1").arg(100000 + i)},
                            {"mobilenumber", QStringLiteral("333 %1").arg(200000 + i)},
                            {"birthdate", QStringLiteral("1960-05-17")},
                            {"country_id", 1 + i % 38},
                            {"profession_id", 1 + i % 12},
                            {"sex_id", 1 + i % 2}});
        }
        fill.commit();
    }
};

void PatientListToPdf(benchmark::State& state) {
    // Static, so the clinic is filled once, before the timed loop, and kept for any later call.
    static Files files;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CPrint prepare;
        prepare.setPrintType(1);
        // Must come before the rendering, which reads the stpPatients rows prepared here.
        prepare.PrepareData();
        ReportEngine engine;
        engine.load(QStringLiteral(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml"), QStringLiteral("stpPatientList"));
        engine.dataSource().setConnectionString(gConnStringCfg);
        // UNOCASE is not one of SQLite's built-in collations, so the connection that runs this
        // statement must have it registered.
        engine.dataSource().setRecordSource(QStringLiteral(
            "SELECT * FROM stpPatients ORDER BY surname COLLATE UNOCASE, firstname COLLATE UNOCASE"));
        engine.renderToFile(files.pdf, ReportEngine::kPdf);
        // Taken before engine and prepare are destroyed, so their teardown is not counted in this
        // sum.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The mean over the budget: three runs adding up to 4.5 s give 1.5 s each, a share of 0.75.
    state.counters["budget_share"] = seconds / double(state.iterations()) / kBudgetSeconds;
}
BENCHMARK(PatientListToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
