/*
 * Reads one monitor's data from the screen provider and changes its display mode through the
 * display mode control. Init stores the output name that both mode changes pass on, so it has to
 * run before them.
 */
#include "settings/cmonitor.h"

#include <algorithm>

#include "platform/displaymodecontrol.h"
#include "platform/vb.h"

int32_t cMonitor::RotateDisplay(int32_t orientation) {
    if (orientation != Landscape && orientation != Portrait) {
        return DisplayChange::BadParam;
    }
    // The display as it is now: the stored rectangle may predate a turn that the screen list has not yet
    // reported.
    DisplayMode now;
    const int found = displayModeControl().currentMode(name_, now);
    if (found != DisplayChange::Successful) {
        return found;
    }
    const int longer = std::max(now.width, now.height);
    const int shorter = std::min(now.width, now.height);
    // A 1920 by 1080 display asked for portrait gives 1080 by 1920; a square one fits both shapes
    // and is left alone.
    const int width = orientation == Landscape ? longer : shorter;
    const int height = orientation == Landscape ? shorter : longer;
    if (now.width == width && now.height == height) {
        return DisplayChange::Successful;
    }
    return displayModeControl().rotate(name_, orientation, width, height);
}

int32_t cMonitor::ChangeRes(float width, float height) {
    return displayModeControl().changeResolution(name_, vb::CLng(width), vb::CLng(height));
}

void cMonitor::Init(MonitorHandle handle) {
    handle_ = handle;
    // An unknown handle yields a default MonitorInfo, but the handle itself is kept.
    const MonitorInfo info = screenProvider().monitor(handle).value_or(MonitorInfo{});
    name_ = info.name;
    rect_ = info.geometry;
    work_ = info.workArea;
    primary_ = info.primary;
}
