/*
 * Fills the monitor collection from the platform and puts a monitor back to its calibration
 * resolution. RestoreTestResolution() compares sizes regardless of orientation, changes the mode
 * if they differ and reports a failure unless the same one was the last told. That memory lasts as
 * long as the process and is shared by all callers. Failure messages get the result code appended
 * by withResultCode().
 */
#include "settings/mmonitors.h"

#include <QSize>
#include <QString>
#include <algorithm>
#include <memory>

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
constexpr int32_t kLabelCode = 2280;

void report(const QString& text) {
    MsgBox(text, vbmsg::vbOKOnly | vbmsg::vbExclamation, GetLabel(kLabelTitle));
}

// The restore failure told last. Each test run asks for the restore again; a monitor that cannot take the
// calibration resolution refuses every time, and the examiner has been told.
struct ToldFailure {
    // Weak, so remembering a failure does not keep a monitor alive. Once the monitor is gone,
    // lock() gives null, which matches no existing monitor.
    std::weak_ptr<cMonitor> monitor;
    QSize calibration;
    QSize shown;
    int32_t result = DisplayChange::Successful;

    bool is(const std::shared_ptr<cMonitor>& m, QSize c, QSize s, int32_t r) const {
        return monitor.lock() == m && calibration == c && shown == s && result == r;
    }
};

ToldFailure& toldFailure() {
    static ToldFailure told;
    return told;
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
    // Sorting the sides makes the comparison blind to orientation: with 1920 x 1080 calibrated, a
    // monitor standing at 1080 x 1920 gives larger 1920 and smaller 1080 and is left alone.
    const int32_t larger = std::max(m->Width(), m->Height());
    const int32_t smaller = std::min(m->Width(), m->Height());
    ToldFailure& told = toldFailure();
    if (larger == w && smaller == h) {
        // Forgetting the failure here lets a later one be told again, even if it is identical.
        told = {};
        return DisplayChange::Successful;
    }
    const QSize shown(m->Width(), m->Height());
    const bool portrait = m->Height() > m->Width();
    // The calibration holds the larger side first, so a portrait monitor gets the two swapped.
    const int32_t result = portrait ? m->ChangeRes(float(h), float(w)) : m->ChangeRes(float(w), float(h));
    if (result == DisplayChange::Successful) {
        told = {};
    } else if (!told.is(m, QSize(w, h), shown, result)) {
        told = {m, QSize(w, h), shown, result};
        report(withResultCode(
            QStringLiteral("%1 %2 x %3.").arg(GetLabel(kLabelResolutionNotRestored)).arg(w).arg(h), result));
    }
    return result;
}

void ReportRotateFailure(int32_t result) {
    if (result != DisplayChange::Successful) {
        report(withResultCode(GetLabel(kLabelNotTurned) + QLatin1Char('.'), result));
    }
}

QString withResultCode(const QString& text, int32_t result) {
    return QStringLiteral("%1\n(%2 %3)").arg(text, GetLabel(kLabelCode)).arg(result);
}
