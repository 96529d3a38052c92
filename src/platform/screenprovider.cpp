/*
 * Answers every question about monitors from the list that monitors() returns, asked for anew by
 * each query, so two queries in a row may see different lists. The default provider builds the
 * list from QGuiApplication's screens and gives each screen a handle that stays with it while it
 * exists. One slot holds the provider in use and is filled with the default on first access.
 */
#include "platform/screenprovider.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <utility>

std::optional<MonitorInfo> ScreenProvider::monitor(MonitorHandle handle) const {
    if (handle == 0) {
        return std::nullopt;
    }
    for (const MonitorInfo& m : monitors()) {
        if (m.handle == handle) {
            return m;
        }
    }
    return std::nullopt;
}

int ScreenProvider::monitorCount() const {
    return static_cast<int>(monitors().size());
}

MonitorHandle ScreenProvider::monitorOfPoint(QPoint point) const {
    for (const MonitorInfo& m : monitors()) {
        if (m.geometry.contains(point)) {
            return m.handle;
        }
    }
    return 0;
}

MonitorHandle ScreenProvider::monitorOfRect(const QRect& rect) const {
    MonitorHandle best = 0;
    qint64 bestArea = 0;
    for (const MonitorInfo& m : monitors()) {
        const QRect common = m.geometry.intersected(rect);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // Strictly greater, so equal shares go to the monitor listed first: a 100 x 50 window
        // split 60 to 40 gives 3000 against 2000.
        if (area > bestArea) {
            best = m.handle;
            bestArea = area;
        }
    }
    return best;
}

MonitorHandle ScreenProvider::monitorOfWindow(const QWidget* widget) const {
    if (!widget) {
        return 0;
    }
    return monitorOfRect(widget->window()->frameGeometry());
}

QSize ScreenProvider::virtualScreenSize() const {
    QRect bounds;
    for (const MonitorInfo& m : monitors()) {
        // The first union, with a null rectangle, gives the geometry itself. 1920 x 1080 at (0, 0)
        // and 1280 x 1024 at (1920, 0) give 3200 x 1080.
        bounds |= m.geometry;
    }
    return bounds.size();
}

bool ScreenProvider::sameColorFormat() const {
    const std::vector<MonitorInfo> all = monitors();
    // On an empty list the lambda never runs, so front() is not reached and the answer is true.
    return std::all_of(all.begin(), all.end(),
                       [&](const MonitorInfo& m) { return m.colorDepth == all.front().colorDepth; });
}

namespace {

// A screen's address may come back for a new screen after the old one is gone; a counter does not. The
// handles are the process's own, so that a provider installed later never reuses one.
MonitorHandle handleOf(QScreen* screen) {
    static std::vector<std::pair<QPointer<QScreen>, MonitorHandle>> known;
    static MonitorHandle last = 0;
    // A QPointer turns null when its screen is destroyed; dropping those entries keeps the list
    // from growing with each reconnected monitor.
    std::erase_if(known, [](const auto& entry) { return entry.first.isNull(); });
    for (const auto& [s, handle] : known) {
        if (s == screen) {
            return handle;
        }
    }
    // Incremented before use: the first handle is 1, and 0 stays free for no monitor.
    known.emplace_back(screen, ++last);
    return last;
}

class QtScreenProvider : public ScreenProvider {
public:
    std::vector<MonitorInfo> monitors() const override {
        std::vector<MonitorInfo> result;
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return result;
        }
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* s : QGuiApplication::screens()) {
            result.push_back(
                {handleOf(s), s->name(), s->geometry(), s->availableGeometry(), s == primary, s->depth()});
        }
        return result;
    }
};

std::unique_ptr<ScreenProvider>& slot() {
    static std::unique_ptr<ScreenProvider> provider = std::make_unique<QtScreenProvider>();
    return provider;
}

}  // namespace

ScreenProvider& screenProvider() {
    return *slot();
}

std::unique_ptr<ScreenProvider> setScreenProvider(std::unique_ptr<ScreenProvider> provider) {
    auto previous = std::move(slot());
    // The slot must never stay null, since screenProvider() dereferences it unchecked.
    slot() = provider ? std::move(provider) : std::make_unique<QtScreenProvider>();
    return previous;
}
