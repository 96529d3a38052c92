#pragma once

#include <cstdint>

#include "platform/property.h"

// Options of the blind-spot test.
class CTestBlindSpotOptions {
    VELTRIX_PROPERTY(int32_t, ResolutionMode, 0)
};
