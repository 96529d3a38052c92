#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "records/frmlogin.h"

// The top-level window of that name the user sees, if any.
inline QWidget* visibleWindow(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name) && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// From the splash to the main window, as the test folders' user signs in with real keys. The password is
// checked on a thread of its own: the answer comes through the event loop.
inline bool signInFromTheSplash() {
    QWidget* splash = visibleWindow("frmSplash");
    if (!splash) {
        return false;
    }
    splash->findChild<QPushButton*>("cmdAzione(1)")->click();
    QWidget* login = visibleWindow("frmLogin");
    if (!login) {
        return false;
    }
    QTest::keyClicks(login->findChild<QLineEdit*>("txtUsername"), "anna");
    auto* password = login->findChild<QLineEdit*>("txtPwd");
    QTest::keyClicks(password, "Segreta");
    QTest::keyClick(password, Qt::Key_Return);
    const QPointer<frmLogin> checked(qobject_cast<frmLogin*>(login));
    return QTest::qWaitFor([&] { return !checked || !checked->checking(); }, 60000) &&
           visibleWindow("frmMDI") != nullptr;
}
