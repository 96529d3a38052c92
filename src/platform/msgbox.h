#pragma once

#include <QString>
#include <memory>

class QWidget;

// Every message box of the program goes through one service, so that tests can answer them.
namespace vbmsg {

enum Buttons {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum Result { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

}  // namespace vbmsg

class MsgBoxService {
public:
    virtual ~MsgBoxService() = default;
    // Shows the prompt modally and returns the button pressed (vbmsg::Result). An empty title means the
    // program's own name.
    virtual int show(const QString& prompt, int buttons, const QString& title) = 0;
};

// The service in use; a QMessageBox one until a test installs its own.
MsgBoxService& msgBoxService();
// Installs a service and returns the previous one; nullptr restores the default.
std::unique_ptr<MsgBoxService> setMsgBoxService(std::unique_ptr<MsgBoxService> service);

int MsgBox(const QString& prompt, int buttons = vbmsg::vbOKOnly, const QString& title = QString());
