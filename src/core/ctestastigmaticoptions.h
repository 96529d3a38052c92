#pragma once

#include <cstdint>

#include "platform/property.h"

// Options of the astigmatic dial.
class CTestAstigmaticOptions {
    VELTRIX_PROPERTY(int32_t, ResolutionMode, 0)
};
