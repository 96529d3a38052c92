// The acuity export of 10,000 implants (both eyes, several examinations each), as the export window makes
// it: the scratch table stpPrePostVisus rebuilt from the clinic data, shown in the grid and saved as a
// workbook. The budget is 1 s; budget_share above 1 is over it.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "core/updatelocaldatabase.h"
#include "reports/frmdataexport.h"

namespace {

constexpr double kBudgetSeconds = 1.0;
constexpr int kImplants = 10000;
constexpr int kExaminationsEach = 4;

// The members are initialised in the order they are declared, so dir must stay first: each path
// after it is built by dir.filePath. The folder and all it holds are removed when dir is
// destroyed.
struct Files {
    QTemporaryDir dir;
    QString clinic = dir.filePath("VELTRIX.db");
    QString config = dir.filePath("VELTRIXCFG.db");
    QString scratch = dir.filePath("scratch.db");
    QString workbook = dir.filePath("export.xlsx");

    Files() {
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        CreateClinicDatabase(clinic);
        gConn = db::openClinic("clinic", clinic);
        gConnCfg = db::openConfig("config", config, scratch);
        gConnStringCfg = db::configConnectionString(config, QString(), scratch);
        gLangCode = "IT";
        // One transaction spans the whole fill, 10,000 patients, 10,000 implants and 40,000
        // examinations, so that the 60,000 inserts do not each pay for a commit of their own.
        rec::Transaction fill(gConn);
        const QDate first(2015, 1, 1);
        for (int i = 0; i < kImplants; ++i) {
            const qint64 patient = rec::insertRow(gConn, "tblPatients",
                                                  {{"surname", QStringLiteral("Cognome%1").arg(i % 997)},
                                                   {"firstname", QStringLiteral("Nome%1").arg(i)}});
            // The dates repeat after 3000 implants, from 1 January 2015 (i = 0) to 19 March 2023
            // (i = 2999).
            const QDate implant = first.addDays(i % 3000);
            rec::insertRow(
                gConn, "tblZelPlants",
                {{"patient_id", patient}, {"plantdate", implant.toString(Qt::ISODate)}, {"planteyetype", 3}});
            for (int e = 0; e < kExaminationsEach; ++e) {
                // For e = 0 to 3 this gives -80, -40, 0 and +40 days, so each patient has two
                // examinations before the implant, one on its day and one after it.
                const QDate day = implant.addDays((e - kExaminationsEach / 2) * 40);
                rec::insertRow(gConn, "tblExaminations",
                               {{"patient_id", patient},
                                {"exdate", day.toString(Qt::ISODate)},
                                {"creationdate", day.toString(Qt::ISODate) + QStringLiteral(" 10:00:00")},
                                {"ref_od_av_value", 0.1 * (1 + e)},
                                {"zel_od_av_value", 0.05 * (1 + e)},
                                {"ref_os_av_value", 0.2 + 0.1 * e},
                                {"zel_os_av_value", 0.15 + 0.05 * e}});
            }
        }
        fill.commit();
    }
};

void AcuityExportToWorkbook(benchmark::State& state) {
    // Static, so the clinic is filled once, on the first call, and before the loop, which keeps
    // the fill out of the timing.
    static Files files;
    double seconds = 0;
    for (auto _ : state) {
        // Made before the clock starts and destroyed after it is read, so budget_share leaves out
        // the window's construction and destruction, while the library's own time per iteration
        // includes them.
        frmDataExport window;
        const auto start = std::chrono::steady_clock::now();
        frmDataExport::BuildPrePostVisus();
        window.ShowExportGrid(0);
        window.SaveWorkbook(files.workbook);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The mean of the iterations against the budget: 2.4 s over 3 iterations is 0.8.
    state.counters["budget_share"] = seconds / double(state.iterations()) / kBudgetSeconds;
}
BENCHMARK(AcuityExportToWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
