// The end of a test on the chart window: the clicked row's result confirmed by the examiner, stored for the
// sibling program when it started this one, written into the caller's field, and the return to the caller.
#include <QDialog>
#include <cmath>
#include <optional>

#include "chart/cposter.h"
#include "core/ctolvan.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/resulttarget.h"
#include "core/resulttargets.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "screens/callerreturn.h"
#include "screens/callertests.h"
#include "screens/frmposter.h"
#include "settings/frmseltestnumletters.h"
#include "settings/frmseltestpredominanteye.h"

namespace {

constexpr int32_t kLabelTitle = 12;
constexpr int32_t kLabelAcuity = 35;
constexpr int32_t kLabelConfirm = 36;
constexpr int32_t kLabelContrast = 100;
constexpr int32_t kLabelPredominantEye = 103;

// Each ETDRS letter read on the row lowers its LogMAR value by this much.
constexpr double kLogMarPerLetter = 0.02;

bool confirmed(const QString& prompt) {
    return MsgBox(prompt, vbmsg::vbYesNo | vbmsg::vbInformation, GetLabel(kLabelTitle)) == vbmsg::vbYes;
}

// The number as the confirmation showed it, without grouping. The ETDRS value, computed to full precision,
// keeps the two decimals shown; the other charts' values have no more than two already and keep their
// plain form ("0.5").
QString confirmedText(double value, bool twoDecimals) {
    const QString shown = vb::Format0_00(value);
    return twoDecimals ? shown : vb::CStr(vb::CDbl(shown));
}

// A dialog of its own for each question, released when it has been read; nullopt when it was cancelled.
template <typename Dialog, typename Read>
std::optional<int32_t> ask(Read read) {
    auto* dialog = FormRegistry::form<Dialog>();
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const int32_t value = (dialog->*read)();
    FormRegistry::unload(dialog);
    if (!accepted) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

frmPoster::Obtained frmPoster::obtainResult(int32_t row, int32_t col, RowResult& result) const {
    const CPoster& chart = *mobjPoster;
    switch (testType_) {
        case 1:
        case 3:
            result = {RowResult::Kind::Acuity, chart.getProgressionItemVisus(row)};
            return Obtained::Result;
        case 2: {
            const double logMar = chart.getProgressionItemVisusLogMarForETDRS(row);
            const std::optional<int32_t> read =
                ask<frmSelTestNumLetters>(&frmSelTestNumLetters::SelTestNumLetters);
            if (!read) {
                return Obtained::TakenBack;
            }
            result = {RowResult::Kind::Acuity, std::pow(10.0, -(logMar - kLogMarPerLetter * *read))};
            return Obtained::Result;
        }
        case 5:
        case 6:
            result = {RowResult::Kind::Contrast, chart.getProgressionItemContrastPercent(row, col)};
            return Obtained::Result;
        case 7: {
            const std::optional<int32_t> eye =
                ask<frmSelTestPredominantEye>(&frmSelTestPredominantEye::SelTestEyeType);
            if (!eye) {
                return Obtained::TakenBack;
            }
            result = {RowResult::Kind::Eye, double(*eye)};
            return Obtained::Result;
        }
        default:
            return Obtained::NoResult;
    }
}

bool frmPoster::fieldTakesCurrentResult() const {
    if (callerReturn(formCaller_).field.isEmpty()) {
        return true;
    }
    // The console hands its number on to its own caller's field, so its box takes that field's kind.
    const QString kind = callertests::fieldKind(fieldCaller());
    switch (testType_) {
        case 1:
        case 2:
        case 3:
            return kind.isEmpty() || kind == QLatin1String("V");
        case 5:
        case 6:
            return kind.isEmpty() || kind == QLatin1String("SC");
        case 7:
            // An eye code is no measurement: no acuity or contrast field takes it.
            return false;
        default:
            return true;
    }
}

void frmPoster::mobjPoster_LetterClick(int32_t vnRow, int32_t vnCol) {
    if (offerToSibling(vnRow, vnCol)) {
        SaveTestResult(vnRow, vnCol);
    }
}

void frmPoster::SaveTestForTolvan(int32_t row, int32_t col) {
    offerToSibling(row, col);
}

bool frmPoster::offerToSibling(int32_t row, int32_t col) {
    if (!gSiblingLink || !gSiblingLink->isEnabled()) {
        return true;
    }
    RowResult result{};
    switch (obtainResult(row, col, result)) {
        case Obtained::NoResult:
            return true;
        case Obtained::TakenBack:
            return false;
        case Obtained::Result:
            break;
    }
    QString prompt;
    double value = 0;
    double value2 = 0;
    int32_t eye = 0;
    switch (result.kind) {
        case RowResult::Kind::Acuity:
            prompt = GetLabel(kLabelAcuity) + vb::FormatGrouped0_00(result.value) + GetLabel(kLabelConfirm);
            value = result.value;
            break;
        case RowResult::Kind::Contrast:
            prompt = GetLabel(kLabelContrast) + QLatin1Char(' ') + vb::FormatGrouped0_00(result.value) +
                     GetLabel(kLabelConfirm);
            value2 = result.value;
            break;
        case RowResult::Kind::Eye:
            prompt = GetLabel(kLabelPredominantEye);
            eye = int32_t(result.value);
            break;
    }
    if (!confirmed(prompt)) {
        return true;
    }
    gSiblingLink->SaveDataTest(testType_, value, value2, eye);
    // One result a run: from now on the link counts as not enabled.
    gSiblingLink.reset();
    unloadWindow();
    return true;
}

void frmPoster::SaveTestResult(int32_t row, int32_t col) {
    RowResult result{};
    // A result the field does not take is not offered, as on a chart without a result.
    const Obtained obtained = fieldTakesCurrentResult() ? obtainResult(row, col, result) : Obtained::NoResult;
    // A cancelled dialog leaves the chart as it was; once the sibling's result has closed the window, the
    // examiner still gets the caller back, with nothing written.
    if (obtained == Obtained::TakenBack && loaded_) {
        return;
    }
    bool write = false;
    QString text;
    if (obtained == Obtained::Result) {
        QString prompt;
        switch (result.kind) {
            case RowResult::Kind::Acuity:
                prompt = GetLabel(kLabelAcuity) + QLatin1Char(' ') + vb::FormatGrouped0_00(result.value) +
                         QLatin1Char(' ') + GetLabel(kLabelConfirm);
                text = confirmedText(result.value, testType_ == 2);
                break;
            case RowResult::Kind::Contrast:
                prompt = GetLabel(kLabelContrast) + QLatin1Char(' ') + vb::FormatGrouped0_00(result.value) +
                         QLatin1Char(' ') + GetLabel(kLabelConfirm);
                text = confirmedText(result.value, false);
                break;
            case RowResult::Kind::Eye:
                prompt = GetLabel(kLabelPredominantEye);
                text = vb::CStr(int64_t(result.value));
                break;
        }
        write = confirmed(prompt);
    }
    const CallerReturn destination = callerReturn(formCaller_);
    if (destination.afterResult == CallerReturn::AfterResult::StayOpen) {
        return;
    }
    ResultTarget* caller = destination.window.isEmpty() ? nullptr : ResultTargets::find(destination.window);
    if (write && caller && !destination.field.isEmpty()) {
        caller->setFieldText(destination.field, -1, text);
        // Taken anew: the write runs the caller's own handling, which may have closed it.
        caller = ResultTargets::find(destination.window);
    }
    if (caller) {
        if (destination.afterResult == CallerReturn::AfterResult::StopConsole) {
            caller->followUp(ResultTarget::FollowUp::StopTest);
        } else {
            caller->showAgain();
        }
    }
    unloadWindow();
}

void frmPoster::leaveToCaller() {
    unloadWindow();
    const CallerReturn destination = callerReturn(formCaller_);
    if (destination.shownOnExit) {
        if (ResultTarget* caller = ResultTargets::find(destination.window)) {
            caller->showAgain();
        }
    }
}
