/*
 * Opens the help file from the program folder and reports either failure in one message that ends
 * with the file's path.
 */
#include "lowvision/brisvuehelp.h"

#include <QDir>
#include <QFileInfo>

#include "core/capp.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/msgbox.h"
#include "platform/shellservice.h"

namespace {

constexpr int32_t kLabelHelpMissing = 1700;
constexpr int32_t kLabelHelpNotOpened = 1701;

}  // namespace

void ShowBrisvueHelp() {
    const QString file = QDir(gApp->Path()).filePath(QStringLiteral("BRISVUEWIZARD.HLP"));
    int32_t failure = 0;
    // The viewer is asked only when the file exists, so each failure keeps its own label; 0 means
    // no message.
    if (!QFileInfo(file).isFile()) {
        failure = kLabelHelpMissing;
    } else if (!shellService().open(file)) {
        failure = kLabelHelpNotOpened;
    }
    if (failure) {
        MsgBox(GetLabel(failure) + QStringLiteral(": ") + QDir::toNativeSeparators(file),
               vbmsg::vbOKOnly | vbmsg::vbExclamation);
    }
}
