// The patient list over a clinic database of 100,000 patients (names from a fixed generator, accents and
// apostrophes among them) with records of the three kinds, one patient holding 200: a keystroke in the
// keyword box until the grid shows its first rows, for keywords that match many, few and no patients
// (budget 16 ms), the same after a save, and opening the record list of the patient with 200 records (budget
// 50 ms). Each reports budget_ratio, the mean time over its budget: under 1 meets it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "records/cuser.h"
#include "records/frmmain.h"

namespace {

constexpr int kPatients = 100000;
constexpr double kKeystrokeBudgetMs = 16;
constexpr double kRecordListBudgetMs = 50;
const QString kHolder = QStringLiteral("Quercioli");

// A fixed sequence, the same on every machine.
class Lcg {
public:
    uint32_t next(uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t((state_ >> 33) % bound);
    }

private:
    uint64_t state_ = 20260102;
};

// Surnames of two or three syllables, some with an apostrophe or an accented ending; first names with and
// without accents.
QString surname(Lcg& rng) {
    static const char* const prefixes[] = {"", "", "", "", "D'", "De ", "Lo ", "Di "};
    static const char* const syllables[] = {"ros", "bian", "fer", "ra", "ri", "co", "lom", "bo",  "mar",
                                            "ti",  "nel",  "gal", "lo", "ca", "ru", "so",  "ven", "tu",
                                            "gri", "mal",  "do",  "pe", "sa", "ne", "vil", "ta",  "bel"};
    static const char* const endings[] = {"i", "o", "a", "e", "ini", "etti", "one", "ò", "à", "ì"};
    QString s = QString::fromUtf8(prefixes[rng.next(8)]);
    const int parts = 2 + int(rng.next(2));
    for (int i = 0; i < parts; ++i) {
        s += QString::fromUtf8(syllables[rng.next(27)]);
    }
    s += QString::fromUtf8(endings[rng.next(10)]);
    s[s.startsWith(QLatin1String("D'")) ? 2 : 0] = s[s.startsWith(QLatin1String("D'")) ? 2 : 0].toUpper();
    return s;
}

QString firstName(Lcg& rng) {
    static const char* const names[] = {"Mario", "Luca",    "Giulia",   "Anna",   "Marco",  "Francesca",
                                        "Paolo", "Chiara",  "Nicolò",   "Zoë",    "José",   "Andrea",
                                        "Sara",  "Élodie",  "Matteo",   "Noè",    "Irene",  "Federico",
                                        "Lucia", "Michele", "Beatrice", "Jürgen", "Ilaria", "Tommaso"};
    return QString::fromUtf8(names[rng.next(24)]);
}

struct Clinic {
    QTemporaryDir dir;
    std::unique_ptr<frmMain> list;

    Clinic() {
        const QString clinic = dir.filePath("VELTRIX.db");
        const QString config = dir.filePath("VELTRIXCFG.db");
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        CreateClinicDatabase(clinic);
        gDbFile = clinic;
        gConnString = db::clinicConnectionString(clinic);
        gConn = db::openClinic("clinic", clinic);
        gConnStringCfg = db::configConnectionString(config, {}, dir.filePath("scratch.db"));
        gConnCfg = db::openConfig("config", config, dir.filePath("scratch.db"));
        gLangCode = "IT";
        UpgradeDatabase();
        fill();
        gUser = std::make_shared<CUser>();
        list = std::make_unique<frmMain>();
        list->resize(1280, 800);
        list->show();
        QCoreApplication::processEvents();
        // The window and the connections go while the application object still exists.
        qAddPostRoutine([] {
            Clinic& clinic = instance();
            clinic.list.reset();
            gUser.reset();
            db::release(gConn);
            db::release(gConnCfg);
        });
    }

    void fill() {
        Lcg rng;
        db::exec(gConn, "BEGIN");
        QSqlQuery patient(gConn);
        patient.prepare(
            "INSERT INTO tblPatients (surname, firstname, address1, town, cap, prov, codfis, email, "
            "birthdate) "
            "VALUES (?, ?, 'Via Roma 1', 'Milano', '20100', 'MI', 'RSSMRA80A01F205X', 'paziente@esempio.it', "
            "'1970-01-01')");
        QSqlQuery exam(gConn);
        exam.prepare("INSERT INTO tblExaminations (patient_id, exdate, exdesc) VALUES (?, ?, 'controllo')");
        QSqlQuery plant(gConn);
        plant.prepare(
            "INSERT INTO tblZelPlants (patient_id, plantdate, plantnote) VALUES (?, ?, 'impianto')");
        QSqlQuery lowVision(gConn);
        lowVision.prepare(
            "INSERT INTO tblLowVision (patient_id, lvdate, lvdesc) VALUES (?, ?, 'ipovisione')");
        const auto date = [&rng] {
            return QString::asprintf("20%02u-%02u-%02u", 10 + rng.next(16), 1 + rng.next(12),
                                     1 + rng.next(28));
        };
        for (int i = 1; i <= kPatients; ++i) {
            // The patient with 200 records has a surname of its own, and one other patient a like one.
            patient.addBindValue(i == kPatients / 2       ? kHolder
                                 : i == kPatients / 2 + 1 ? QStringLiteral("Quercia")
                                                          : surname(rng));
            patient.addBindValue(firstName(rng));
            patient.exec();
            const qlonglong id = patient.lastInsertId().toLongLong();
            const int records = i == kPatients / 2 ? 200 : (i % 10 == 0 ? 3 : 0);
            for (int r = 0; r < records; ++r) {
                QSqlQuery& q = r % 3 == 0 ? exam : r % 3 == 1 ? plant : lowVision;
                q.addBindValue(id);
                q.addBindValue(date());
                q.exec();
            }
        }
        db::exec(gConn, "COMMIT");
    }

