#pragma once

#include <cstdint>

#include "core/cexcludeletterlists.h"

// Options of the Pelli-Robson contrast chart.
class CTestPelliRobsonOptions : public CExcludeLetterLists {
    VELTRIX_PROPERTY(int32_t, ResolutionMode, 0)
    VELTRIX_PROPERTY(int32_t, MaxLettersForRow, 0)
    VELTRIX_PROPERTY(int32_t, NumRows, 0)
};
