#include "platform/dialogwindow.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QScreen* screenOf(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget()) {
        return parent->window()->screen();
    }
    if (const QWidget* active = QApplication::activeWindow(); active && active != window) {
        return active->screen();
    }
    return window->screen();
}

}  // namespace

void closeButtonOnly(QWidget* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = screenOf(window);
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    window->move(area.left() + std::max(0, (area.width() - frame.width()) / 2),
                 area.top() + std::max(0, (area.height() - frame.height()) / 2));
    // Not a place a caller chose: the next showing is centred again.
    window->setAttribute(Qt::WA_Moved, false);
}
