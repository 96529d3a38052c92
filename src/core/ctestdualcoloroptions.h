#pragma once

#include <cstdint>

#include "core/cexcludeletterlists.h"

// Options of the duochrome chart; the side colours are 0x00BBGGRR.
class CTestDualColorOptions : public CExcludeLetterLists {
    VELTRIX_PROPERTY(int32_t, ResolutionMode, 0)
    VELTRIX_PROPERTY(int32_t, RightScale, 0)
    VELTRIX_PROPERTY(int32_t, LeftScale, 0)
    VELTRIX_PROPERTY(int32_t, NumRows, 0)
    VELTRIX_PROPERTY(int32_t, RightSidePosterColor, 0)
    VELTRIX_PROPERTY(int32_t, LeftSidePosterColor, 0)
};
