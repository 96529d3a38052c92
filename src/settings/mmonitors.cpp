#include "settings/mmonitors.h"

#include <QString>
#include <algorithm>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/displaymodecontrol.h"
#include "platform/msgbox.h"
#include "platform/screenprovider.h"
#include "settings/cmonitors.h"

namespace {

constexpr int32_t kLabelTitle = 12;
constexpr int32_t kLabelResolutionNotRestored = 1210;
constexpr int32_t kLabelNotTurned = 1211;

void report(const QString& text) {
    MsgBox(text, vbmsg::vbOKOnly | vbmsg::vbExclamation, GetLabel(kLabelTitle));
}

}  // namespace

void EnumerateMonitors(cMonitors& collection) {
    for (const MonitorInfo& m : screenProvider().monitors()) {
        collection.AddMonitor(m.handle);
    }
}

int32_t RestoreTestResolution(int32_t index) {
    if (!gAppOptions || !gMonitors) {
        return DisplayChange::Successful;
    }
    const int32_t w = gAppOptions->Calibration().ResWidth();
    const int32_t h = gAppOptions->Calibration().ResHeight();
    // -1 is "none recorded"; 0 is what a record holds before any calibration.
    if (w <= 0 || h <= 0) {
        return DisplayChange::Successful;
    }
    const auto m = gMonitors->Monitor(index);
    if (!m) {
        return DisplayChange::Successful;
    }
    const int32_t larger = std::max(m->Width(), m->Height());
    const int32_t smaller = std::min(m->Width(), m->Height());
    if (larger == w && smaller == h) {
        return DisplayChange::Successful;
    }
    const bool portrait = m->Height() > m->Width();
    const int32_t result = portrait ? m->ChangeRes(float(h), float(w)) : m->ChangeRes(float(w), float(h));
    if (result != DisplayChange::Successful) {
        report(QStringLiteral("%1 %2 x %3 (%4).")
                   .arg(GetLabel(kLabelResolutionNotRestored))
                   .arg(w)
                   .arg(h)
                   .arg(result));
    }
    return result;
}

void ReportRotateFailure(int32_t result) {
    if (result != DisplayChange::Successful) {
        report(QStringLiteral("%1 (%2).").arg(GetLabel(kLabelNotTurned)).arg(result));
    }
}
