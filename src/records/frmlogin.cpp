#include "records/frmlogin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/version.h"
#include "platform/dialogwindow.h"
#include "platform/formregistry.h"
#include "platform/guard.h"
#include "platform/msgbox.h"
#include "records/cuser.h"

namespace {

// Both boxes take as many characters as the user editor does, so every user it creates can sign in.
constexpr int kMaxLength = 50;
// A password of this many characters shows whole.
constexpr int kShownCharacters = 20;
// Beside the title, the frame's icon and close button.
constexpr int kTitleRoomInLines = 6;

// The width of a box that shows that many characters of its text, frame and margins included.
int widthFor(const QLineEdit* box, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QFontMetrics metrics(box->font());
    const QSize content(metrics.horizontalAdvance(text) + 2 * metrics.horizontalAdvance(QLatin1Char(' ')),
                        metrics.height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, box).width();
}

void information(const QString& prompt) {
    MsgBox(prompt, vbmsg::vbOKOnly | vbmsg::vbInformation, GetLabel(170));
}

std::function<void()>& checkedHook() {
    static std::function<void()> hook;
    return hook;
}

const QString kMainWindow = QStringLiteral("frmMDI");

// Long enough for the window manager of a loaded desktop to focus the main window; past it the keys held
// go to the main window all the same.
constexpr int kHandOverLimitMs = 5000;

bool isTyping(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod;
}

}  // namespace

