/*
 * Reads and changes the size and rotation of one monitor output through XRandR, over an X
 * connection opened for each call. An operation first finds the output by name; a change then
 * picks a mode, works out a screen size that holds the lit outputs, and applies both under a
 * server grab, going back to the old layout when a step fails. Outcomes are reported as
 * DisplayChange codes. One process-wide slot holds the control in use: it is made on first request
 * to suit Qt's platform, and can be replaced.
 */
#include "platform/displaymodecontrol.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <utility>

// Last: their macros (None, Bool, Status, True, False) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

// Stands in where Qt does not run on X11, so that callers get a code to handle instead of a null
// control.
class NoDisplayModeControl : public DisplayModeControl {
public:
    int rotate(const QString&, int, int, int) override { return DisplayChange::Unsupported; }
    int changeResolution(const QString&, int, int) override { return DisplayChange::Unsupported; }
    int currentMode(const QString&, DisplayMode&) override { return DisplayChange::Unsupported; }
};

// Xlib and XRandR objects need their own release functions; with these deleters each early return
// below frees what was read so far.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
struct MonitorsFree {
    void operator()(XRRMonitorInfo* m) const { XRRFreeMonitors(m); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using ResourcesPtr = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputPtr = std::unique_ptr<XRROutputInfo, OutputFree>;
using CrtcPtr = std::unique_ptr<XRRCrtcInfo, CrtcFree>;
using MonitorsPtr = std::unique_ptr<XRRMonitorInfo, MonitorsFree>;

// An X error handler gets no user data and is set for the whole process, so the count has to live
// outside ErrorTrap. Two traps at once would share it.
int xErrors = 0;

int countError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

// Xlib's default handler ends the process on an error; a refused request must only fail the change.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : display_(d) {
        // Errors arrive asynchronously: the sync delivers those of earlier requests to the earlier
        // handler, so that the count starts with our own requests.
        XSync(display_, False);
        xErrors = 0;
        previous_ = XSetErrorHandler(countError);
    }
    ~ErrorTrap() {
        // Collects the errors still on their way before the earlier handler, which may end the
        // process, is back in place.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    // The count is not reset between calls: after one error the trap reports failure for the rest
    // of its life.
    bool failed() {
        XSync(display_, False);
        return xErrors > 0;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// Nobody else may change the screen between our reading of it and our change.
class ServerGrab {
public:
    // While the grab lasts the server serves no other connection, Qt's included. A Qt call that
    // waits for an answer from the server would therefore hang if made during it.
    explicit ServerGrab(Display* d) : display_(d) { XGrabServer(display_); }
    ~ServerGrab() {
        XUngrabServer(display_);
        // The ungrab request only sits in Xlib's buffer until something sends it; the sync does so
        // at once.
        XSync(display_, False);
    }

private:
    Display* display_;
};

// What findOutput found. Only after it returned true may crtcInfo be used without a null check.
struct Target {
    RROutput output = 0;
    RRCrtc crtc = 0;
    OutputPtr outputInfo;
    CrtcPtr crtcInfo;
};

class XrandrDisplayModeControl : public DisplayModeControl {
public:
    // Width and height are as the user sees them after the turn: a 1920x1080 monitor stood upright
    // is asked for as Portrait, 1080, 1920.
    int rotate(const QString& outputName, int orientation, int width, int height) override {
        if (orientation != Landscape && orientation != Portrait) {
            return DisplayChange::BadParam;
        }
        return apply(outputName, orientation, width, height);
    }

    int changeResolution(const QString& outputName, int width, int height) override {
        return apply(outputName, -1, width, height);
    }

    // Gives the size as shown, with any rotation already applied, so that it can be passed back to
    // rotate or changeResolution. The mode is left untouched unless the result is Successful.
    int currentMode(const QString& outputName, DisplayMode& mode) override {
        DisplayPtr display = openDisplay();
        if (!display) {
            return DisplayChange::Unsupported;
        }
        ResourcesPtr res(XRRGetScreenResourcesCurrent(display.get(), DefaultRootWindow(display.get())));
        Target t;
        if (!res || !findOutput(display.get(), res.get(), outputName, t)) {
            return DisplayChange::NoOutput;
        }
        mode.width = static_cast<int>(t.crtcInfo->width);
        mode.height = static_cast<int>(t.crtcInfo->height);
        mode.orientation = sideways(t.crtcInfo->rotation) ? Portrait : Landscape;
        return DisplayChange::Successful;
    }

private:
    // A quarter turn either way swaps width and height. Both count as Portrait when read, while
    // apply sets Portrait as RR_Rotate_90.
    static bool sideways(Rotation r) { return (r & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

    // A connection of our own, so that our requests and their errors never mix with Qt's event queue.
    static DisplayPtr openDisplay() {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display* qtDisplay = x11 ? x11->display() : nullptr;
        // Opens the same server as Qt does; with no Qt display at hand, the null name makes Xlib
        // use the DISPLAY variable.
        DisplayPtr display(XOpenDisplay(qtDisplay ? DisplayString(qtDisplay) : nullptr));
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        // Outputs and CRTCs came with RandR 1.2, so an older server counts as unsupported. The
        // connection closes by itself on this return.
        if (!display || !XRRQueryExtension(display.get(), &eventBase, &errorBase) ||
            !XRRQueryVersion(display.get(), &major, &minor) || major < 1 || (major == 1 && minor < 2)) {
            return nullptr;
        }
        return display;
    }

    // The output of that name, or the only output of a RandR monitor of that name (Qt names a screen
    // after its monitor when the server has them); it must be connected and lit.
    static bool findOutput(Display* d, XRRScreenResources* res, const QString& name, Target& t) {
        RROutput wanted = 0;
        for (int i = 0; i < res->noutput && !wanted; ++i) {
            OutputPtr info(XRRGetOutputInfo(d, res, res->outputs[i]));
            if (info && QString::fromLocal8Bit(info->name, info->nameLen) == name) {
                wanted = res->outputs[i];
            }
        }
        if (!wanted) {
            int count = 0;
            MonitorsPtr monitors(XRRGetMonitors(d, DefaultRootWindow(d), True, &count));
            for (int i = 0; monitors && i < count && !wanted; ++i) {
                char* atomName = XGetAtomName(d, monitors.get()[i].name);
                const bool same = atomName && QString::fromLocal8Bit(atomName) == name;
                if (atomName) {
                    XFree(atomName);
                }
                // A monitor that spans several outputs has no single one to change, so it is
                // passed over and the search ends without a result.
                if (same && monitors.get()[i].noutput == 1) {
                    wanted = monitors.get()[i].outputs[0];
                }
            }
        }
        if (!wanted) {
            return false;
        }
        t.output = wanted;
        t.outputInfo.reset(XRRGetOutputInfo(d, res, wanted));
        // An output without a CRTC shows nothing, so it has no position, mode or rotation to start
        // a change from.
        if (!t.outputInfo || t.outputInfo->connection != RR_Connected || !t.outputInfo->crtc) {
            return false;
        }
        t.crtc = t.outputInfo->crtc;
        t.crtcInfo.reset(XRRGetCrtcInfo(d, res, t.crtc));
        return t.crtcInfo && t.crtcInfo->mode;
    }

    // A mode of the output of exactly that size: the one in use, else a preferred one, else the fastest.
    static RRMode pickMode(XRRScreenResources* res, const XRROutputInfo& output, RRMode current, int width,
                           int height) {
        RRMode best = 0;
        int bestRank = -1;
        double bestRate = -1;
        for (int i = 0; i < output.nmode; ++i) {
            const XRRModeInfo* info = nullptr;
            // The output lists its modes by id only; their sizes and timings are in the screen
            // resources.
            for (int k = 0; k < res->nmode; ++k) {
                if (res->modes[k].id == output.modes[i]) {
                    info = &res->modes[k];
                }
            }
            if (!info || static_cast<int>(info->width) != width || static_cast<int>(info->height) != height) {
                continue;
            }
            // The first npreferred entries of an output's list are its preferred modes. Rank
            // decides before rate, so a preferred mode at 60 Hz wins over another at 75 Hz.
            const int rank = output.modes[i] == current ? 2 : i < output.npreferred ? 1 : 0;
            const double dots = double(info->hTotal) * double(info->vTotal);
            // The refresh rate is the dot clock over the dots of a whole frame, blanking included:
            // 148500000 / (2200 * 1125) = 60 Hz.
            const double rate = dots > 0 ? double(info->dotClock) / dots : 0;
            if (rank > bestRank || (rank == bestRank && rate > bestRate)) {
                best = output.modes[i];
                bestRank = rank;
                bestRate = rate;
            }
        }
        return best;
    }

    // orientation -1 keeps the current rotation; width and height are the size shown afterwards.
    static int apply(const QString& outputName, int orientation, int width, int height) {
        if (width <= 0 || height <= 0) {
            return DisplayChange::BadParam;
        }
        DisplayPtr display = openDisplay();
        if (!display) {
            return DisplayChange::Unsupported;
        }
        Display* d = display.get();
        const Window root = DefaultRootWindow(d);
        // Taken before the resources are read, so that the reading still holds when the change is
        // made. It stands after display, since locals go in reverse order and the ungrab needs the
        // open connection.
        ServerGrab grab(d);
        ResourcesPtr res(XRRGetScreenResourcesCurrent(d, root));
        Target t;
        if (!res || !findOutput(d, res.get(), outputName, t)) {
            return DisplayChange::NoOutput;
        }
        const XRRCrtcInfo& crtc = *t.crtcInfo;
        // A mirrored output stays mirrored when it is turned: only the rotation bits are replaced.
        const Rotation reflection = crtc.rotation & (RR_Reflect_X | RR_Reflect_Y);
        const Rotation rotation =
            orientation < 0 ? crtc.rotation
                            : Rotation((orientation == Portrait ? RR_Rotate_90 : RR_Rotate_0) | reflection);
        // Each bit, reflection included, must be among those the CRTC can do; a partial match is
        // not enough.
        if ((crtc.rotations & rotation) != rotation) {
            return DisplayChange::BadMode;
        }
        // Modes are listed unrotated, so a sideways picture of 1080x1920 needs the 1920x1080 mode.
        const RRMode mode = sideways(rotation) ? pickMode(res.get(), *t.outputInfo, crtc.mode, height, width)
                                               : pickMode(res.get(), *t.outputInfo, crtc.mode, width, height);
        if (!mode) {
            return DisplayChange::BadMode;
        }
        // Nothing to change: returning here spares the monitors a needless mode switch.
        if (mode == crtc.mode && rotation == crtc.rotation) {
            return DisplayChange::Successful;
        }

        // The screen must hold every lit output; the changed one keeps its top-left corner.
        QSize newScreen(crtc.x + width, crtc.y + height);
        for (int i = 0; i < res->ncrtc; ++i) {
            // The changed output is already counted at its new size; its old size would keep the
            // screen from shrinking.
            if (res->crtcs[i] == t.crtc) {
                continue;
            }
            CrtcPtr other(XRRGetCrtcInfo(d, res.get(), res->crtcs[i]));
            if (other && other->mode) {
                // With a 1920x1080 output at 0,0 and the changed one at 1920,0 turning to
                // 1080x1920, the screen becomes 3000x1920.
                newScreen = newScreen.expandedTo(QSize(other->x + static_cast<int>(other->width),
                                                       other->y + static_cast<int>(other->height)));
            }
        }
        int minWidth = 0;
        int minHeight = 0;
        int maxWidth = 0;
        int maxHeight = 0;
        XRRGetScreenSizeRange(d, root, &minWidth, &minHeight, &maxWidth, &maxHeight);
        newScreen = newScreen.expandedTo(QSize(minWidth, minHeight));
        if (newScreen.width() > maxWidth || newScreen.height() > maxHeight) {
            return DisplayChange::BadMode;
        }

        const int screen = DefaultScreen(d);
        const QSize oldScreen(DisplayWidth(d, screen), DisplayHeight(d, screen));
        const QSize oldMm(DisplayWidthMM(d, screen), DisplayHeightMM(d, screen));
        // The outputs must fit the screen at every step: it first grows to hold the old and the new
        // layout, then shrinks to the new one.
        const QSize bothScreens = oldScreen.expandedTo(newScreen);
        // Declared last, so it goes first: errors still under way are caught before the grab is
        // released and the connection closed.
        ErrorTrap trap(d);
        QSize screenNow = oldScreen;
        // Skips the request when the size already stands. The size is noted even if the server
        // refuses it, and trap.failed() then reports the refusal.
        auto setScreen = [&](QSize size) {
            if (size == screenNow) {
                return true;
            }
            // The physical size follows the pixels, so that the dots per inch stay as they were.
            const auto mm = [](int pixels, int oldPixels, int oldMillimetres) {
                // Scales from the old size each time, so rounding does not add up: 1920 dots over
                // 508 mm become 286 mm for 1080 dots. Without usable old sizes it assumes 96 dots
                // per inch, and it never gives less than 1 mm.
                return oldPixels > 0 && oldMillimetres > 0
                           ? std::max(1, int(std::lround(double(pixels) * oldMillimetres / oldPixels)))
                           : std::max(1, int(std::lround(pixels * 25.4 / 96.0)));
            };
            XRRSetScreenSize(d, root, size.width(), size.height(),
                             mm(size.width(), oldScreen.width(), oldMm.width()),
                             mm(size.height(), oldScreen.height(), oldMm.height()));
            screenNow = size;
            return !trap.failed();
        };
        auto setCrtc = [&](RRMode m, Rotation r) {
            const int status = XRRSetCrtcConfig(d, res.get(), t.crtc, CurrentTime, crtc.x, crtc.y, m, r,
                                                crtc.outputs, crtc.noutput);
            // The server can turn the change down through the status alone, without raising an X
            // error, so both are checked.
            return status == RRSetConfigSuccess && !trap.failed();
        };

        // The chain stops at the first step that fails, so the CRTC is not touched unless the
        // screen has grown.
        if (setScreen(bothScreens) && setCrtc(mode, rotation) && setScreen(newScreen)) {
            return DisplayChange::Successful;
        }
        // The way back takes the same order: the screen grows again in case it had shrunk, the old
        // mode returns, then the old size. The results are not looked at, since an error already
        // counted would make them false anyway.
        setScreen(bothScreens);
        setCrtc(crtc.mode, crtc.rotation);
        setScreen(oldScreen);
        return DisplayChange::Failed;
    }
};

// Empty until the first displayModeControl() call, or after a null control was installed.
std::unique_ptr<DisplayModeControl>& slot() {
    static std::unique_ptr<DisplayModeControl> control;
    return control;
}

}  // namespace

// The platform name is known only once the QGuiApplication exists; called earlier, this gives the
// control that supports nothing, and displayModeControl() would keep it.
std::unique_ptr<DisplayModeControl> makePlatformDisplayModeControl() {
    if (qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        return std::make_unique<XrandrDisplayModeControl>();
    }
    return std::make_unique<NoDisplayModeControl>();
}

// The reference holds only as long as the control stays alive: after a replacement, ask again
// instead of keeping it.
DisplayModeControl& displayModeControl() {
    if (!slot()) {
        slot() = makePlatformDisplayModeControl();
    }
    return *slot();
}

// The caller owns the returned control, which is null when none had been made yet. Passing null
// empties the slot, and the next displayModeControl() call makes the platform's own again.
std::unique_ptr<DisplayModeControl> setDisplayModeControl(std::unique_ptr<DisplayModeControl> control) {
    auto previous = std::move(slot());
    slot() = std::move(control);
    return previous;
}
