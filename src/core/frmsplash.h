#pragma once

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "platform/controlarray.h"

class QComboBox;
class QFrame;
class QLabel;

// The first window of every run: the start picture and the version; applies the saved language and after
// one second gives way to the sign-in.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    frmSplash();

    QLabel* lblVer;
    QFrame* Picture1;
    QLabel* lblLanguages;
    QComboBox* cboLanguages;
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};
    QTimer* Timer1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void languageChanged();
    void action(int index);
    void tick();
    void toSignIn();
};