frmLogin::frmLogin() {
    setObjectName(QStringLiteral("frmLogin"));
    setModal(false);
    setWindowTitle(programCaption());
    closeButtonOnly(this);

    lblUsername = new QLabel(this);
    lblUsername->setObjectName(QStringLiteral("lblUsername"));
    txtUsername = new QLineEdit(this);
    txtUsername->setObjectName(QStringLiteral("txtUsername"));
    txtUsername->setMaxLength(kMaxLength);
    lblUsername->setBuddy(txtUsername);

    lblPassword = new QLabel(this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    txtPwd = new QLineEdit(this);
    txtPwd->setObjectName(QStringLiteral("txtPwd"));
    txtPwd->setMaxLength(kMaxLength);
    txtPwd->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(txtPwd);
    const QChar mask(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, txtPwd));
    const int boxWidth = widthFor(txtPwd, QString(kShownCharacters, mask));
    txtPwd->setMinimumWidth(boxWidth);
    txtUsername->setMinimumWidth(boxWidth);

    auto* fields = new QGridLayout;
    fields->addWidget(lblUsername, 0, 0);
    fields->addWidget(txtUsername, 0, 1);
    fields->addWidget(lblPassword, 1, 0);
    fields->addWidget(txtPwd, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int i = 0; i <= 1; ++i) {
        auto* button = cmdAzione.add(i, new QPushButton(this));
        // Enter belongs to the boxes: in the user name it moves on, it must never press a button.
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Room for the title in the frame; a floor under what the boxes need, not a cap on it.
    layout->addItem(new QSpacerItem(
        fontMetrics().horizontalAdvance(windowTitle()) + kTitleRoomInLines * fontMetrics().height(), 0,
        QSizePolicy::Minimum, QSizePolicy::Fixed));
    setTabOrder(txtUsername, txtPwd);
    setTabOrder(txtPwd, cmdAzione[1]);
    setTabOrder(cmdAzione[1], cmdAzione[0]);

    handOverLimit_ = new QTimer(this);
    handOverLimit_->setSingleShot(true);
    handOverLimit_->setInterval(kHandOverLimitMs);
    connect(handOverLimit_, &QTimer::timeout, this, guarded([this] { handOver(); }));

    connect(txtUsername, &QLineEdit::returnPressed, this, guarded([this] { txtPwd->setFocus(); }));
    connect(txtPwd, &QLineEdit::returnPressed, this, guarded([this] { confirm(); }));
    connect(cmdAzione.notifier(), &ControlArraySignals::clicked, this, guarded([this](int index) {
                if (index == 0) {
                    cancel();
                } else {
                    confirm();
                }
            }));
}

frmLogin::~frmLogin() {
    if (holding_) {
        qApp->removeEventFilter(this);
    }
    // The thread holds this window until it has handed over its verdict; a key takes at most a few tenths
    // of a second to derive.
    if (checker_.joinable()) {
        checker_.join();
    }
}

void frmLogin::setCheckedHook(std::function<void()> hook) {
    checkedHook() = std::move(hook);
}

void frmLogin::showEvent(QShowEvent* event) {
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // The captions decide the size, which must be known before the dialog is centred.
    guard::run([this] {
        setCaptions();
        adjustSize();
    });
    QDialog::showEvent(event);
    txtUsername->setFocus();
}

void frmLogin::closeEvent(QCloseEvent* event) {
    // Closing by the frame is the same as Cancel, until the sign-in has been accepted: then it only ends the
    // wait for the main window's focus.
    if (handingOver_) {
        guard::run([this] { handOver(); });
    } else if (!closing_) {
        guard::run([this] { cancel(); });
    }
    event->accept();
}

void frmLogin::keyPressEvent(QKeyEvent* event) {
    // The dialog's own keys (Enter presses a default button, Escape cancels, which here ends the program)
    // have no place in the sign-in.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    guard::run([this, event] { QDialog::keyPressEvent(event); });
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (holding_ && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride) {
            // Held like any other key, never a shortcut of this window.
            event->accept();
            return true;
        }
        if (isTyping(type)) {
            heldKeys_.emplace_back(event->clone());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmLogin::holdKeys() {
    heldKeys_.clear();
    if (!holding_) {
        holding_ = true;
        // On the application, so that a key is held before any of this window's controls sees it.
        qApp->installEventFilter(this);
    }
}

void frmLogin::dropHeldKeys() {
    handingOver_ = false;
    handOverLimit_->stop();
    disconnect(focusWatch_);
    if (holding_) {
        holding_ = false;
        qApp->removeEventFilter(this);
    }
    heldKeys_.clear();
}

void frmLogin::handOverOnceFocused() {
    const QPointer<QWidget> main = mainWindow_;
    const auto focused = [main] {
        const QWidget* focus = QApplication::focusWidget();
        return main && focus && focus->window() == main.data();
    };
    if (!main || focused()) {
        handOver();
        return;
    }
    // The window manager's focus comes through the event loop. The keys that come after it go straight
    // to the main window, and are handled after the ones handed over here, at the focus change itself.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this, focused] {
        if (focused()) {
            guard::run([this] { handOver(); });
        }
    });
    handOverLimit_->start();
}

void frmLogin::handOver() {
    if (!handingOver_) {
        return;
    }
    std::vector<std::unique_ptr<QEvent>> keys = std::move(heldKeys_);
    dropHeldKeys();
    endChecking();
    const QPointer<QWidget> main = mainWindow_;
    FormRegistry::unload(this);
    for (const std::unique_ptr<QEvent>& key : keys) {
        if (!main) {
            break;
        }
        // Each key goes where the focus is by then, as the keyboard would have sent it: a Tab moves it on.
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != main) {
            target = main->focusWidget() ? main->focusWidget() : main.data();
        }
        QCoreApplication::sendEvent(target, key.get());
    }
}

void frmLogin::setCaptions() {
    lblUsername->setText(GetLabel(167));
    lblPassword->setText(GetLabel(168));
    cmdAzione[0]->setText(GetLabel(46));
    cmdAzione[1]->setText(GetLabel(47));
}

