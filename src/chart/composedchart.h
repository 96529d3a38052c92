#pragma once

#include <cstdint>

#include "chart/cposter.h"

// The two charts of the composed test on the chart object's own rules: the blind-spot chart as the chart
// window has it, and the near chart, a letter chart drawn, pointed at and clicked as the LogMAR chart is,
// on rows that step down from the blind-spot estimate. Only test types 8 and 9 prepare or draw anything,
// and every page is drawn with all its letters.
class ComposedChart : public CPoster {
public:
    using CPoster::CPoster;

    // TestType 8: the blind spot's size steps and the target at rest, the rows of an earlier near chart
    // kept. 9: the near chart whose last row has the acuity bestVisus (at two decimals), its pages
    // measured with a blank of each row's own height below it; VbError InvalidProcedureCall for an
    // estimate that is 0 or less at two decimals.
    void prepare(double bestVisus);

    void ShowTest(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                  int32_t vnSingleLetterColIndex) override;

    using CPoster::BlindSpotAngles;
    using CPoster::blindSpotAnglesText;
    using CPoster::blindSpotCalibrated;
    using CPoster::DrawBlindSpotChart;
    using CPoster::measureBlindSpot;
};
