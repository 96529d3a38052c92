/*
 * Converts chart sizes through the current calibration and does division that raises VbError where
 * plain floating point would give infinity or NaN. The conversions read the calibration on each
 * call, so the options store must exist first; otherwise a std::logic_error is thrown, which a
 * handler for VbError does not catch.
 */
#include "core/utility.h"

#include <cmath>
#include <stdexcept>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

const CCalibrationOptions& calibration() {
    if (!gAppOptions) {
        throw std::logic_error("options store not created");
    }
    return gAppOptions->Calibration();
}

}  // namespace

double CheckedDivide(double a, double b) {
    if (b == 0) {
        throw VbError(a == 0 || std::isnan(a) ? VbError::Overflow : VbError::DivisionByZero);
    }
    const double q = a / b;
    if (!std::isfinite(q)) {
        throw VbError(VbError::Overflow);
    }
    return q;
}

double RoundTo(double value, double factor) {
    return vb::Int(value * factor + 0.5) / factor;
}

int32_t MmToLetterHeightPx(double mm) {
    // The calibrated height belongs to a 70 mm letter: at 300 pixels, 35 mm gives 150. RoundTo
    // comes first because CLng alone takes a tie to the even number, 2.5 to 2 instead of 3.
    return vb::CLng(RoundTo(calibration().LetterHeightPixel() * mm / 70, 1));
}

int32_t MmToLetterWidthPx(double mm) {
    return vb::CLng(RoundTo(calibration().LetterWidthPixel() * mm / 70, 1));
}

int32_t MmToTwipsX(double mm) {
    const auto& c = calibration();
    return vb::CLng(CheckedDivide(c.BoxWidthTwips() * mm, c.BoxWidthMm()));
}

int32_t MmToTwipsY(double mm) {
    const auto& c = calibration();
    return vb::CLng(CheckedDivide(c.BoxHeightTwips() * mm, c.BoxHeightMm()));
}

int32_t TwipsToMmX(double twips) {
    const auto& c = calibration();
    return vb::CLng(CheckedDivide(c.BoxWidthMm() * twips, c.BoxWidthTwips()));
}

double AngleDegrees(double a, double b) {
    return std::atan(CheckedDivide(a, b)) * 180 / 3.14159265358979;
}
