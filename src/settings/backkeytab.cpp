/*
 * Swaps a browser-back key press for a Tab press sent to the focused control, or to the window
 * itself when nothing in it has the focus.
 */
#include "settings/backkeytab.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

BackKeyTab::BackKeyTab(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        control->installEventFilter(this);
    }
}

bool BackKeyTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Back) {
        return QObject::eventFilter(watched, event);
    }
    QWidget* target = window_->focusWidget() ? window_->focusWidget() : window_;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack. It may pass this
    // filter again, which lets Tab through.
    QCoreApplication::sendEvent(target, &tab);
    return true;
}
