#include "chart/composedchart.h"

#include "chart/ctestscaletype.h"
#include "core/cappoptions.h"
#include "core/generale.h"

void ComposedChart::prepare(double bestVisus) {
    switch (TestType()) {
        case 8:
            prepareBlindSpotTest();
            break;
        case 9: {
            dropChart();
            CTestScaleType builder;
            builder.prepareProgressionItemsForLogMarTestCustom(bestVisus, gAppOptions->TestDistanceMeter());
            // The near rows shrink from top to bottom, so a page counts taller than it is drawn by its first
            // row's height less its last row's: fewer rows fit than the drawing would hold.
            layOutSpacedLetterRows(builder.ProgressionItems(), false, RowGap::Own);
            break;
        }
        default:
            break;
    }
}

void ComposedChart::ShowTest(int32_t vnScrollIndex, int32_t, int32_t) {
    switch (TestType()) {
        case 8:
            DrawBlindSpotChart(vnScrollIndex, -1, -1);
            break;
        case 9:
            DrawLetterChart(vnScrollIndex, -1, -1);
            break;
        default:
            break;
    }
}
