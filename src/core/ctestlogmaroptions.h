/*
 * Holds five whole-number settings, each given 0 as its default, on top of what the base class
 * brings.
 */
#pragma once

#include <cstdint>

#include "core/cexcludeletterlists.h"

// Options of the LogMAR letter chart.
class CTestLogMarOptions : public CExcludeLetterLists {
    VELTRIX_PROPERTY(int32_t, ResolutionMode, 0)
    VELTRIX_PROPERTY(int32_t, RightScale, 0)
    VELTRIX_PROPERTY(int32_t, LeftScale, 0)
    VELTRIX_PROPERTY(int32_t, MaxLettersForRow, 0)
    VELTRIX_PROPERTY(int32_t, NumRows, 0)
};
