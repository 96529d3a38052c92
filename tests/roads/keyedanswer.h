#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <vector>

#include "roads/xwindows.h"
#include "support/screenanswers.h"

// What a message box answered from the keyboard found when it came.
struct KeyedBox {
    QString text;
    bool active = false;
    bool focusOnDefault = false;
    bool answered = false;
};

// The box answered as an examiner without a mouse does: Enter, typed where the keyboard goes (on a real
// display, a key of the server's keyboard), once the box is the active window. A box the key does not close
// is closed by its default button afterwards, so that the road goes on.
inline ScreenAnswers::Answer answerWithEnter(std::vector<KeyedBox>& seen) {
    return [&seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            ADD_FAILURE() << "a message box was to be answered, but " << w->objectName().toStdString()
                          << " came";
            if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->reject();
            }
            return;
        }
        KeyedBox k;
        k.text = box->text();
        k.active = QTest::qWaitFor([box] { return box->isActiveWindow(); }, 5000);
        k.focusOnDefault = box->defaultButton() && QApplication::focusWidget() == box->defaultButton();
        const QPointer<QMessageBox> open = box;
        if (xwindows::connection()) {
            xwindows::typeKeys({XK_Return});
        } else if (QWindow* keyboard = QGuiApplication::focusWindow()) {
            QTest::keyClick(keyboard, Qt::Key_Return);
        }
        k.answered = QTest::qWaitFor([open] { return open.isNull() || !open->isVisible(); }, 5000);
        if (open && open->isVisible()) {
            QTest::mouseClick(open->defaultButton(), Qt::LeftButton);
        }
        seen.push_back(k);
    };
}

inline void expectKeyed(const KeyedBox& k) {
    EXPECT_TRUE(k.active) << "the box was not the active window: " << k.text.toStdString();
    EXPECT_TRUE(k.focusOnDefault) << "the focus was not on the default button: " << k.text.toStdString();
    EXPECT_TRUE(k.answered) << "Enter did not answer the box: " << k.text.toStdString();
}
