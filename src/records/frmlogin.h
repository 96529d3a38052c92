#pragma once

#include <QDialog>

#include "platform/controlarray.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in: a user name and password that match an enabled user open the main window; Cancel ends the
// program. Shown without waiting.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    frmLogin();

    QLabel* lblUsername;
    QLineEdit* txtUsername;
    QLabel* lblPassword;
    QLineEdit* txtPwd;
    // 0 cancel, 1 confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setCaptions();
    void confirm();
    void cancel();

    bool closing_ = false;
};
