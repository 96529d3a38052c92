// The patient list's report in its window as a practice waits for it, measured from outside the program on
// a real X display (run it under Xvfb with a window manager, as scripts/bench does): a child process runs
// the program with the shipped settings on a clinic of 100,000 patients with phone, country and sex given,
// signs in and waits until the patient list holds every name, so that the layout runs in the memory the
// program has then; this process clicks the list's print button through XTEST and times the click to the
// report window's last X damage event once the whole report is laid out (the page count and the PDF button
// ready), after 300 ms without one. The child times the same from the click's arrival to the end of the
// layout. Each opening is closed before the next. Prints median, min and max with their ratio to the budget
// of 2 s (under 1 meets it), the child's times and the load.
//
//   bench_report_layout_x11 [openings, default 5] [patients, default 100000]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bigclinic.h"
#include "programrun.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "reports/frmprint.h"
#include "reports/reportpreview.h"
#include "x11damage.h"

using namespace x11bench;

namespace {

constexpr double kBudgetMs = 2000;

frmPrint* shownReport() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* report = dynamic_cast<frmPrint*>(w);
        if (report && report->isVisible() && report->windowHandle() && report->windowHandle()->isExposed()) {
            return report;
        }
    }
    return nullptr;
}

// The child: signed in, the names read; the main window's id and the print button's place go to the pipe.
// Then for each opening: the report window's id once it shows, the time from the click to the whole layout
// with the page count, and a line once the window has closed again.
int runProgram(int fd, const programrun::ProgramFolder& folder) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "bench_report_layout_x11";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    frmLogin* login = programrun::startToSignIn(folder);
    if (!login) {
        return 1;
    }
    frmMain* list = programrun::signInWithTheNamesRead(login);
    if (!list) {
        return 1;
    }
    QWidget* mdi = list->window();
    programrun::answerMessagesWithOk();
    programrun::wait(500);
    QPushButton* print = list->cmdPat[4];
    if (!print || !print->isEnabled()) {
        std::fprintf(stderr, "no print button\n");
        return 1;
    }
    const QPoint at = print->mapToGlobal(print->rect().center());
    QElapsedTimer sinceClick;
    // Looked at often enough to see the end within a few ms, seldom enough to cost the layout nothing.
    QTimer watch;
    watch.setInterval(5);
    enum class Step { Waiting, Shown, Laid } step = Step::Waiting;
    QObject::connect(print, &QPushButton::pressed, [&] {
        sinceClick.start();
        step = Step::Waiting;
        watch.start();
    });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frmPrint* report = shownReport();
        if (step == Step::Waiting && report) {
            step = Step::Shown;
            tellParent(fd, "window " + std::to_string(report->winId()));
        }
        if (step == Step::Shown && report && !report->vsr.isBusy() && report->vp->pageCount() > 0) {
            step = Step::Laid;
            watch.stop();
            tellParent(fd, "laid " + std::to_string(double(sinceClick.nsecsElapsed()) / 1e6) + " " +
                               std::to_string(report->vp->pageCount()));
            // Closed once the parent has seen the last drawing.
            QTimer::singleShot(1500, report, [fd, report] {
                report->cmdAzione[0]->click();
                QTimer::singleShot(500, [fd] { tellParent(fd, "closed"); });
            });
        }
    });
    if (!tellParent(
            fd, std::to_string(mdi->winId()) + " " + std::to_string(at.x()) + " " + std::to_string(at.y()))) {
        return 1;
    }
    return app.exec();
}

double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    const int openings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int patients = argc > 2 ? std::max(1, std::atoi(argv[2])) : bigclinic::kPatients;
    const programrun::Clinic clinic(patients);
    if (!clinic.ready()) {
        std::fprintf(stderr, "the clinic could not be made\n");
        return 1;
    }
    // The list's other columns given, as a practice has them: by the stock sqlite3 tool, in a process of
    // its own.
    const std::string columns =
        "sqlite3 '" + clinic.file().toStdString() +
        "' \"UPDATE tblPatients SET phonenumber = '02 ' || (1000000 + patient_id), mobilenumber = '333 ' || "
        "(2000000 + patient_id), country_id = 1 + patient_id % 38, sex_id = 1 + patient_id % 2\"";
    if (std::system(columns.c_str()) != 0) {
        std::fprintf(stderr, "sqlite3 could not give the list's columns\n");
        return 1;
    }
    const programrun::ProgramFolder folder(clinic);
    if (!folder.ready()) {
        return 1;
    }
    Child child;
    if (!child.start([&folder](int fd) { return runProgram(fd, folder); })) {
        return 1;
    }
    const std::string line = child.nextLine();
    if (line.empty()) {
        std::fprintf(stderr, "the patient list did not come\n");
        return 1;
    }
    size_t first = 0;
    const auto main = xcb_window_t(std::stoul(line, &first));
    size_t second = 0;
    const int x = std::stoi(line.substr(first), &second);
    const int y = std::stoi(line.substr(first + second));
    DamageClock display;
    if (!display.open()) {
        return 1;
    }
    display.setQuietMs(300);
    Stats outside;
    Stats inside;
    Stats firstDrawn;
    int pages = 0;
    const double loadBefore = loadAverage();
    for (int n = 0; n < openings; ++n) {
        display.watch(main);
        display.focus(main);
        display.drain();
        const Clock::time_point start = Clock::now();
        display.click(x, y);
        const std::string shown = child.nextLine();
        if (shown.rfind("window ", 0) != 0) {
            std::fprintf(stderr, "no report window came: \"%s\"\n", shown.c_str());
            return 1;
        }
        const double shownMs = msSince(start);
        display.watch(xcb_window_t(std::stoul(shown.substr(7))));
        std::string laid;
        const double last = display.lastDamageAfter(start, 60000, [&] {
            if (laid.empty() && child.lineWaiting()) {
                laid = child.nextLine();
            }
            return !laid.empty();
        });
        if (last < 0 || laid.rfind("laid ", 0) != 0) {
            std::fprintf(stderr, "the report window was never whole\n");
            return 1;
        }
        size_t used = 0;
        inside.samples.push_back(std::stod(laid.substr(5), &used));
        pages = std::stoi(laid.substr(5 + used));
        outside.samples.push_back(last);
        firstDrawn.samples.push_back(shownMs);
        if (child.nextLine() != "closed") {
            std::fprintf(stderr, "the report window did not close\n");
            return 1;
        }
    }
    std::printf(
        "the patient list's report laid out whole, screen %d x %d, %d patients, %d pages, load %.1f-%.1f\n",
        display.width(), display.height(), patients, pages, loadBefore, loadAverage());
    outside.printAgainst("click to last drawing", kBudgetMs);
    inside.printAgainst("in the program", kBudgetMs);
    firstDrawn.print("window told shown");
    return 0;
}