void frmLogin::confirm() {
    if (checking_) {
        return;
    }
    if (txtUsername->text().isEmpty()) {
        information(GetLabel(167) + QLatin1Char(' ') + GetLabel(169));
        txtUsername->setFocus();
        return;
    }
    if (txtPwd->text().isEmpty()) {
        information(GetLabel(168) + QLatin1Char(' ') + GetLabel(169));
        txtPwd->setFocus();
        return;
    }
    // What is typed from here on is meant for the main window, unless the sign-in is refused.
    holdKeys();
    // The current user changes only when a sign-in is accepted; a refused attempt leaves it as it was.
    candidate_ = CUser();
    candidate_.setUserName(txtUsername->text());
    candidate_.setPwd(txtPwd->text());
    rows_ = candidate_.candidates();
    verdict_.reset();
    failure_ = nullptr;
    if (checker_.joinable()) {
        checker_.join();
    }
    checking_ = true;
    txtUsername->setReadOnly(true);
    txtPwd->setReadOnly(true);
    checker_ = std::thread([this, typed = candidate_.Pwd(), rows = rows_] {
        CUser::Verdict verdict;
        std::exception_ptr failure;
        try {
            verdict = CUser::check(typed, rows);
        } catch (...) {
            failure = std::current_exception();
        }
        if (checkedHook()) {
            checkedHook()();
        }
        QMetaObject::invokeMethod(
            this, [this, verdict, failure] { verdictArrived(verdict, failure); }, Qt::QueuedConnection);
    });
    // Built, not shown: nothing of the practice reaches the screen before the password is accepted. A
    // failure here is met again when the window is asked for once the sign-in is accepted.
    preparing_ = true;
    guard::ignoringErrors([this] {
        mainWindow_ = FormRegistry::byName(kMainWindow);
        if (QWidget* main = mainWindow_.data()) {
            // Its style and sizes settled and its window made, still unmapped, so that showing it only draws.
            main->ensurePolished();
            main->winId();
        }
    });
    preparing_ = false;
    if (verdict_ || failure_) {
        finishCheck();
    }
}

void frmLogin::verdictArrived(const CUser::Verdict& verdict, const std::exception_ptr& failure) {
    verdict_ = verdict;
    failure_ = failure;
    if (!preparing_) {
        guard::run([this] { finishCheck(); });
    }
}

void frmLogin::endChecking() {
    checking_ = false;
    txtUsername->setReadOnly(false);
    txtPwd->setReadOnly(false);
}

void frmLogin::finishCheck() {
    if (!checking_ || handingOver_) {
        return;
    }
    if (closing_) {
        endChecking();
        return;
    }
    // Refused, the keys typed meanwhile go with the attempt.
    const auto refuse = [this] {
        dropHeldKeys();
        endChecking();
        dropMainWindow();
    };
    if (failure_) {
        refuse();
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    if (!candidate_.accept(rows_, *verdict_)) {
        refuse();
        information(GetLabel(167) + QStringLiteral(" & ") + GetLabel(168) + QLatin1Char(' ') + GetLabel(169));
        return;
    }
    if (candidate_.Enabled() <= 0) {
        refuse();
        information(GetLabel(171) + QLatin1Char(' ') + GetLabel(169));
        return;
    }
    if (!gUser) {
        gUser.reset(new CUser());
    }
    *gUser = std::move(candidate_);
    // This window stays, holding the keys, until the main window has the focus: gone before, the keys
    // typed until the window manager focuses the main window would reach no window.
    handingOver_ = true;
    mainWindow_ = FormRegistry::byName(kMainWindow);
    if (QWidget* main = mainWindow_.data()) {
        main->show();
        // The keys typed next go to it, with or without a window manager to hand it the focus.
        main->activateWindow();
    }
    handOverOnceFocused();
}

void frmLogin::dropMainWindow() {
    // Gone at once, with its lists and their statements, before anything else happens.
    if (QWidget* main = mainWindow_.data()) {
        FormRegistry::unload(main);
        delete main;
    }
}

void frmLogin::cancel() {
    dropHeldKeys();
    dropMainWindow();
    gUser.reset();
    gApp.reset();
    db::release(gConn);
    db::release(gConnCfg);
    // Closed, not only hidden: with no window left, closing the last one ends the program.
    closing_ = true;
    close();
    FormRegistry::unload(this);
}
