#pragma once

#include <QString>

class QObject;

// Sets what a person reads on a control: a label's or button's text, a frame's title, a menu item's
// text, a window's title. False when the object has no caption.
bool setCaption(QObject* control, const QString& caption);
// The caption that setCaption sets.
QString captionOf(const QObject* control);
