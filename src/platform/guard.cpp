#include "platform/guard.h"

namespace guard {

void report(const QString& description) {
    // Showing the message must not throw either: a failing service leaves nothing else to tell.
    try {
        MsgBox(description, vbmsg::vbOKOnly);
    } catch (...) {
    }
}

}  // namespace guard
