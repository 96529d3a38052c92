#include "chart/cpostercomposed.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/labels.h"
#include "platform/msgbox.h"

namespace {

// The blind spot's mean angle in a sound eye; the estimate falls as the mean angle moves away from it.
constexpr double kReferenceAngle = 15;
constexpr int32_t kLabelNotCalibrated = 1460;
constexpr int32_t kLabelConfirmMeasurement = 2260;

}  // namespace

CPosterComposed::CPosterComposed(QObject* parent) : QObject(parent) {
    connect(&chart_, &CPoster::LetterClick, this, &CPosterComposed::LetterClick, Qt::DirectConnection);
}

void CPosterComposed::ClearTestResult() {
    mdVisusRightEye_ = 0;
    mdVisusLeftEye_ = 0;
    setBlindTestResultBestVisus(0);
}

void CPosterComposed::setPosterSize(PosterSurface& surface) {
    chart_.setPosterSize(surface);
}

void CPosterComposed::PrepareTest() {
    chart_.prepare(BlindTestResultBestVisus());
}

void CPosterComposed::ShowTest(int32_t vnScrollIndex) {
    chart_.ShowTest(vnScrollIndex, -1, -1);
}

void CPosterComposed::BlindTestMoveCursor() {
    chart_.BlindTestMoveCursor();
}

void CPosterComposed::BlindTestStopCursor(int32_t vnScrollIndex, double vdXTwips) {
    stopCursor(vnScrollIndex, vdXTwips, false);
}

void CPosterComposed::BlindTestStopCursorSinlgeEye(int32_t vnScrollIndex, double vdXTwips) {
    stopCursor(vnScrollIndex, vdXTwips, true);
}

double CPosterComposed::estimateVisus(double d) {
    const double numerator = 1.00054531667 - 0.0165731894438 * d;
    const double denominator = 1 + 0.397725834416 * d - 0.00594856850047 * d * d;
    return denominator == 0 ? 0 : numerator / denominator;
}

// Millimetres cannot be had from an uncalibrated screen, and an estimate from distances taken as 0 would
// look like a real one: the measurement is refused instead.
void CPosterComposed::stopCursor(int32_t vnScrollIndex, double vdXTwips, bool singleEye) {
    if (!ComposedChart::blindSpotCalibrated()) {
        MsgBox(GetLabel(kLabelNotCalibrated), vbmsg::vbOKOnly | vbmsg::vbInformation);
        drawForNewAttempt(vnScrollIndex);
        return;
    }
    const ComposedChart::BlindSpotAngles angles = chart_.measureBlindSpot(vdXTwips);
    const double visus = estimateVisus(std::abs(kReferenceAngle - angles.mean));
    // The angles alone would leave the examiner a Yes and a No without a question.
    const QString question =
        ComposedChart::blindSpotAnglesText(angles) + QLatin1Char('\n') + GetLabel(kLabelConfirmMeasurement);
    const bool confirmed = MsgBox(question, vbmsg::vbYesNo | vbmsg::vbInformation) == vbmsg::vbYes;
    double& tested = EyeType() == 1 ? mdVisusLeftEye_ : mdVisusRightEye_;
    // No estimate of 0 or less can size a near chart: such a measurement counts as rejected.
    if (!confirmed || !(visus > 0)) {
        tested = 0;
        drawForNewAttempt(vnScrollIndex);
        return;
    }
    tested = visus;
    // The handler sets up and draws the next test on this object: nothing here may follow the event.
    if (singleEye) {
        setBlindTestResultBestVisus(visus);
        emit RunTest(9, -1);
    } else if (mdVisusRightEye_ != 0 && mdVisusLeftEye_ != 0) {
        setBlindTestResultBestVisus(std::max(mdVisusRightEye_, mdVisusLeftEye_));
        emit RunTest(9, -1);
    } else {
        setBlindTestResultBestVisus(0);
        emit RunTest(8, mdVisusRightEye_ != 0 ? 1 : 0);
    }
}

// A chart that cannot be drawn again leaves the one shown: the measurement itself has ended either way.
void CPosterComposed::drawForNewAttempt(int32_t vnScrollIndex) {
    setBlindTestCurrentXTwips(0);
    try {
        chart_.DrawBlindSpotChart(vnScrollIndex, -1, -1);
    } catch (const std::exception&) {
    }
}

void CPosterComposed::MoveCursor(int32_t vnScrollIndex, int32_t veDirection) {
    chart_.MoveCursor(vnScrollIndex, veDirection);
}

void CPosterComposed::MoveCursorFromTop(int32_t vnScrollIndex, int32_t veDirection) {
    chart_.MoveCursorFromTop(vnScrollIndex, veDirection);
}

void CPosterComposed::LetterClicked(int32_t vnScrollIndex, int32_t vnMouseX, int32_t vnMouseY) {
    chart_.LetterClicked(vnScrollIndex, vnMouseX, vnMouseY);
}

double CPosterComposed::getProgressionItemVisus(int32_t vnRow) const {
    return chart_.getProgressionItemVisus(vnRow);
}
