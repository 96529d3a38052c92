#include "platform/msgbox.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "platform/dialogowner.h"

namespace {

// A box is answered by key as well as by mouse: once shown it is the active window, in front, with the
// focus on its default button. The window system does not always give it the focus by itself: its owner
// may be hidden (a record that has just given way to its test screen) or not the active window (the
// console, while the examiner clicks on the chart on the other monitor).
class ActiveWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* box = static_cast<QMessageBox*>(watched);
            if (QPushButton* button = box->defaultButton()) {
                button->setFocus(Qt::ActiveWindowFocusReason);
            }
            // After the window system has mapped it: a request made before can be dropped.
            QMetaObject::invokeMethod(
                box,
                [box] {
                    box->raise();
                    box->activateWindow();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

class WidgetMsgBoxService : public MsgBoxService {
public:
    int show(const QString& prompt, int buttons, const QString& title) override {
        // On the heap: a window that closes while the box is open takes its child boxes with it.
        const QPointer<QMessageBox> owned = new QMessageBox(dialogOwner());
        QMessageBox& box = *owned;
        box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
        box.setText(prompt);
        switch (buttons & 0x70) {
            case vbmsg::vbCritical:
                box.setIcon(QMessageBox::Critical);
                break;
            case vbmsg::vbQuestion:
                box.setIcon(QMessageBox::Question);
                break;
            case vbmsg::vbExclamation:
                box.setIcon(QMessageBox::Warning);
                break;
            case vbmsg::vbInformation:
                box.setIcon(QMessageBox::Information);
                break;
            default:
                break;
        }
        struct Choice {
            QMessageBox::StandardButton button;
            int result;
        };
        std::vector<Choice> choices;
        switch (buttons & 0x7) {
            case vbmsg::vbOKCancel:
                choices = {{QMessageBox::Ok, vbmsg::vbOK}, {QMessageBox::Cancel, vbmsg::vbCancel}};
                break;
            case vbmsg::vbAbortRetryIgnore:
                choices = {{QMessageBox::Abort, vbmsg::vbAbort},
                           {QMessageBox::Retry, vbmsg::vbRetry},
                           {QMessageBox::Ignore, vbmsg::vbIgnore}};
                break;
            case vbmsg::vbYesNoCancel:
                choices = {{QMessageBox::Yes, vbmsg::vbYes},
                           {QMessageBox::No, vbmsg::vbNo},
                           {QMessageBox::Cancel, vbmsg::vbCancel}};
                break;
            case vbmsg::vbYesNo:
                choices = {{QMessageBox::Yes, vbmsg::vbYes}, {QMessageBox::No, vbmsg::vbNo}};
                break;
            case vbmsg::vbRetryCancel:
                choices = {{QMessageBox::Retry, vbmsg::vbRetry}, {QMessageBox::Cancel, vbmsg::vbCancel}};
                break;
            default:
                choices = {{QMessageBox::Ok, vbmsg::vbOK}};
                break;
        }
        QMessageBox::StandardButtons set;
        for (const auto& c : choices) {
            set |= c.button;
        }
        box.setStandardButtons(set);
        const size_t defaultIndex = (buttons & vbmsg::vbDefaultButton3)   ? 2
                                    : (buttons & vbmsg::vbDefaultButton2) ? 1
                                                                          : 0;
        box.setDefaultButton(choices[std::min(defaultIndex, choices.size() - 1)].button);
        box.installEventFilter(new ActiveWhenShown(&box));
        box.exec();
        // Closed with Esc or the window's close box: the answer the platform gives for that.
        const bool hasCancel = std::any_of(choices.begin(), choices.end(),
                                           [](const Choice& c) { return c.result == vbmsg::vbCancel; });
        int result = hasCancel ? vbmsg::vbCancel : choices.front().result;
        if (!owned) {
            return result;
        }
        const auto* clicked = box.clickedButton();
        for (const auto& c : choices) {
            if (clicked == box.button(c.button)) {
                result = c.result;
            }
        }
        delete owned.data();
        return result;
    }
};

std::unique_ptr<MsgBoxService>& slot() {
    static std::unique_ptr<MsgBoxService> service = std::make_unique<WidgetMsgBoxService>();
    return service;
}

}  // namespace

MsgBoxService& msgBoxService() {
    return *slot();
}

std::unique_ptr<MsgBoxService> setMsgBoxService(std::unique_ptr<MsgBoxService> service) {
    auto previous = std::move(slot());
    slot() = service ? std::move(service) : std::make_unique<WidgetMsgBoxService>();
    return previous;
}

int MsgBox(const QString& prompt, int buttons, const QString& title) {
    return msgBoxService().show(prompt, buttons, title);
}
