#pragma once

#include <QDialog>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/controlarray.h"
#include "records/cuser.h"

class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The sign-in: a user name and password that match an enabled user open the main window; Cancel ends the
// program. Shown without waiting. The password is derived on a thread of its own while the main window is
// built beside it, hidden: shown once the password is accepted, dropped when it is refused.
//
// Staff type the patient's surname right after the password's Enter. The keys typed from that Enter on are
// held by this window, which stays on the screen under the main window until the main window holds the
// focus, and are then handed to the main window's focus widget (the keyword box) in the order they came:
// while the password is checked, the sign-in would drop them, and once it is gone and before the window
// manager has focused the main window, no window of the program would get them.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    frmLogin();
    ~frmLogin() override;

    // While a confirmed sign-in's password is being checked, and once it is accepted until the keys typed
    // meanwhile are handed to the main window: the boxes then take no input.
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCaptions();
    void confirm();
    void cancel();
    void verdictArrived(const CUser::Verdict& verdict, const std::exception_ptr& failure);
    void finishCheck();
    void endChecking();
    void dropMainWindow();
    // Keys typed into this window are held from now on, and dropped.
    void holdKeys();
    void dropHeldKeys();
    // Once the main window has the focus (or after a while without it), the held keys go to its focus
    // widget and this window is unloaded.
    void handOverOnceFocused();
    void handOver();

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
    // Keys are being held; the sign-in was accepted and they wait for the main window's focus.
    bool holding_ = false;
    bool handingOver_ = false;
    std::vector<std::unique_ptr<QEvent>> heldKeys_;
    QTimer* handOverLimit_;
    QMetaObject::Connection focusWatch_;
};
