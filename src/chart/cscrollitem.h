#pragma once

#include <cstdint>

#include "platform/property.h"

// One page of a chart: the rows StartIndex to EndIndex (both included, counted from 1) and the top of
// its first row in twips.
class CScrollItem {
    VELTRIX_PROPERTY(int32_t, StartIndex, 0)
    VELTRIX_PROPERTY(int32_t, EndIndex, 0)
    VELTRIX_PROPERTY(double, ScrollTop, 0)
};
