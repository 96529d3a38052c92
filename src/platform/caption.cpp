/*
 * Reads and writes the visible caption of a Qt object by trying qobject_cast on one class after
 * another, with the first match deciding which text property is used. Both functions test the same
 * classes in the same order, so a caption set here is read back from the same property.
 */
#include "platform/caption.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

bool setCaption(QObject* control, const QString& caption) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(caption);
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
        frame->setTitle(caption);
    } else if (auto* action = qobject_cast<QAction*>(control)) {
        action->setText(caption);
    } else if (auto* menu = qobject_cast<QMenu*>(control)) {
        // Must stay ahead of the QWidget branch: a QMenu is a widget too and would get a window
        // title instead.
        menu->setTitle(caption);
    } else if (auto* widget = qobject_cast<QWidget*>(control); widget && widget->isWindow()) {
        widget->setWindowTitle(caption);
    } else {
        return false;
    }
    return true;
}

QString captionOf(const QObject* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* frame = qobject_cast<const QGroupBox*>(control)) {
        return frame->title();
    }
    if (auto* action = qobject_cast<const QAction*>(control)) {
        return action->text();
    }
    if (auto* menu = qobject_cast<const QMenu*>(control)) {
        return menu->title();
    }
    // Unlike setCaption, this accepts a child widget too and returns its window title, usually
    // empty.
    if (auto* widget = qobject_cast<const QWidget*>(control)) {
        return widget->windowTitle();
    }
    return {};
}
