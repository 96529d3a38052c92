#include "settings/testmonitorplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "core/generale.h"
#include "settings/cmonitors.h"

namespace {

// The offset on an axis where the reference window reaches past its monitor's edge (as a maximised one
// does), and on both when it lies on no monitor.
constexpr int kOffsetPastEdge = 32;

std::shared_ptr<const cMonitor> testMonitor() {
    return gMonitors ? gMonitors->Monitor(gTestMonitorIndex) : nullptr;
}

std::shared_ptr<const cMonitor> fallbackMonitor(const QWidget* reference) {
    if (!gMonitors) {
        return nullptr;
    }
    if (std::shared_ptr<const cMonitor> own = gMonitors->MonitorForWindow(reference)) {
        return own;
    }
    return gMonitors->Monitor(1);
}

// The frame's top-left corner goes to the point; a window that exists already is told its new screen
// first, so that it takes that screen's scale.
void moveTo(QWidget* window, QPoint topLeft) {
    if (QWindow* handle = window->windowHandle()) {
        QScreen* screen = QGuiApplication::screenAt(topLeft);
        if (screen && handle->screen() != screen) {
            handle->setScreen(screen);
        }
    }
    window->move(topLeft);
}

void showModeless(QWidget* window) {
    window->show();
    window->raise();
}

void centreOn(QWidget* window, const cMonitor& m) {
    const auto place = [&] {
        const QSize frame = window->frameGeometry().size();
        const int w = std::min(frame.width(), m.WorkWidth());
        const int h = std::min(frame.height(), m.WorkHeight());
        moveTo(window,
               QPoint(m.WorkLeft() + (m.WorkWidth() - w) / 2, m.WorkTop() + (m.WorkHeight() - h) / 2));
    };
    place();
    showModeless(window);
    // The frame of a window shown for the first time is known only now.
    place();
}

}  // namespace

void CenterOnTestMonitor(QWidget* window, QWidget* reference) {
    if (!window) {
        return;
    }
    std::shared_ptr<const cMonitor> m = testMonitor();
    if (!m) {
        m = fallbackMonitor(reference);
    }
    if (!m) {
        showModeless(window);
        return;
    }
    centreOn(window, *m);
}

void MoveToTestMonitor(QWidget* window, QWidget* reference) {
    if (!window) {
        return;
    }
    const std::shared_ptr<const cMonitor> m = testMonitor();
    const std::unique_ptr<cMonitor> own = gMonitors ? gMonitors->MonitorForWindow(reference) : nullptr;
    if (!m || (own && own->hMonitor() == m->hMonitor())) {
        CenterOnTestMonitor(window, reference);
        return;
    }
    int dx = kOffsetPastEdge;
    int dy = kOffsetPastEdge;
    if (own) {
        const QRect frame = reference->window()->frameGeometry();
        dx = frame.left() - own->Left();
        dy = frame.top() - own->Top();
        dx = dx < 0 ? kOffsetPastEdge : dx;
        dy = dy < 0 ? kOffsetPastEdge : dy;
    }
    // An offset taken from a larger monitor must not push the window past the test monitor's far edges.
    const QSize frame = window->frameGeometry().size();
    const int x = std::max(m->Left(), std::min(m->Left() + dx, m->Left() + m->Width() - frame.width()));
    const int y = std::max(m->Top(), std::min(m->Top() + dy, m->Top() + m->Height() - frame.height()));
    window->hide();
    moveTo(window, QPoint(x, y));
    showModeless(window);
}
