#pragma once

#include <cstdint>

#include "platform/property.h"

// Options of the binocular chart; NumRows has no settings key and stays 0.
class CTestBinocularOptions {
    VELTRIX_PROPERTY(int32_t, ResolutionMode, 0)
    VELTRIX_PROPERTY(int32_t, NumRows, 0)
    VELTRIX_PROPERTY(int32_t, TopSidePosterColor, 0)
    VELTRIX_PROPERTY(int32_t, BottomSidePosterColor, 0)
};
