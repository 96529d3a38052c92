/*
 * Answers questions about the monitors, partly from a held list and partly straight from the
 * screen provider. The accessors that read the list call follow first, which brings it in line
 * with the platform. Refresh empties the list, and the enumeration fills it again through
 * AddMonitor.
 */
#include "settings/cmonitors.h"

#include <QWidget>
#include <algorithm>

#include "core/generale.h"
#include "settings/mmonitors.h"

std::unique_ptr<cMonitors> gMonitors;

namespace {

std::unique_ptr<cMonitor> monitorOf(MonitorHandle handle) {
    // Handle 0 stands for no monitor at the point or window, and becomes nullptr for the caller.
    if (handle == 0) {
        return nullptr;
    }
    auto m = std::make_unique<cMonitor>();
    m->Init(handle);
    return m;
}

}  // namespace

cMonitors::cMonitors() {
    Refresh();
}

int32_t cMonitors::AllMonitorsSame() const {
    return screenProvider().sameColorFormat() ? 1 : 0;
}

std::unique_ptr<cMonitor> cMonitors::MonitorForPoint(int32_t x, int32_t y) const {
    return monitorOf(screenProvider().monitorOfPoint(QPoint(x, y)));
}

std::unique_ptr<cMonitor> cMonitors::MonitorForWindow(const QWidget* window) const {
    return monitorOf(screenProvider().monitorOfWindow(window));
}

int32_t cMonitors::VirtualScreenLeft() {
    follow();
    if (list_.empty()) {
        return 0;
    }
    return (*std::min_element(list_.begin(), list_.end(),
                              [](const auto& a, const auto& b) { return a->Left() < b->Left(); }))
        ->Left();
}

int32_t cMonitors::VirtualScreenTop() {
    follow();
    if (list_.empty()) {
        return 0;
    }
    return (*std::min_element(list_.begin(), list_.end(),
                              [](const auto& a, const auto& b) { return a->Top() < b->Top(); }))
        ->Top();
}

int32_t cMonitors::VirtualScreenWidth() const {
    return screenProvider().virtualScreenSize().width();
}

int32_t cMonitors::VirtualScreenHeight() const {
    return screenProvider().virtualScreenSize().height();
}

int32_t cMonitors::DisplayMonitorCount() const {
    return screenProvider().monitorCount();
}

int32_t cMonitors::MonitorCount() {
    follow();
    return static_cast<int32_t>(list_.size());
}

std::shared_ptr<cMonitor> cMonitors::Monitor(int32_t index) {
    follow();
    if (index < 1 || index > static_cast<int32_t>(list_.size())) {
        return nullptr;
    }
    // Callers count from 1, so index 2, the test monitor, is element 1.
    return list_[static_cast<size_t>(index - 1)];
}

void cMonitors::Refresh() {
    list_.clear();
    EnumerateMonitors(*this);
}

void cMonitors::AddMonitor(MonitorHandle handle) {
    auto m = std::make_shared<cMonitor>();
    m->Init(handle);
    list_.push_back(std::move(m));
}

void cMonitors::follow() {
    const std::vector<MonitorInfo> now = screenProvider().monitors();
    // The handles are compared in order and the lengths count too: a list of 1, 2 differs from 2,
    // 1 and from 1 alone.
    const bool same =
        std::equal(now.begin(), now.end(), list_.begin(), list_.end(),
                   [](const MonitorInfo& n, const auto& m) { return n.handle == m->hMonitor(); });
    if (!same) {
        Refresh();
        return;
    }
    // With the same monitors the objects are refilled in place, so a pointer handed out by Monitor
    // sees the new rectangles. After a Refresh such a pointer still holds a valid object, but one
    // that the list no longer updates.
    for (const auto& m : list_) {
        m->Init(m->hMonitor());
    }
}
