// Timing a program's windows from outside, on a real X display (Xvfb in scripts/bench): keys sent through
// XTEST, then the X damage events of a window until it has been quiet for a while. Damage is reported per
// raw rectangle, so the last event marks the end of the last put; that quiet time is not counted. A
// full-screen shared-memory put into a pixmap of this client is the floor: what the machine and the X
// server cost for a whole screen at that moment, so that the load shows in the same run.
#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace x11bench {

using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60;

double msSince(Clock::time_point start);

// The resident memory of a process, in MB; given another field of its status (RssShmem:), that part of it.
double residentMb(pid_t pid, const char* field = "VmRSS:");

struct Stats {
    std::vector<double> samples;
    double at(double share) const;
    double median() const;
    double max() const;
    // Times in ms, with their share of a frame and, given a floor, their multiple of it.
    void print(const char* what, double floor = 0) const;
    // Times in ms, with their ratio to the budget: under 1 meets it.
    void printAgainst(const char* what, double budgetMs) const;
};

// A child process that tells its window ids, one line at a time, on a pipe.
class Child {
public:
    // Runs body(writeFd) in a forked child, which exits with its result.
    template <typename Body>
    bool start(Body body);
    // The next line the child wrote; empty when it ended.
    std::string nextLine();
    // Whether something the child wrote waits to be read.
    bool lineWaiting() const;
    // Ends the child.
    void stop();
    pid_t pid() const { return pid_; }
    ~Child() { stop(); }

private:
    bool forked(int readFd, pid_t pid);
    int readFd_ = -1;
    pid_t pid_ = -1;
};

// Writes a line to the parent; false when the pipe is gone.
bool tellParent(int fd, const std::string& line);

class DamageClock {
public:
    bool open();
    ~DamageClock();

    int width() const;
    int height() const;

    // Damage of this window (and of what is drawn over it within its area) is what the timings wait for;
    // the root window stands for the whole screen.
    void watch(xcb_window_t window);
    xcb_window_t root() const;
    void focus(xcb_window_t window);

    xcb_keycode_t keycode(uint32_t keysym) const;

    // Waits until the damage of the watched window has been quiet for a while, and, given ready, until it
    // answers true too; the time of the last damage after start, or -1 when none came (or ready did not
    // answer true) within giveUpMs. Counts the rectangles reported meanwhile and keeps the time of the
    // first.
    double lastDamageAfter(Clock::time_point start, double giveUpMs = kGiveUpMs,
                           const std::function<bool()>& ready = {});
    void drain();
    int rectangles() const { return rectangles_; }
    // The pixels of those rectangles, together.
    double pixels() const { return pixels_; }
    double firstDamage() const { return first_; }

    // A key pressed and released; the time to the watched window's last damage.
    double press(xcb_keycode_t key, double giveUpMs = kGiveUpMs, const std::function<bool()>& ready = {});
    // The key sent, without waiting.
    void send(xcb_keycode_t key);
    // The pointer moved to the screen's point and its first button pressed and released, without waiting.
    void click(int x, int y);

    // A full-screen shared-memory put into a pixmap of this client, to the X server's answer.
    double referencePut();

    // How long the damage must stay quiet before the window counts as finished; a road with a pause of its
    // own between two drawings (a window that goes, then the one beneath painted) needs longer.
    void setQuietMs(double ms) { quietMs_ = ms; }

    static constexpr double kGiveUpMs = 2000;

private:
    xcb_connection_t* conn_ = nullptr;
    int screenIndex_ = 0;
    xcb_screen_t* screen_ = nullptr;
    uint8_t damageEvent_ = 0;
    uint32_t damage_ = 0;
    int shmId_ = -1;
    uint8_t* shmAddr_ = nullptr;
    uint32_t shmSeg_ = 0;
    uint32_t pixmap_ = 0;
    uint32_t gc_ = 0;
    int rectangles_ = 0;
    double pixels_ = 0;
    double first_ = -1;
    double quietMs_ = 40;
};

template <typename Body>
bool Child::start(Body body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        _exit(body(fds[1]));
    }
    close(fds[1]);
    return forked(fds[0], child);
}

}  // namespace x11bench
