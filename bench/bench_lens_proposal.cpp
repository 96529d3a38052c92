// The lens value of one proposal over 50 criteria rows and 20 parameters: the proposal runs at every key
// press in the anterior-chamber box, so one calculation must stay under 16 ms. The FA calculation reads
// 20 constants; the PS calculation 10 constants and 10 formula parameters (worked out once per
// calculation, then used by every criteria row) and the nearest of 400 classic rows.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <chrono>

#include "core/database.h"
#include "core/generale.h"
#include "examination/lenscalculator.h"

namespace {

constexpr double kTargetMs = 16;
constexpr int kFaLens = 1;
constexpr int kPsLens = 2;

// Pads the number to two digits, so 3 with the prefix KA gives KA03. The formulas and the
// parameter rows both take their names from here, which keeps them matching.
QString numbered(const char* prefix, int n) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n, 2, 10, QLatin1Char('0'));
}

struct LensTables {
    QTemporaryDir dir;
    QString config = dir.filePath("VELTRIXCFG.db");

    LensTables() {
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        // A copied file takes over the permissions of its source, so a read-only program file
        // would give a copy that the writer below could not fill.
        QFile(config).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        {
            // The block ends the local handle before the same file is opened again as the
            // configuration connection, by which time the rows are committed.
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench:writer");
            writer.setDatabaseName(config);
            writer.open();
            db::registerTextFunctions(writer);
            fill(writer);
            db::release(writer);
        }
        gConnCfg = db::openConfig("config", config, dir.filePath("scratch.db"));
        gLangCode = "IT";
    }

    // Writes 540 rows in one transaction: 50 criteria for each lens, 20 parameters for each lens
    // and 400 classic rows.
    static void fill(const QSqlDatabase& c) {
        db::exec(c, "BEGIN");
        for (int lens : {kFaLens, kPsLens}) {
            for (int i = 1; i <= 50; ++i) {
                // Runs 2 to 10 and then 1, five times over the 50 rows. With k and k + 10 the FA
                // formulas therefore name all of KA01 to KA20.
                const int k = (i % 10) + 1;
                // The four-argument arg fills %1 to %4 and the second call fills %5 with the row
                // number, so that no two formulas of a lens are the same. For i = 1, k is 2 and
                // the FA row reads KA02*LUNASS+KA12*(KERAMIN+KERAMAX)/2-KA06*CAMANT+SQR(KA10)-1.
                // The PS row takes its first two factors from FP02 and FP03, which are formulas
                // themselves.
                const QString formula =
                    lens == kFaLens
                        ? QStringLiteral("%1*LUNASS+%2*(KERAMIN+KERAMAX)/2-%3*CAMANT+SQR(%4)-%5")
                              .arg(numbered("KA", k), numbered("KA", k + 10),
                                   numbered("KA", (k + 3) % 20 + 1), numbered("KA", (k + 7) % 20 + 1))
                              .arg(i)
                        : QStringLiteral("%1*LUNASS-%2*KERAMEDIO+PARAM_A/100-PARAM_B*RX+%3/(1+%4^2)-%5")
                              .arg(numbered("FP", k), numbered("FP", k % 10 + 1), numbered("KA", k),
                                   numbered("KA", k % 10 + 1))
                              .arg(i);
                db::exec(c,
                         "INSERT INTO tblExZelLenCriteria (lentype_id, simulator_id, crystallinestatus_id, "
                         "lencriteriaformula, lencriterianame, lensname) VALUES (?, 0, 0, ?, ?, ?)",
                         {lens, formula, numbered("Criterio ", i), numbered("Lente ", i)});
            }
        }
        // These constants are stored as text with a decimal comma, such as 3,1 for j = 3; the PS
        // constants below use a point, such as 3.9.
        for (int j = 1; j <= 20; ++j) {
            db::exec(c,
                     "INSERT INTO tblExZelLenParams (lentype_id, lenparamtype, lenparamname, lenparmavalue) "
                     "VALUES (?, 0, ?, ?)",
                     {kFaLens, numbered("KA", j), QStringLiteral("%1,%2").arg(j).arg(j * 7 % 10)});
        }
        for (int j = 1; j <= 10; ++j) {
            db::exec(c,
                     "INSERT INTO tblExZelLenParams (lentype_id, lenparamtype, lenparamname, lenparmavalue) "
                     "VALUES (?, 0, ?, ?)",
                     {kPsLens, numbered("KA", j), QStringLiteral("%1.%2").arg(j).arg(j * 3 % 10)});
            // Type 1 rows hold a formula in place of a value. Each names two constants, the second
            // wrapping round at the end: FP10 divides LUNASS by KA01. The constants run from 1.3
            // to 10.0, so that divisor is not zero.
            db::exec(
                c,
                "INSERT INTO tblExZelLenParams (lentype_id, lenparamtype, lenparamname, lenparamformula) "
                "VALUES (?, 1, ?, ?)",
                {kPsLens, numbered("FP", j),
                 QStringLiteral("%1*KERAMIN/KERAMAX+LUNASS/%2-RX")
                     .arg(numbered("KA", j), numbered("KA", j % 10 + 1))});
        }
        // A grid of 20 by 20 rows in steps of 0.5: lunass from 20.0 to 29.5, keramedia from 38.0
        // to 47.5. param_a changes only with lunass and param_b only with keramedia.
        for (int l = 0; l < 20; ++l) {
            for (int k = 0; k < 20; ++k) {
                db::exec(c,
                         "INSERT INTO tblExZelLenClassicParams (lunass, keramedia, param_a, param_b) "
                         "VALUES (?, ?, ?, ?)",
                         {20.0 + l * 0.5, 38.0 + k * 0.5, 118.0 + l * 0.1, 0.5 + k * 0.01});
            }
        }
        db::exec(c, "COMMIT");
    }
};

// One set of tables for both benchmarks, on the configuration connection.
void useLensTables() {
    // Built on the first call and shared after that, so either benchmark can run alone, and the
    // second to run does not fill the tables again.
    static LensTables tables;
}

// The caller takes start after useLensTables, so that the fill is not counted. As an example, 1000
// calculations in 800 ms are 0.8 ms each, a target_share of 0.05.
void report(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // One calculation's share of the target: at 1 a key press would wait for it.
    state.counters["target_share"] = elapsed.count() / double(state.iterations()) / kTargetMs;
}

void LensValueFA(benchmark::State& state) {
    useLensTables();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A new string for each calculation, so that no name is carried over from the one before.
        QString name;
        benchmark::DoNotOptimize(
            LensCalculator::ComputeLensValueFA(kFaLens, 23.5, 42.25, 43.75, 1, name, 3.1));
    }
    report(state, start);
}
BENCHMARK(LensValueFA)->Unit(benchmark::kMillisecond);

void LensValuePS(benchmark::State& state) {
    useLensTables();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QString name;
        benchmark::DoNotOptimize(
            LensCalculator::ComputeLensValuePS(kPsLens, 23.5, 42.25, 43.75, -0.5, 1, name, 3.1));
    }
    report(state, start);
}
BENCHMARK(LensValuePS)->Unit(benchmark::kMillisecond);

}  // namespace
