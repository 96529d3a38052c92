#include "platform/dialogowner.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

QPointer<QWidget>& taken() {
    static QPointer<QWidget> owner;
    return owner;
}

QWidget* takenAndShown() {
    QWidget* owner = taken();
    return owner && owner->isVisible() ? owner->window() : nullptr;
}

}  // namespace

QWidget* dialogOwner() {
    if (QWidget* owner = takenAndShown()) {
        return owner;
    }
    return workingWindow();
}

QWidget* workingWindow() {
    // A window that has closed but not yet gone can stay the active one for a moment.
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible()) {
        return active;
    }
    // When a question closes, the window system activates the window beneath it only later: a question
    // that follows at once would otherwise belong to no window, and the window manager would raise
    // whatever window the program gives it instead.
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal->window() : nullptr;
}

void takeDialogs(QWidget* owner) {
    taken() = owner;
}

void releaseDialogs(QWidget* owner) {
    if (taken() == owner) {
        taken() = nullptr;
    }
}

void standOverDialogOwner(QWidget* dialog) {
    QWidget* owner = takenAndShown();
    if (!dialog || !owner || owner == dialog || dialog->parentWidget()) {
        return;
    }
    // The window system places a dialog by the window it belongs to, and Qt centres it over that window.
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle()) {
        handle->setTransientParent(owner->windowHandle());
    }
    const QRect over = owner->frameGeometry();
    const QSize size = dialog->frameGeometry().size().expandedTo(dialog->sizeHint());
    QPoint topLeft = over.center() - QPoint(size.width() / 2, size.height() / 2);
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        topLeft.setX(
            std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        topLeft.setY(
            std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    dialog->move(topLeft);
}
