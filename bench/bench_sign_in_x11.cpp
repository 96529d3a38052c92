// Sign-in to the patient list drawn, measured from outside the program on a real X display (run it under
// Xvfb with a window manager, as scripts/bench does): a child process runs the program's start on a clinic
// of 100,000 patients and 30,197 records until the sign-in window stands with the user's name and password
// typed in; this process presses Enter through XTEST and times it to the screen's last X damage event (the
// main window maximised with the patient list drawn), once the list has painted and 250 ms have passed
// without any. Each sign-in is a
// program started afresh, as a practice starts it once a day. Prints the time to the first and to the last
// drawing, and the last as its ratio to the budget of half a second (under 1 meets it), with the floor, a
// full-screen put, between the sign-ins.
//
//   bench_sign_in_x11 [sign-ins, default 8] [patients, default 100000]
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bigclinic.h"
#include "programrun.h"
#include "records/frmlogin.h"
#include "x11damage.h"

using namespace x11bench;

namespace {

constexpr double kBudgetMs = 500;

// Tells the parent once the patient list's grid has painted, the last of the main window to be drawn.
class ListPainted : public QObject {
public:
    explicit ListPainted(int fd) : fd_(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!told_ && event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == QLatin1String("TDBGrid1")) {
            told_ = true;
            QTimer::singleShot(0, [fd = fd_] { tellParent(fd, "drawn"); });
        }
        return false;
    }

private:
    int fd_;
    bool told_ = false;
};

// The child: the program up to its sign-in window, whose X window id goes to the pipe; then the program
// runs on, and tells when its patient list has painted.
int runProgram(int fd, const programrun::ProgramFolder& folder) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "bench_sign_in_x11";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // A blinking text cursor would keep the screen from ever being quiet.
    QApplication::setCursorFlashTime(0);
    frmLogin* login = programrun::startToSignIn(folder);
    if (!login) {
        return 1;
    }
    programrun::wait(500);
    ListPainted painted(fd);
    app.installEventFilter(&painted);
    if (!tellParent(fd, std::to_string(login->winId()))) {
        return 1;
    }
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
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
    Stats first;
    Stats last;
    Stats floor;
    int width = 0;
    int height = 0;
    for (int i = 0; i < runs; ++i) {
        Child child;
        if (!child.start([&folder](int fd) { return runProgram(fd, folder); })) {
            return 1;
        }
        const std::string line = child.nextLine();
        if (line.empty()) {
            std::fprintf(stderr, "the sign-in window did not open\n");
            return 1;
        }
        DamageClock display;
        if (!display.open()) {
            return 1;
        }
        width = display.width();
        height = display.height();
        display.watch(display.root());
        display.focus(xcb_window_t(std::stoul(line)));
        display.drain();
        display.referencePut();
        floor.samples.push_back(display.referencePut());
        // The sign-in window goes, and the main window comes a while after: the screen counts as finished
        // once the list has painted and its drawing is quiet.
        display.setQuietMs(250);
        const double t = display.press(display.keycode(0xff0d /* Return */), 20000,
                                       [&child] { return child.lineWaiting(); });
        const std::string told = child.nextLine();
        if (told != "drawn" || t < 0) {
            std::fprintf(stderr, "the main window did not come (%s, %.0f ms)\n", told.c_str(), t);
            return 1;
        }
        first.samples.push_back(display.firstDamage());
        last.samples.push_back(t);
    }
    std::printf("sign-in to the patient list, screen %d x %d, %d patients, %d sign-ins\n", width, height,
                patients, runs);
    first.printAgainst("to the first drawing", kBudgetMs);
    last.printAgainst("to the list drawn", kBudgetMs);
    floor.print("floor (full put)");
    return 0;
}
