// The patient list of a clinic of 100,000 patients in the report window, as the patient list's print button
// opens it: from the call that loads and shows the window to the first page painted in its preview (budget
// 1 s), the peak resident memory while the report is made (budget 200 MB), and the resident memory after the
// window closed, over what it was before (budget 20 MB), for two openings in a row, with the longest time
// the window went without answering until its report was whole. At 4K, the whole layout (budget 2 s), here in
// a fresh process: bench_report_layout_x11 times it in the program's memory after the sign-in, from outside.
// Each *_ratio is the figure over its budget: under 1 meets it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bigclinic.h"
#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/dialogservice.h"
#include "platform/formregistry.h"
#include "reports/cprint.h"
#include "reports/frmprint.h"
#include "reports/reportpreview.h"

namespace {

constexpr double kFirstPageBudgetS = 1.0;
constexpr double kPeakBudgetMb = 200;
constexpr double kKeptBudgetMb = 20;
constexpr double kWholeLayoutBudgetS = 2.0;

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
double statusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stod(line.substr(prefix.size())) / 1024.0;
        }
    }
    return 0;
}

// The processor time of every thread of the program so far, in seconds: on a loaded machine the wall time
// says little alone.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The load average of the last minute, as the kernel gives it.
double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

// The peak resident memory starts again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Clinic {
    QTemporaryDir dir;

    Clinic() {
        const QString clinic = dir.filePath("VELTRIX.db");
        const QString config = dir.filePath("VELTRIXCFG.db");
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/VELTRIXCFG.db"), config);
        QFile(config).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QDir(dir.path()).mkpath("RPT");
        QFile::copy(QStringLiteral(VELTRIX_PROGRAM_DIR "/RPT/VELTRIX.xml"), dir.filePath("RPT/VELTRIX.xml"));
        CreateClinicDatabase(clinic);
        gDbFile = clinic;
        gConnString = db::clinicConnectionString(clinic);
        gConn = db::openClinic("clinic", clinic);
        gConnStringCfg = db::configConnectionString(config, {}, dir.filePath("scratch.db"));
        gConnCfg = db::openConfig("config", config, dir.filePath("scratch.db"));
        gLangCode = "IT";
        UpgradeDatabase();
        gApp = std::make_unique<CApp>(dir.path(), "veltrix");
        fill();
        db::exec(gConn, "UPDATE tblStudio SET studioname = 'Studio Visus', studiotown = 'Torino'");
        qAddPostRoutine([] {
            FormRegistry::unloadAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            gApp.reset();
            db::release(gConn);
            db::release(gConnCfg);
        });
    }

    // The patient search benchmark's clinic, with the list's other columns given too.
    static void fill() {
        bigclinic::fill(gConn);
        db::exec(gConn,
                 "UPDATE tblPatients SET phonenumber = '02 ' || (1000000 + patient_id), "
                 "mobilenumber = '333 ' || (2000000 + patient_id), country_id = 1 + patient_id % 38, "
                 "sex_id = 1 + patient_id % 2");
    }

    static Clinic& instance() {
        static Clinic clinic;
        return clinic;
    }
};

// Notes when the preview first paints while it holds a page.
class FirstPagePainted : public QObject {
public:
    explicit FirstPagePainted(frmPrint* window) : window_(window) {}
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen && event->type() == QEvent::Paint && window_->vp->pageCount() > 0) {
            for (QObject* o = watched; o; o = o->parent()) {
                if (o->objectName() == QLatin1String("vpPages")) {
                    seen = true;
                    break;
                }
            }
        }
        return false;
    }

private:
    frmPrint* window_;
};

void waitUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The longest time the interface thread went without running its timers, from start to stop: the longest
// event the window held.
class LongestHeld {
public:
    LongestHeld() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        longest_ = 0;
        last_ = std::chrono::steady_clock::now();
        timer_.start();
    }
    double stopMs() {
        note();
        timer_.stop();
        return longest_ * 1000.0;
    }

private:
    void note() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

void PatientListWindow(benchmark::State& state) {
    Clinic::instance();
    // What the program holds once its first report window has come and gone.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        double firstPage = 0;
        // Until the load returns and the window may show, not a budget of its own.
        double loaded = 0;
        double peak = 0;
        double kept[2] = {0, 0};
        int pages = 0;
        const double before = statusMb("VmRSS");
        double held = 0;
        for (int round = 0; round < 2; ++round) {
            resetPeak();
            LongestHeld longest;
            longest.start();
            const auto start = std::chrono::steady_clock::now();
            auto* w = FormRegistry::form<frmPrint>();
            FirstPagePainted painted(w);
            qApp->installEventFilter(&painted);
            w->setPrintType(1);
            w->Load();
            if (round == 0) {
                loaded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            w->show();
            waitUntil([&] { return painted.seen; });
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            qApp->removeEventFilter(&painted);
            waitUntil([&] { return !w->vsr.isBusy(); });
            if (round == 0) {
                held = longest.stopMs();
            }
            QCoreApplication::processEvents();
            pages = w->vp->pageCount();
            peak = std::max(peak, statusMb("VmHWM"));
            w->cmdAzione[0]->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QThread::msleep(200);
            QCoreApplication::processEvents();
            kept[round] = statusMb("VmRSS") - before;
            if (round == 0) {
                firstPage = seconds;
            }
        }
        state.counters["first_page_s"] = firstPage;
        state.counters["first_page_ratio"] = firstPage / kFirstPageBudgetS;
        state.counters["loaded_s"] = loaded;
        state.counters["longest_held_ms"] = held;
        state.counters["rss_before_mb"] = before;
        state.counters["peak_mb"] = peak;
        state.counters["peak_ratio"] = peak / kPeakBudgetMb;
        state.counters["kept_after_close_mb"] = kept[0];
        state.counters["kept_ratio"] = kept[0] / kKeptBudgetMb;
        state.counters["kept_after_second_mb"] = kept[1];
        state.counters["pages"] = pages;
    }
}
BENCHMARK(PatientListWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr double kPdfBudgetS = 4.0;
constexpr double kPdfPeakBudgetMb = 60;
constexpr double kPdfKeptBudgetMb = 20;
constexpr double kHeldBudgetMs = 100;

// The save dialog answered with the file, every other dialog cancelled.
class SaveAs : public DialogService {
public:
    explicit SaveAs(QString file) : file_(std::move(file)) {}
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return file_;
    }
    std::optional<int32_t> color(QWidget*, int32_t) override { return std::nullopt; }
    std::optional<QString> inputBox(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }

private:
    QString file_;
};

