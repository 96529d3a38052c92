#pragma once

#include <memory>

#include "core/cappoptions.h"
#include "core/generale.h"

// A new options store with the landscape calibration of a 1920 x 1080 test monitor of about 54.2 twips a
// millimetre, in use; the chart tests and the chart benchmarks measure against it.
inline void useChartCalibration() {
    gAppOptions = std::make_unique<CAppOptions>();
    auto& c = gAppOptions->Calibration();
    c.setLetterHeightPixelHorrizontal(253);
    c.setLetterWidthPixelHorrizontal(251);
    c.setBoxWidthTwipsHorrizontal(14400);
    c.setBoxWidthMmHorrizontal(265.6);
    c.setBoxHeightTwipsHorrizontal(8100);
    c.setBoxHeightMmHorrizontal(152.4);
    c.setSelectedTestResolutionMode(0);
    c.SwapOptions();
}
