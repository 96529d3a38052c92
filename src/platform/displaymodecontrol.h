#pragma once

#include <QString>
#include <memory>

// Results of a display-mode query or change. 0 is success; the negative codes keep the numbering that
// callers of display-mode changes know, and add the two that only this platform gives.
namespace DisplayChange {
enum Result : int {
    // Done, or the display was already in that mode.
    Successful = 0,
    // The change takes effect after a restart; no implementation here gives it.
    Restart = 1,
    // The display server refused the change or reported an error; the earlier mode was put back.
    Failed = -1,
    // The output has no mode of that size, cannot take that rotation, or the screen cannot grow to hold it.
    BadMode = -2,
    // An orientation other than 0 or 1, or a size that is not above 0.
    BadParam = -5,
    // No connected, active output of that name.
    NoOutput = -10,
    // The platform gives no control over display modes (offscreen, Wayland, no RandR 1.2 on the X server).
    Unsupported = -11,
};
}  // namespace DisplayChange

// The two orientations the program uses.
enum DisplayOrientation : int { Landscape = 0, Portrait = 1 };

// A mode as the monitor shows it: the width and height after the rotation.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int orientation = Landscape;
};

// Rotation and resolution of one display output, addressed by the name the screen list reports. Every
// call returns a DisplayChange result; nothing is changed back behind the caller's back.
class DisplayModeControl {
public:
    virtual ~DisplayModeControl() = default;
    // Turns the output to the orientation with a mode that then shows width by height pixels.
    virtual int rotate(const QString& outputName, int orientation, int width, int height) = 0;
    // Sets a mode that shows exactly width by height pixels in the current rotation.
    virtual int changeResolution(const QString& outputName, int width, int height) = 0;
    // Fills mode with what the output shows now; mode is untouched when the result is not 0.
    virtual int currentMode(const QString& outputName, DisplayMode& mode) = 0;
};

// The service in use; until a test installs its own, the one that makePlatformDisplayModeControl gives,
// made at first use.
DisplayModeControl& displayModeControl();
// Installs a control and returns the previous one; nullptr restores the platform's.
std::unique_ptr<DisplayModeControl> setDisplayModeControl(std::unique_ptr<DisplayModeControl> control);

// XRandR when the Qt platform is "xcb"; elsewhere one that answers Unsupported to everything.
std::unique_ptr<DisplayModeControl> makePlatformDisplayModeControl();
