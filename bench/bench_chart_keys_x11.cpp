// Key press to finished picture, measured from outside the program on a real X display (run it under
// Xvfb, as scripts/bench does): a child process shows the chart window filling the screen with the LogMAR
// chart; this process sends page keys (Page Up, Page Down) and size keys (Up, Down) through XTEST and
// times each press to the chart window's last X damage event. Damage is reported per raw rectangle, so the
// last event marks the end of the last put; the screen counts as finished after 40 ms without one, and
// that quiet time is not counted. Between presses it puts a full-screen image into a pixmap of its own,
// the floor: what the machine and the X server cost for a whole screen at that moment, so that load shows
// in the same run. It runs the chart with the settings the program ships and with a sample practice's, and
// prints, for each, median, p90 and max of each kind in milliseconds, as a share of a 60 Hz frame and as a
// multiple of the floor, the rectangles each press put, the first page key after the window opened on its
// own, and the chart program's resident memory with the chart shown.
//
//   bench_chart_keys_x11 [presses per kind, default 60] [shipped|practice, default both]
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fillscreen.h"
#include "practicefolder.h"
#include "screens/frmposter.h"
#include "x11damage.h"

using namespace x11bench;

namespace {

// The child: the chart window on the whole screen, its X window id written to the pipe once it is shown.
int runChart(int readyFd, const char* settings) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "bench_chart_keys_x11";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    PracticeFolder folder(settings);
    if (!folder.ready) {
        std::fprintf(stderr, "the program folder is not built\n");
        return 1;
    }
    setMsgBoxService(std::make_unique<SilentMsgBox>());
    frmPoster window;
    window.setFormCaller(7);
    showFillingScreen(&window);
    window.optTest_Click(0);
    QTimer::singleShot(500, [&] {
        window.activateWindow();
        if (!tellParent(readyFd, std::to_string(window.winId()))) {
            QCoreApplication::exit(1);
        }
        close(readyFd);
    });
    return app.exec();
}

}  // namespace

struct Settings {
    const char* name;
    const char* file;
};

// One chart program with the settings: its presses, timed, printed.
bool measure(const Settings& settings, int presses) {
    Child child;
    if (!child.start([&settings](int fd) { return runChart(fd, settings.file); })) {
        return false;
    }
    const std::string line = child.nextLine();
    if (line.empty()) {
        std::fprintf(stderr, "the chart window did not open\n");
        return false;
    }
    // Opened after the fork, so that the child holds no share of this connection.
    DamageClock display;
    if (!display.open()) {
        return false;
    }
    const auto window = xcb_window_t(std::stoul(line));
    display.watch(window);
    display.focus(window);
    display.drain();
    // A modifier first, which draws nothing: the program's first key of all loads the keyboard's tables,
    // which a user has paid for long before the chart's first page key.
    display.press(display.keycode(0xffe1 /* Shift_L */));
    // The floor's own first put pays for its shared memory and pixmap.
    display.referencePut();

    // X keysyms of the keys.
    const struct {
        const char* name;
        uint32_t forward;
        uint32_t back;
    } kinds[] = {{"page keys", 0xff55 /* Prior */, 0xff56 /* Next */},
                 {"size keys", 0xff52 /* Up */, 0xff54 /* Down */}};
    Stats floor;
    floor.samples.push_back(display.referencePut());
    Stats first;
    // The first page key after the window opened, on its own.
    const double firstPage = display.press(display.keycode(kinds[0].forward));
    if (firstPage >= 0) {
        first.samples.push_back(firstPage);
    }
    Stats kindStats[2];
    Stats rectangles[2];
    int missing[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const xcb_keycode_t keys[] = {display.keycode(kinds[k].back), display.keycode(kinds[k].forward)};
        for (int i = 0; i < presses; ++i) {
            floor.samples.push_back(display.referencePut());
            const double t = display.press(keys[i % 2]);
            if (t < 0) {
                ++missing[k];
            } else {
                kindStats[k].samples.push_back(t);
                rectangles[k].samples.push_back(display.rectangles());
            }
        }
    }
    const double rss = residentMb(child.pid());
    std::printf("%s, screen %d x %d, %d presses per kind\n", settings.name, display.width(), display.height(),
                presses);
    for (int k = 0; k < 2; ++k) {
        kindStats[k].print(kinds[k].name, floor.median());
        std::printf("  %-20s rectangles per press median %.0f, max %.0f\n", "", rectangles[k].median(),
                    rectangles[k].max());
        if (missing[k] > 0) {
            std::printf("  %-20s %d presses drew nothing\n", "", missing[k]);
        }
    }
    if (!first.samples.empty()) {
        const double t = first.samples[0];
        std::printf("  %-20s %6.2f ms (%4.2f fr, %4.1fx), %.2f times the page keys' median\n",
                    "first page key", t, t / kFrameMs, t / floor.median(),
                    kindStats[0].samples.empty() ? 0 : t / kindStats[0].median());
    } else {
        std::printf("  %-20s drew nothing\n", "first page key");
    }
    floor.print("floor (full put)");
    std::printf("  %-20s %.1f MB (the chart window alone)\n", "resident memory", rss);
    return true;
}

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    const std::string only = argc > 2 ? argv[2] : "";
    const Settings all[] = {{"shipped settings", kShippedSettings}, {"practice settings", kPracticeSettings}};
    for (const Settings& settings : all) {
        if (only.empty() || std::string(settings.name).rfind(only, 0) == 0) {
            if (!measure(settings, presses)) {
                return 1;
            }
        }
    }
    return 0;
}
