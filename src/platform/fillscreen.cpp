/*
 * Sizes a window to a screen's work area before maximising it there, and tells whether a window's
 * native counterpart is really shown.
 */
#include "platform/fillscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void showFillingScreen(QWidget* window, QScreen* screen) {
    if (!window) {
        return;
    }
    if (!screen) {
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    }
    if (screen) {
        // A native window that already exists is moved to the screen before it is sized.
        if (QWindow* handle = window->windowHandle(); handle && handle->screen() != screen) {
            handle->setScreen(screen);
        }
        window->setGeometry(screen->availableGeometry());
    }
    window->showMaximized();
}

bool isOnScreen(const QWidget* window) {
    if (!window || !window->isVisible()) {
        return false;
    }
    const QWindow* handle = window->windowHandle();
    return handle && handle->isVisible();
}
