/*
 * Times another program's drawing through the X server, and holds the statistics and child-process
 * handling for that. A DamageClock is opened first, then told which window to watch and focus; a
 * key is sent and lastDamageAfter reads damage events until they stop. Times are taken when this
 * client reads an event, on a steady clock. Results gathered in Stats can be printed against a
 * frame, a budget or the cost of referencePut. Child keeps the pipe and process id of the forked
 * program and ends it on destruction.
 */
#include "x11damage.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace x11bench {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads /proc word by word: a label that does not match has the rest of its line skipped. The
// field must include its colon, and the kB figure is divided by 1024, so 20480 gives 20. A missing
// process or field gives -1.
double residentMb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

double Stats::at(double share) const {
    std::vector<double> s = samples;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(share * double(s.size())))];
}

double Stats::median() const {
    return at(0.5);
}

double Stats::max() const {
    return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

void Stats::print(const char* what, double floor) const {
    if (samples.empty()) {
        std::printf("  %-20s no samples\n", what);
        return;
    }
    const double values[] = {median(), at(0.9), max()};
    const char* names[] = {"median", "p90", "max"};
    std::printf("  %-20s", what);
    for (int i = 0; i < 3; ++i) {
        // A frame is 1000/60 ms, so 25 ms prints as 1.50 fr, and with a floor of 5 ms also as
        // 5.0x.
        std::printf(" %s %6.2f ms (%4.2f fr", names[i], values[i], values[i] / kFrameMs);
        if (floor > 0) {
            std::printf(", %4.1fx", values[i] / floor);
        }
        std::printf(")");
    }
    std::printf("  n %zu\n", samples.size());
}

void Stats::printAgainst(const char* what, double budgetMs) const {
    if (samples.empty()) {
        std::printf("  %-24s no samples\n", what);
        return;
    }
    const double min = *std::min_element(samples.begin(), samples.end());
    std::printf(
        "  %-24s min %7.1f  median %7.1f  p90 %7.1f  max %7.1f ms  budget %.0f ms: budget_ratio %.2f "
        "(min %.2f, max %.2f)  n %zu\n",
        what, min, median(), at(0.9), max(), budgetMs, median() / budgetMs, min / budgetMs, max() / budgetMs,
        samples.size());
}

// The read end is kept even when the fork failed, so that stop still closes it. Both values are
// overwritten, so a running child must be stopped before another is started.
bool Child::forked(int readFd, pid_t pid) {
    readFd_ = readFd;
    pid_ = pid;
    return pid > 0;
}

// A timeout of 0 makes this a mere look. It is also true once the child has closed its end, and
// nextLine then returns an empty string.
bool Child::lineWaiting() const {
    pollfd p{readFd_, POLLIN, 0};
    return readFd_ >= 0 && poll(&p, 1, 0) > 0;
}

// Reads one byte at a time so that nothing past the newline is taken from the pipe, where
// lineWaiting would no longer see it. Blocks until a newline or the end of the pipe.
std::string Child::nextLine() {
    std::string line;
    char c = 0;
    while (readFd_ >= 0 && read(readFd_, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

void Child::stop() {
    if (readFd_ >= 0) {
        close(readFd_);
        readFd_ = -1;
    }
    // Waiting after the signal reaps the child, so no zombie is left. The reset to -1 makes a
    // second stop, such as the destructor's, do nothing.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

bool tellParent(int fd, const std::string& line) {
    const std::string text = line + "\n";
    return write(fd, text.data(), text.size()) == ssize_t(text.size());
}

bool DamageClock::open() {
    conn_ = xcb_connect(nullptr, &screenIndex_);
    if (xcb_connection_has_error(conn_)) {
        return false;
    }
    // The display name may select a screen other than the first, and the roots can only be walked
    // in order.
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
    // The server assigns each extension its event numbers, so the one for damage is known only at
    // run time. The version is agreed before any other damage request; the reply itself is not
    // needed.
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(conn_, xcb_damage_query_version(conn_, 1, 1), nullptr));
    return true;
}

// The server frees the damage object, pixmap and graphics context when the connection closes. The
// shared segment was already marked for removal, so it goes with its last detach.
DamageClock::~DamageClock() {
    if (shmAddr_) {
        shmdt(shmAddr_);
    }
    if (conn_) {
        xcb_disconnect(conn_);
    }
}

// Like height and root, this needs a successful open, since screen_ is null before it.
int DamageClock::width() const {
    return screen_->width_in_pixels;
}

int DamageClock::height() const {
    return screen_->height_in_pixels;
}

xcb_window_t DamageClock::root() const {
    return screen_->root;
}

// Only one window is watched at a time. Raw reports keep coming without the damage being
// subtracted after each one.
void DamageClock::watch(xcb_window_t window) {
    if (damage_) {
        xcb_damage_destroy(conn_, damage_);
    }
    damage_ = xcb_generate_id(conn_);
    // One event per rectangle as it is put, so the last one marks the end of the last put.
    xcb_damage_create(conn_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(conn_);
}

// Faked keys go to the window with the focus, so this comes before send or press.
void DamageClock::focus(xcb_window_t window) {
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(conn_);
}

// The mapping is one flat table with a fixed number of symbols per key: at 7 per key and a lowest
// keycode of 8, entry 210 belongs to key 30, keycode 38. Every column is searched, so a shifted
// symbol also finds its key, though send presses no Shift. 0 means not found; it is never a real
// keycode.
xcb_keycode_t DamageClock::keycode(uint32_t keysym) const {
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

// With damage read at 12 and 30 ms and then 40 ms of quiet, the result is 30 and first_ is 12.
// giveUpMs limits only the wait for a first damage and for ready; once both have come, the loop
// goes on until the drawing pauses. Each call resets the counts.
double DamageClock::lastDamageAfter(Clock::time_point start, double giveUpMs,
                                    const std::function<bool()>& ready) {
    double last = -1;
    Clock::time_point lastAt = start;
    rectangles_ = 0;
    pixels_ = 0;
    first_ = -1;
    bool isReady = !ready;
    for (;;) {
        // Empties the queue before polling the socket, since XCB may already hold events that the
        // socket no longer shows.
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            // The top bit marks events sent by another client and is masked out before comparing.
            if ((e->response_type & 0x7F) == damageEvent_) {
                last = msSince(start);
                if (first_ < 0) {
                    first_ = last;
                }
                lastAt = Clock::now();
                ++rectangles_;
                const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
                // Areas are summed as reported, so a spot drawn twice counts twice.
                pixels_ += double(damage->area.width) * double(damage->area.height);
            }
            free(e);
        }
        const double quietFor = std::chrono::duration<double, std::milli>(Clock::now() - lastAt).count();
        if (!isReady && ready && ready()) {
            isReady = true;
            // Quiet from now on, at the earliest.
            lastAt = std::max(lastAt, Clock::now());
        }
        if (msSince(start) >= giveUpMs && (last < 0 || !isReady)) {
            return -1;
        }
        if (last >= 0 && isReady && quietFor >= quietMs_) {
            return last;
        }
        // Wakes early for a new event, otherwise after 2 ms, to test the quiet time and ready
        // again.
        pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
        poll(&p, 1, 2);
    }
}

// Reads off damage from earlier drawing so the next timing does not count it. If nothing is drawn,
// it lasts the full 2000 ms.
void DamageClock::drain() {
    lastDamageAfter(Clock::now());
}

void DamageClock::send(xcb_keycode_t key) {
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn_);
}

// The motion comes first, so the button goes down at the new position.
void DamageClock::click(int x, int y) {
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, int16_t(x), int16_t(y),
                        0);
    xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn_);
}

double DamageClock::press(xcb_keycode_t key, double giveUpMs, const std::function<bool()>& ready) {
    // Taken before the key is sent, so the key's way through the server is part of the time.
    const Clock::time_point start = Clock::now();
    send(key);
    return lastDamageAfter(start, giveUpMs, ready);
}

// The first call builds the shared segment, pixmap and context; later calls reuse them, and only
// the put is timed. At 1920 by 1080 the segment has 8,294,400 bytes.
double DamageClock::referencePut() {
    if (!pixmap_) {
        const size_t bytes = size_t(width()) * size_t(height()) * 4;
        shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        shmAddr_ = static_cast<uint8_t*>(shmat(shmId_, nullptr, 0));
        // Marked for removal at once, so that it cannot outlive its users; Linux still lets the X
        // server attach to it by id while this process holds it.
        shmctl(shmId_, IPC_RMID, nullptr);
        std::memset(shmAddr_, 0x80, bytes);
        shmSeg_ = xcb_generate_id(conn_);
        xcb_shm_attach(conn_, shmSeg_, uint32_t(shmId_), 0);
        pixmap_ = xcb_generate_id(conn_);
        xcb_create_pixmap(conn_, screen_->root_depth, pixmap_, screen_->root, uint16_t(width()),
                          uint16_t(height()));
        gc_ = xcb_generate_id(conn_);
        xcb_create_gc(conn_, gc_, pixmap_, 0, nullptr);
        // A request with a reply forces a round trip, so the set-up is finished before the clock
        // starts.
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    const Clock::time_point start = Clock::now();
    xcb_shm_put_image(conn_, pixmap_, gc_, uint16_t(width()), uint16_t(height()), 0, 0, uint16_t(width()),
                      uint16_t(height()), 0, 0, screen_->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSeg_,
                      0);
    // The server handles a client's requests in order, so this reply arrives only after the put
    // has been done.
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    return msSince(start);
}

}  // namespace x11bench
