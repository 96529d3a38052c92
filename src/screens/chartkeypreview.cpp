#include "screens/chartkeypreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QWidget>

#include "platform/guard.h"
#include "screens/chartkeys.h"

ChartKeyPreview::ChartKeyPreview(QWidget* window, Handlers handlers)
    : QObject(window), window_(window), handlers_(std::move(handlers)) {}

void ChartKeyPreview::setInstalled(bool on) {
    qApp->removeEventFilter(this);
    if (on && handlers_.loaded()) {
        qApp->installEventFilter(this);
    }
}

bool ChartKeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        return preview(watched, static_cast<QKeyEvent*>(event));
    }
    return false;
}

bool ChartKeyPreview::preview(QObject* receiver, QKeyEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != window_ || !handlers_.loaded()) {
        return false;
    }
    const int32_t keyCode = chartkeys::keyCodeOf(event);
    const int32_t charCode = chartkeys::charCodeOf(event);
    if (keyCode == chartkeys::kNoKey && charCode == chartkeys::kNoChar) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut may take a key that the window handles, also on its way on to the control.
        event->accept();
        return true;
    }
    if (forwarding_) {
        return false;
    }
    // Accepted, so that the application does not hand the key on to the parents of its receiver, and
    // through them to this preview again: its way on to the control is the forwarding below.
    const auto handled = qScopeGuard([event] { event->accept(); });
    guard::run([&] { handlers_.keyDown(keyCode); });
    if (handlers_.loaded() && charCode != chartkeys::kNoChar) {
        guard::run([&] { handlers_.keyPress(charCode); });
    }
    if (!handlers_.loaded()) {
        return true;
    }
    bool taken = false;
    if (charCode == chartkeys::kEnter) {
        guard::run([&] { taken = handlers_.enterOnFocusedControl(); });
    }
    if (!taken && handlers_.loaded()) {
        const QScopedValueRollback<bool> passing(forwarding_, true);
        QCoreApplication::sendEvent(receiver, event);
    }
    return true;
}
