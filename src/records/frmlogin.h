#pragma once

#include <QDialog>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/controlarray.h"
#include "records/cuser.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in: a user name and password that match an enabled user open the main window; Cancel ends the
// program. Shown without waiting. The password is derived on a thread of its own while the main window is
// built beside it, hidden: shown once the password is accepted, dropped when it is refused.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    frmLogin();
    ~frmLogin() override;

    // While a confirmed sign-in's password is being checked: the boxes then take no input.
    bool checking() const { return checking_; }
    // For tests: runs on the checking thread once the password's verdict is known, before it is handed to
    // the window.
    static void setCheckedHook(std::function<void()> hook);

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
    void verdictArrived(const CUser::Verdict& verdict, const std::exception_ptr& failure);
    void finishCheck();
    void endChecking();
    void dropMainWindow();

    bool closing_ = false;
    bool checking_ = false;
    // The main window is being built: a verdict that comes meanwhile waits for it.
    bool preparing_ = false;
    std::thread checker_;
    CUser candidate_;
    std::vector<CUser::Candidate> rows_;
    std::optional<CUser::Verdict> verdict_;
    std::exception_ptr failure_;
    QPointer<QWidget> mainWindow_;
};
