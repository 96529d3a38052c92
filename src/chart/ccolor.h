#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/property.h"

// A table of colours in equal steps from StartColor (step 0) to EndColor (the last step), which lowers
// the contrast of optotypes against the chart background. Colours are 0x00BBGGRR; the top byte of the two
// end colours is ignored.
class CColor {
    VELTRIX_PROPERTY(int32_t, StartColor, 0)
    VELTRIX_PROPERTY(int32_t, EndColor, 0)
    VELTRIX_PROPERTY(int32_t, GradientSteps, 0)

public:
    // Builds the table from the three properties as they are now. Fewer than 2 steps make no gradient:
    // VbError InvalidProcedureCall, and the table built before stays.
    void InizializeGradient();
    // The colour of a step; an index outside the table gives its nearer end. VbError SubscriptOutOfRange
    // before any table was built.
    int32_t getColorByStep(int32_t vnStepIndex) const;

private:
    void buildGradient();
    static std::array<int32_t, 3> getRgbBytes(int32_t colour);

    std::vector<int32_t> table_;
};
