#pragma once

#include <cstdint>

#include "platform/property.h"

// Options of the ETDRS chart.
class CTestEtdrsOptions {
    VELTRIX_PROPERTY(int32_t, ResolutionMode, 0)
    VELTRIX_PROPERTY(int32_t, MaxLettersForRow, 0)
    VELTRIX_PROPERTY(int32_t, RightScale, 0)
};