    static Clinic& instance() {
        static Clinic clinic;
        return clinic;
    }
};

void type(QWidget* box, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

// The grid drawn with what it shows now: the pending updates are painted as the events are processed.
void shown(QTableView* grid) {
    grid->viewport()->update();
    QCoreApplication::processEvents();
}

// The last key of the keyword typed after the ones before it; timed until the grid is drawn again.
enum class Before { nothing, aSave, anotherProgramsSave };

void Keystroke(benchmark::State& state, const char* keyword, Before before) {
    Clinic& clinic = Clinic::instance();
    frmMain* w = clinic.list.get();
    const QString text = QString::fromUtf8(keyword);
    int rows = 0;
    double total = 0;
    QSqlDatabase other;
    if (before == Before::anotherProgramsSave) {
        other = QSqlDatabase::addDatabase("QSQLITE", "bench:other-program");
        other.setDatabaseName(gDbFile);
        other.open();
    }
    bool renamed = false;
    for (auto _ : state) {
        w->txtKeyword->setText(text.chopped(1));
        // A save that renames a patient, who moves in the list.
        const QString rename =
            QStringLiteral("UPDATE tblPatients SET surname = ?, note = ? WHERE patient_id = 1");
        const QVariantList values = {renamed ? QStringLiteral("Marchi") : QStringLiteral("Zamarchi"),
                                     QString::number(total)};
        renamed = !renamed;
        if (before == Before::aSave) {
            db::exec(gConn, rename, values);
        } else if (before == Before::anotherProgramsSave) {
            db::exec(other, rename, values);
        }
        const auto start = std::chrono::steady_clock::now();
        type(w->txtKeyword, text.back());
        shown(w->TDBGrid1);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        rows = w->TDBGrid1->model()->rowCount();
    }
    if (other.isValid()) {
        db::release(other);
    }
    state.counters["budget_ratio"] = total * 1000 / double(state.iterations()) / kKeystrokeBudgetMs;
    state.counters["first_rows"] = rows;
}
BENCHMARK_CAPTURE(Keystroke, many, "ma", Before::nothing)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(Keystroke, few, "grimalvil", Before::nothing)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(Keystroke, none, "qqz", Before::nothing)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
// The first keystroke after a save of the program reads that patient's names again.
BENCHMARK_CAPTURE(Keystroke, after_a_change, "ma", Before::aSave)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
// Not a budget of its own: after another program's commit every patient's names are read again.
BENCHMARK_CAPTURE(Keystroke, after_another_programs_change, "ma", Before::anotherProgramsSave)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The patient with 200 records becomes the current patient; timed until the record grid is drawn.
void OpenRecordList(benchmark::State& state) {
    Clinic& clinic = Clinic::instance();
    frmMain* w = clinic.list.get();
    w->txtKeyword->setText(kHolder.left(5));
    auto* patients = w->TDBGrid1->model();
    int holder = -1;
    int other = -1;
    for (int r = 0; r < patients->rowCount(); ++r) {
        const QString surname = patients->index(r, 1).data().toString();
        (surname == kHolder ? holder : other) = r;
    }
    if (holder < 0 || other < 0) {
        state.SkipWithError("the patient with 200 records is not listed");
        return;
    }
    w->SSTab1->setCurrentIndex(1);
    int rows = 0;
    double total = 0;
    for (auto _ : state) {
        w->TDBGrid1->setCurrentIndex(patients->index(other, 1));
        shown(w->TDBGrid2);
        const auto start = std::chrono::steady_clock::now();
        w->TDBGrid1->setCurrentIndex(patients->index(holder, 1));
        shown(w->TDBGrid2);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        auto* records = static_cast<QSqlQueryModel*>(w->TDBGrid2->model());
        while (records->canFetchMore()) {
            records->fetchMore();
        }
        rows = records->rowCount();
    }
    w->SSTab1->setCurrentIndex(0);
    state.counters["budget_ratio"] = total * 1000 / double(state.iterations()) / kRecordListBudgetMs;
    state.counters["records"] = rows;
}
BENCHMARK(OpenRecordList)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