// The PDF of the same list saved through the window's PDF button, from the press to the file in place
// (budget 4 s); the peak resident memory meanwhile over what was resident at the press (budget 60 MB); what
// stays resident once the window has closed over what was before it opened (budget 20 MB); and the longest
// the interface thread was held meanwhile, as the longest gap between the ticks of a timer of 1 ms (budget
// 100 ms). With VELTRIX_BENCH_PDF set, the file stays there, to be compared with another build's.
void PatientListPdf(benchmark::State& state) {
    Clinic& clinic = Clinic::instance();
    const QString kept = qEnvironmentVariable("VELTRIX_BENCH_PDF");
    const QString file = kept.isEmpty() ? clinic.dir.filePath("list.pdf") : kept;
    setDialogService(std::make_unique<SaveAs>(file));
    for (auto _ : state) {
        QCoreApplication::processEvents();
        const double beforeWindow = statusMb("VmRSS");
        auto* w = FormRegistry::form<frmPrint>();
        w->setPrintType(1);
        w->Load();
        w->show();
        waitUntil([&] { return !w->vsr.isBusy(); });
        QCoreApplication::processEvents();
        const double beforeSave = statusMb("VmRSS");
        resetPeak();
        double heldMs = 0;
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            heldMs = std::max(heldMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        sinceTick.start();
        ticks.start();
        w->cmdAzione[1]->click();
        // As the window's own event loop waits: asleep until something comes, not spinning.
        while (w->vsr.isBusy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuStart;
        ticks.stop();
        const double peak = statusMb("VmHWM") - beforeSave;
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QThread::msleep(200);
        QCoreApplication::processEvents();
        const double keptMb = statusMb("VmRSS") - beforeWindow;
        state.counters["pdf_s"] = seconds;
        state.counters["pdf_ratio"] = seconds / kPdfBudgetS;
        state.counters["pdf_cpu_s"] = cpu;
        state.counters["load"] = loadAverage();
        state.counters["pdf_peak_over_mb"] = peak;
        state.counters["pdf_peak_ratio"] = peak / kPdfPeakBudgetMb;
        state.counters["pdf_kept_mb"] = keptMb;
        state.counters["pdf_kept_ratio"] = keptMb / kPdfKeptBudgetMb;
        state.counters["pdf_held_ms"] = heldMs;
        state.counters["pdf_held_ratio"] = heldMs / kHeldBudgetMs;
        state.counters["pdf_mb"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    }
    setDialogService(nullptr);
}
BENCHMARK(PatientListPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// Not budgets of their own: where the time before the first page goes. The scratch table refilled with
// every patient, then the list's statement until its first row.
void PatientListSteps(benchmark::State& state) {
    Clinic::instance();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CPrint prepare;
        prepare.setPrintType(1);
        prepare.PrepareData();
        state.counters["prepare_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        QSqlDatabase own = db::openFromConnectionString(gConnStringCfg, QStringLiteral("bench:steps"));
        {
            QSqlQuery rows = db::select(
                own, "SELECT * FROM stpPatients ORDER BY surname COLLATE UNOCASE, firstname COLLATE UNOCASE");
            rows.next();
        }
        state.counters["first_row_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        db::release(own);
    }
}
BENCHMARK(PatientListSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same list in the window on the screen it runs on (scripts/bench runs it at 4K): from the call that
// opens the window to its last page laid out in the preview, budget 2 s, with the screen's size.
void PatientListWholeLayout(benchmark::State& state) {
    Clinic::instance();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        auto* w = FormRegistry::form<frmPrint>();
        w->setPrintType(1);
        w->Load();
        w->show();
        // As the window's own event loop waits: a loop that spins would take the processor from the layout.
        while (w->vsr.isBusy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["layout_s"] = seconds;
        state.counters["layout_cpu_s"] = cpuSeconds() - cpuStart;
        state.counters["load"] = loadAverage();
        state.counters["layout_ratio"] = seconds / kWholeLayoutBudgetS;
        state.counters["pages"] = w->vp->pageCount();
        if (const QScreen* screen = w->screen()) {
            state.counters["screen_width"] = screen->geometry().width();
            state.counters["screen_height"] = screen->geometry().height();
        }
        w->cmdAzione[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(PatientListWholeLayout)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
