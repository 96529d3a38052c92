// The patient list over a clinic database of 100,000 patients (names from a fixed generator, accents and
// apostrophes among them) with records of the three kinds, one patient holding 200: a keystroke in the
// keyword box until the grid shows its first rows, for keywords that match many, few and no patients
// (budget 16 ms), the same after a save of the program and after another program's (another workstation's)
// save, and opening the record list of the patient with 200 records (budget 50 ms). Each reports
// budget_ratio, the mean time over its budget: under 1 meets it. The list opened afresh, as at sign-in, is
// timed to its first screen for comparison. The program's resident memory after 20 saves of another program,
// each followed by a key, is given with its growth over those saves, whose budget is flat (4 MB), and what
// the list with every name read holds (budget 38.3 MB). An action on the patient shown (E-mail, with the
// mail program left out), which first checks that the file in use holds that patient at their key, is timed
// to its end (budget 5 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bigclinic.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/shellservice.h"
#include "records/cuser.h"
#include "records/frmmain.h"

namespace {

constexpr double kKeystrokeBudgetMs = 16;
constexpr double kFlatMemoryBudgetMb = 4;
// The list with every name read, over what was resident before it: 37.2 MB here. The read leaves about
// 2 MB freed in small blocks, which count against it unless given back to the system.
constexpr double kListMemoryBudgetMb = 38.3;
constexpr int kOtherProgramsSaves = 20;
constexpr double kRecordListBudgetMs = 50;
constexpr double kActionBudgetMs = 5;
using bigclinic::kHolder;

// The resident set of the process in MB.
double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return 0;
}

struct Clinic {
    QTemporaryDir dir;
    std::unique_ptr<frmMain> list;
    double beforeTheList = 0;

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
        bigclinic::fill(gConn);
        gUser = std::make_shared<CUser>();
        beforeTheList = residentMb();
        list = std::make_unique<frmMain>();
        list->resize(1280, 800);
        list->show();
        QCoreApplication::processEvents();
        // The names, read on their thread once the list is drawn: until they have come a key only waits.
        while (!list->namesAtHand()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The window and the connections go while the application object still exists.
        qAddPostRoutine([] {
            Clinic& clinic = instance();
            clinic.list.reset();
            gUser.reset();
            db::release(gConn);
            db::release(gConnCfg);
        });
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
// After another program's commit the names of the patients it wrote are read again.
BENCHMARK_CAPTURE(Keystroke, after_another_programs_change, "ma", Before::anotherProgramsSave)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// Another program renames a patient 20 times, a key typed after each; the resident memory before and after.
void MemoryOverAnotherProgramsSaves(benchmark::State& state) {
    Clinic& clinic = Clinic::instance();
    frmMain* w = clinic.list.get();
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "bench:other-program-memory");
    other.setDatabaseName(gDbFile);
    other.open();
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        w->txtKeyword->setText(QStringLiteral("m"));
        shown(w->TDBGrid1);
        before = residentMb();
        for (int i = 0; i < kOtherProgramsSaves; ++i) {
            db::exec(other, QStringLiteral("UPDATE tblPatients SET surname = ? WHERE patient_id = 2"),
                     {QStringLiteral("Memoria%1").arg(i)});
            w->txtKeyword->setText(QStringLiteral("m"));
            type(w->txtKeyword, u'a');
            shown(w->TDBGrid1);
        }
        after = residentMb();
    }
    db::release(other);
    state.counters["resident_mb"] = after;
    state.counters["list_mb"] = before - clinic.beforeTheList;
    state.counters["list_budget_ratio"] = (before - clinic.beforeTheList) / kListMemoryBudgetMb;
    state.counters["growth_mb"] = after - before;
    state.counters["budget_ratio"] = std::max(0.0, after - before) / kFlatMemoryBudgetMb;
}
BENCHMARK(MemoryOverAnotherProgramsSaves)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// The mail program stands aside: only what the program does before it is timed.
class NoMailProgram : public ShellService {
public:
    bool open(const QString&) override { return true; }
    bool openUrl(const QUrl&) override { return true; }
    bool startDetached(const QString&, const QStringList&, const QString&, QString&) override { return true; }
};

// E-mail on the patient shown, a row far down the list: the check that the file in use holds that patient
// at their key, the address read, the mail program asked.
void ActionOnThePatientShown(benchmark::State& state) {
    Clinic& clinic = Clinic::instance();
    frmMain* w = clinic.list.get();
    w->txtKeyword->setText(kHolder.left(5));
    auto* patients = w->TDBGrid1->model();
    if (patients->rowCount() == 0) {
        state.SkipWithError("no patient listed");
        return;
    }
    w->TDBGrid1->setCurrentIndex(patients->index(patients->rowCount() - 1, 1));
    QCoreApplication::processEvents();
    auto previous = setShellService(std::make_unique<NoMailProgram>());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w->cmdPat[5]->click();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
    }
    setShellService(std::move(previous));
    state.counters["budget_ratio"] = total * 1000 / double(state.iterations()) / kActionBudgetMs;
}
BENCHMARK(ActionOnThePatientShown)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// A patient list opened afresh, as at sign-in, until its grid is drawn: its first screen of patients. Not a
// budget of its own: the sign-in's is timed from outside by bench_sign_in_x11.
void OpenPatientList(benchmark::State& state) {
    Clinic::instance();
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto list = std::make_unique<frmMain>();
        list->resize(1280, 800);
        list->show();
        shown(list->TDBGrid1);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        rows = list->TDBGrid1->model()->rowCount();
    }
    state.counters["first_rows"] = rows;
}
BENCHMARK(OpenPatientList)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
