#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// Identifies one monitor for as long as the platform reports it; 0 is no monitor. A handle is never
// given to another monitor, so two equal handles are the same monitor.
using MonitorHandle = int64_t;

struct MonitorInfo {
    MonitorHandle handle = 0;
    // The platform's name of the display output, which addresses it for mode changes.
    QString name;
    // Virtual-screen pixels: the primary monitor's top-left corner is (0, 0).
    QRect geometry;
    // The geometry less panels and docks.
    QRect workArea;
    bool primary = false;
    int colorDepth = 0;
};

// The monitors as the platform reports them now. Implementations only list them; every other question
// is answered from that list, the same way for the program and for tests.
class ScreenProvider {
public:
    virtual ~ScreenProvider() = default;

    // In the platform's order.
    virtual std::vector<MonitorInfo> monitors() const = 0;

    std::optional<MonitorInfo> monitor(MonitorHandle handle) const;
    int monitorCount() const;
    // The monitor that contains the point; 0 when none does.
    MonitorHandle monitorOfPoint(QPoint point) const;
    // The monitor that holds the largest part of the rectangle; 0 when it lies on none.
    MonitorHandle monitorOfRect(const QRect& rect) const;
    // Of the outer frame of the widget's window.
    MonitorHandle monitorOfWindow(const QWidget* widget) const;
    // The size of the rectangle that bounds every monitor.
    QSize virtualScreenSize() const;
    bool sameColorFormat() const;
};

// The service in use; one over QGuiApplication's screens until a test installs its own.
ScreenProvider& screenProvider();
// Installs a provider and returns the previous one; nullptr restores the default.
std::unique_ptr<ScreenProvider> setScreenProvider(std::unique_ptr<ScreenProvider> provider);
