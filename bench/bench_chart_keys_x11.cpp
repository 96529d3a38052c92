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
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fillscreen.h"
#include "practicefolder.h"
#include "screens/frmposter.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60;
constexpr double kQuietMs = 40;
constexpr double kGiveUpMs = 2000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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
        const unsigned long id = window.winId();
        const std::string line = std::to_string(id) + "\n";
        if (write(readyFd, line.data(), line.size()) < 0) {
            QCoreApplication::exit(1);
        }
        close(readyFd);
    });
    return app.exec();
}

struct Stats {
    std::vector<double> samples;
    double at(double share) const {
        std::vector<double> s = samples;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(share * double(s.size())))];
    }
    double median() const { return at(0.5); }
    double max() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
    // Times in ms, with their share of a frame and, given a floor, their multiple of it.
    void print(const char* what, double floor = 0) const {
        if (samples.empty()) {
            std::printf("  %-20s no samples\n", what);
            return;
        }
        const double values[] = {median(), at(0.9), max()};
        const char* names[] = {"median", "p90", "max"};
        std::printf("  %-20s", what);
        for (int i = 0; i < 3; ++i) {
            std::printf(" %s %6.2f ms (%4.2f fr", names[i], values[i], values[i] / kFrameMs);
            if (floor > 0) {
                std::printf(", %4.1fx", values[i] / floor);
            }
            std::printf(")");
        }
        std::printf("  n %zu\n", samples.size());
    }
};

// The resident memory of a process, in MB.
double residentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

class ChartDisplay {
public:
    bool open() {
        conn_ = xcb_connect(nullptr, &screenIndex_);
        if (xcb_connection_has_error(conn_)) {
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        for (int i = 0; i < screenIndex_; ++i) {
            xcb_screen_next(&it);
        }
        screen_ = it.data;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(conn_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(conn_, &xcb_test_id);
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(conn_, &xcb_shm_id);
        if (!damage || !damage->present || !test || !test->present || !shm || !shm->present) {
            std::fprintf(stderr, "the display lacks DAMAGE, XTEST or MIT-SHM\n");
            return false;
        }
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(conn_, xcb_damage_query_version(conn_, 1, 1), nullptr));
        return true;
    }
    ~ChartDisplay() {
        if (shmAddr_) {
            shmdt(shmAddr_);
        }
        if (conn_) {
            xcb_disconnect(conn_);
        }
    }

    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }

    void watch(xcb_window_t window) {
        if (damage_) {
            xcb_damage_destroy(conn_, damage_);
        }
        window_ = window;
        damage_ = xcb_generate_id(conn_);
        // One event per rectangle as it is put, so the last one marks the end of the last put.
        xcb_damage_create(conn_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(conn_);
    }

    xcb_keycode_t keycode(uint32_t keysym) const {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && !found; ++k) {
                for (int j = 0; j < map->keysyms_per_keycode; ++j) {
                    if (syms[k * map->keysyms_per_keycode + j] == keysym) {
                        found = xcb_keycode_t(setup->min_keycode + k);
                        break;
                    }
                }
            }
            free(map);
        }
        return found;
    }

    // Waits until the damage of the chart window has been quiet for a while; the time of the last damage
    // after start, or -1 when none came. Counts the rectangles reported meanwhile.
    double lastDamageAfter(Clock::time_point start) {
        double last = -1;
        Clock::time_point lastAt = start;
        rectangles_ = 0;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                if ((e->response_type & 0x7F) == damageEvent_) {
                    last = msSince(start);
                    lastAt = Clock::now();
                    ++rectangles_;
                }
                free(e);
            }
            const double quietFor = std::chrono::duration<double, std::milli>(Clock::now() - lastAt).count();
            if ((last >= 0 && quietFor >= kQuietMs) || (last < 0 && msSince(start) >= kGiveUpMs)) {
                return last;
            }
            pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&p, 1, 2);
        }
    }

    void drain() { lastDamageAfter(Clock::now()); }
    // The rectangles the last press put.
    int rectangles() const { return rectangles_; }

    double press(xcb_keycode_t key) {
        const Clock::time_point start = Clock::now();
        xcb_test_fake_input(conn_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn_);
        return lastDamageAfter(start);
    }

    // A full-screen shared-memory put into a pixmap of this client, to the X server's answer.
    double referencePut() {
        if (!pixmap_) {
            const size_t bytes = size_t(width()) * size_t(height()) * 4;
            shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            shmAddr_ = static_cast<uint8_t*>(shmat(shmId_, nullptr, 0));
            shmctl(shmId_, IPC_RMID, nullptr);
            std::memset(shmAddr_, 0x80, bytes);
            shmSeg_ = xcb_generate_id(conn_);
            xcb_shm_attach(conn_, shmSeg_, uint32_t(shmId_), 0);
            pixmap_ = xcb_generate_id(conn_);
            xcb_create_pixmap(conn_, screen_->root_depth, pixmap_, screen_->root, uint16_t(width()),
                              uint16_t(height()));
            gc_ = xcb_generate_id(conn_);
            xcb_create_gc(conn_, gc_, pixmap_, 0, nullptr);
            free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        }
        const Clock::time_point start = Clock::now();
        xcb_shm_put_image(conn_, pixmap_, gc_, uint16_t(width()), uint16_t(height()), 0, 0, uint16_t(width()),
                          uint16_t(height()), 0, 0, screen_->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          shmSeg_, 0);
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        return msSince(start);
    }

private:
    xcb_connection_t* conn_ = nullptr;
    int screenIndex_ = 0;
    xcb_screen_t* screen_ = nullptr;
    uint8_t damageEvent_ = 0;
    xcb_window_t window_ = 0;
    xcb_damage_damage_t damage_ = 0;
    int shmId_ = -1;
    uint8_t* shmAddr_ = nullptr;
    xcb_shm_seg_t shmSeg_ = 0;
    xcb_pixmap_t pixmap_ = 0;
    xcb_gcontext_t gc_ = 0;
    int rectangles_ = 0;
};

}  // namespace

struct Settings {
    const char* name;
    const char* file;
};

// One chart program with the settings: its presses, timed, printed.
bool measure(const Settings& settings, int presses) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        _exit(runChart(fds[1], settings.file));
    }
    close(fds[1]);
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(fds[0]);
    int status = 0;
    if (line.empty()) {
        waitpid(child, &status, 0);
        std::fprintf(stderr, "the chart window did not open\n");
        return false;
    }
    // Opened after the fork, so that the child holds no share of this connection.
    ChartDisplay display;
    if (!display.open()) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
        return false;
    }
    display.watch(xcb_window_t(std::stoul(line)));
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
    const double rss = residentMb(child);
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
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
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
