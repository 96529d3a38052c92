#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/screenprovider.h"
#include "settings/cmonitor.h"

class QWidget;

// Every monitor, indexed from 1 in the order the platform reports them (the test monitor is the second),
// with the metrics of the whole desktop. The list follows the platform: when the monitors it reports are
// no longer those of the list, the list is enumerated again, and the rectangles are read again each time
// the list is used, so a turned or resized monitor shows its new size.
class cMonitors {
public:
    cMonitors();

    // Non-zero when every monitor uses the same colour format.
    int32_t AllMonitorsSame() const;
    // A new object, not one of the list; nullptr when no monitor holds the point or the window. Two
    // monitors are the same when their hMonitor values are equal.
    std::unique_ptr<cMonitor> MonitorForPoint(int32_t x, int32_t y) const;
    // The monitor that holds the largest part of the window's outer frame.
    std::unique_ptr<cMonitor> MonitorForWindow(const QWidget* window) const;
    // The smallest Left and Top over the list; 0 for an empty list.
    int32_t VirtualScreenLeft();
    int32_t VirtualScreenTop();
    // The size of the rectangle that bounds every monitor, asked each time.
    int32_t VirtualScreenWidth() const;
    int32_t VirtualScreenHeight() const;
    // The number of monitors the platform reports now.
    int32_t DisplayMonitorCount() const;
    int32_t MonitorCount();
    // The list's own object, shared by every caller; nullptr for an index outside 1 to MonitorCount, so
    // that a caller without that monitor takes its one-monitor path.
    std::shared_ptr<cMonitor> Monitor(int32_t index);
    // Empties the list and enumerates again.
    void Refresh();
    // Appends a monitor; called by the enumeration.
    void AddMonitor(MonitorHandle handle);

private:
    void follow();

    std::vector<std::shared_ptr<cMonitor>> list_;
};
