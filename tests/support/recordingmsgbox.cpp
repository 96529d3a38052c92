/*
 * Every box is stored before it is answered, so a scripted answer and a fallback leave the same
 * record.
 */
#include "support/recordingmsgbox.h"

RecordingMsgBox::~RecordingMsgBox() = default;

int RecordingMsgBox::show(const QString& prompt, int buttons, const QString& title) {
    shown_.push_back({prompt, buttons, title});
    if (!script_.empty()) {
        const int r = script_.front();
        script_.pop_front();
        return r;
    }
    // The mask keeps the button set and drops icon and default-button flags: 0x24 & 0x7 is 4.
    switch (buttons & 0x7) {
        case vbmsg::vbOKCancel:
            return vbmsg::vbOK;
        case vbmsg::vbAbortRetryIgnore:
            return vbmsg::vbAbort;
        case vbmsg::vbYesNoCancel:
        case vbmsg::vbYesNo:
            return vbmsg::vbYes;
        case vbmsg::vbRetryCancel:
            return vbmsg::vbRetry;
        default:
            return vbmsg::vbOK;
    }
}

ScopedRecordingMsgBox::ScopedRecordingMsgBox() {
    auto box = std::unique_ptr<RecordingMsgBox>(new RecordingMsgBox());
    // The plain pointer is taken first, because the move empties box.
    box_ = box.get();
    previous_ = setMsgBoxService(std::move(box));
}

ScopedRecordingMsgBox::~ScopedRecordingMsgBox() {
    setMsgBoxService(std::move(previous_));
}
