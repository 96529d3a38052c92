// Escape from the chart back to the patient list, measured from outside the program on a real X display
// (run it under Xvfb with a window manager, as scripts/bench does): a child process runs the program on a
// clinic of 100,000 patients and 30,197 records, signs in, and opens the chart from the main menu over the
// maximised main window with its patient list, again each time it has closed; this process presses Escape
// on the chart through XTEST and times it to the main window's last X damage event, after 250 ms without
// one. Prints the times and their ratio to the budget (100 ms at 4K, 50 ms at full HD; under 1 meets it),
// with the floor, a full-screen put, before each press.
//
//   bench_back_from_chart_x11 [presses, default 20] [patients, default 100000]
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bigclinic.h"
#include "core/frmmdi.h"
#include "platform/fillscreen.h"
#include "programrun.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "screens/frmposter.h"
#include "x11damage.h"

using namespace x11bench;

namespace {

frmPoster* chartOnScreen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* chart = qobject_cast<frmPoster*>(w); chart && isOnScreen(chart)) {
            return chart;
        }
    }
    return nullptr;
}

// The child: signed in, the list scrolled down and a patient made current; then the chart from the main
// menu, showing LogMAR, again and again; each time it stands on the screen the ids of the chart and of the
// main window go to the pipe.
int runProgram(int fd, const programrun::ProgramFolder& folder) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "bench_back_from_chart_x11";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    frmLogin* login = programrun::startToSignIn(folder);
    if (!login) {
        return 1;
    }
    auto* mdi = qobject_cast<frmMDI*>(programrun::signIn(login));
    if (!mdi) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    programrun::wait(1000);
    if (auto* list = mdi->findChild<frmMain*>()) {
        QTableView* grid = list->TDBGrid1;
        if (grid->model()->rowCount() > 150) {
            grid->setCurrentIndex(grid->model()->index(150, 1));
            grid->scrollTo(grid->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    }
    programrun::wait(500);
    programrun::answerMessagesWithOk();
    QTimer shown;
    int ticks = 0;
    QObject::connect(&shown, &QTimer::timeout, [&] {
        frmPoster* chart = chartOnScreen();
        if (!chart) {
            return;
        }
        if (++ticks == 5) {
            chart->optTest_Click(0);
        } else if (ticks == 25) {
            shown.stop();
            tellParent(fd, std::to_string(chart->winId()) + " " + std::to_string(mdi->winId()));
        }
    });
    std::function<void()> open = [&] {
        ticks = 0;
        shown.start(20);
        // Modal: it returns once the chart has closed.
        mdi->menuItem(QStringLiteral("mnuArdentis"))->trigger();
        QTimer::singleShot(500, open);
    };
    QTimer::singleShot(0, open);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int patients = argc > 2 ? std::max(0, std::atoi(argv[2])) : bigclinic::kPatients;
    const programrun::Clinic clinic(patients);
    if (!clinic.ready()) {
        std::fprintf(stderr, "the clinic could not be made\n");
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
    DamageClock display;
    if (!display.open()) {
        return 1;
    }
    const double budget = display.width() >= 3840 ? 100 : 50;
    display.setQuietMs(250);
    display.referencePut();
    Stats first;
    Stats last;
    Stats floor;
    double rss = 0;
    double shared = 0;
    for (int i = 0; i < presses; ++i) {
        const std::string line = child.nextLine();
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            std::fprintf(stderr, "the chart did not open\n");
            return 1;
        }
        const auto chart = xcb_window_t(std::stoul(line.substr(0, space)));
        const auto main = xcb_window_t(std::stoul(line.substr(space + 1)));
        display.watch(main);
        display.focus(chart);
        display.drain();
        floor.samples.push_back(display.referencePut());
        rss = residentMb(child.pid());
        shared = residentMb(child.pid(), "RssShmem:");
        const double t = display.press(display.keycode(0xff1b /* Escape */), 5000);
        if (t < 0) {
            std::fprintf(stderr, "the main window drew nothing after Escape\n");
            return 1;
        }
        first.samples.push_back(display.firstDamage());
        last.samples.push_back(t);
    }
    std::printf("back from the chart to the patient list, screen %d x %d, %d patients, %d presses\n",
                display.width(), display.height(), patients, presses);
    first.printAgainst("to the first drawing", budget);
    last.printAgainst("to the list drawn", budget);
    floor.print("floor (full put)");
    std::printf("  %-24s %.1f MB, %.1f MB of it shared with the X server, with the chart shown\n",
                "resident memory", rss, shared);
    return 0;
}
