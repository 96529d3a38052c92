#pragma once

#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <vector>

#include "roads/xwindows.h"

// A field clicked and the text typed into it as the user does: on an X display with the mouse and the
// keyboard through the X server (lower-case letters, digits), elsewhere as events to the field.
inline bool typeInto(QWidget* field, const char* text) {
    if (xwindows::connection()) {
        if (!xwindows::click(field->mapToGlobal(field->rect().center())) ||
            !QTest::qWaitFor([field] { return field->hasFocus(); }, 5000)) {
            return false;
        }
        std::vector<xcb_keysym_t> keys;
        for (const char* c = text; *c; ++c) {
            keys.push_back(xcb_keysym_t(static_cast<unsigned char>(*c)));
        }
        const size_t before = size_t(field->property("text").toString().size());
        return xwindows::typeKeys(keys) &&
               QTest::qWaitFor(
                   [&] {
                       return size_t(field->property("text").toString().size()) >= before + std::strlen(text);
                   },
                   5000);
    }
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QString::fromLatin1(text));
    return true;
}

inline void press(QPushButton* button) {
    if (!xwindows::connection() || !xwindows::click(button->mapToGlobal(button->rect().center()))) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}
