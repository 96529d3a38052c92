#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <utility>

#include "chart/composedchart.h"
#include "chart/cscrollitem.h"
#include "chart/ctestscaleitem.h"
#include "platform/collection.h"
#include "platform/property.h"

class PosterSurface;

// A property of the composed test kept by its chart, which draws and points by it.
#define VELTRIX_CHART_PROPERTY(Type, Name)  \
public:                                     \
    Type Name() const {                     \
        return chart_.Name();               \
    }                                       \
    void set##Name(Type value) {            \
        chart_.set##Name(std::move(value)); \
    }

// The chart object of the composed chart window: the blind-spot test on one eye or both, with an acuity
// estimate from the two marks of each measurement, then the near chart whose bottom row has that
// estimate. The drawing, the target, the letter cursor and the hit test are the chart window's own; this
// object adds the estimate, the per-eye results and the choice of the next test, raised as RunTest.
// Both events are delivered directly: the window's handler has run to its end when the operation that
// raised it returns.
class CPosterComposed : public QObject {
    Q_OBJECT

public:
    explicit CPosterComposed(QObject* parent = nullptr);

    // The near chart's letters: optotype set (also the drawing face) and the glyphs left out.
    VELTRIX_CHART_PROPERTY(QString, ExcludeLetterList)
    VELTRIX_CHART_PROPERTY(int32_t, OptoType)
    // 8 blind spot, 9 near chart; with any other value PrepareTest and ShowTest do nothing.
    VELTRIX_CHART_PROPERTY(int32_t, TestType)
    VELTRIX_CHART_PROPERTY(double, PosterWidth)
    VELTRIX_CHART_PROPERTY(double, PosterHeight)
    VELTRIX_CHART_PROPERTY(double, PosterTopMargin)
    VELTRIX_CHART_PROPERTY(double, PosterBottomMargin)
    VELTRIX_CHART_PROPERTY(double, PosterLeftMargin)
    VELTRIX_CHART_PROPERTY(double, PosterRightMargin)
    // After PrepareTest: 1 to the number of pages (near chart) or to 10 (blind-spot size steps).
    VELTRIX_CHART_PROPERTY(int32_t, ScrollMax)
    VELTRIX_CHART_PROPERTY(int32_t, ScrollMin)
    VELTRIX_CHART_PROPERTY(int32_t, PosterBackColor)
    // The letters, the fixation ring and the target.
    VELTRIX_CHART_PROPERTY(int32_t, LetterForeColor)
    VELTRIX_CHART_PROPERTY(int32_t, ScaleForeColor)
    // Only name the two scale columns of the near chart.
    VELTRIX_CHART_PROPERTY(int32_t, LeftScaleType)
    VELTRIX_CHART_PROPERTY(int32_t, RightScaleType)
    VELTRIX_CHART_PROPERTY(int32_t, NumMaxLettersForRow)
    // 0: pages of as many rows as fit; otherwise one row a page.
    VELTRIX_CHART_PROPERTY(int32_t, NumRows)
    VELTRIX_CHART_PROPERTY(int32_t, LetterCountCurrentScroll)
    // Kept for the window; neither chart of this test paints them.
    VELTRIX_CHART_PROPERTY(int32_t, PosterLeftSidebackColor)
    VELTRIX_CHART_PROPERTY(int32_t, PosterRightSidebackColor)
    VELTRIX_CHART_PROPERTY(int32_t, PosterTopSideBackColor)
    VELTRIX_CHART_PROPERTY(int32_t, PosterBottomSidebackColor)
    VELTRIX_CHART_PROPERTY(int32_t, CursorRowIndex)
    VELTRIX_CHART_PROPERTY(int32_t, CursorColIndex)
    // 0 right, 1 left: places the fixation ring, sets the target's direction and chooses the estimate
    // that a confirmation fills.
    VELTRIX_CHART_PROPERTY(int32_t, EyeType)
    // Kept for the window; the angles are always those seen from 500 mm.
    VELTRIX_CHART_PROPERTY(double, BlindTestDistance)
    VELTRIX_CHART_PROPERTY(double, BlindTestCurrentXTwips)
    // The estimate the near chart starts from; 0 while another eye is still to be measured.
    VELTRIX_PROPERTY(double, BlindTestResultBestVisus, 0)

public:
    // Forgets both eyes' estimates and the best one, for a new sequence.
    void ClearTestResult();
    void setPosterSize(PosterSurface& surface);
    // 8: the blind spot's ten size steps, the target at rest, the near chart's rows kept. 9: the near
    // chart from BlindTestResultBestVisus (VbError when it is 0 or less at two decimals).
    void PrepareTest();
    // 8: the blind-spot chart of size step vnScrollIndex. 9: page vnScrollIndex of the near chart with all
    // its letters (VbError for a page it does not have, or before any preparation).
    void ShowTest(int32_t vnScrollIndex);
    void BlindTestMoveCursor();

    // End a measurement: vdXTwips is the mark saved earlier, the target's place the second. The angles
    // are shown with a Yes/No question. A confirmed estimate is kept for EyeType and RunTest asks for
    // the next test: the other eye (8, eye) while it has none (two-eye test), otherwise the near chart
    // (9, -1) with BlindTestResultBestVisus set, the larger estimate of the two eyes or, for one eye,
    // that eye's. A rejected measurement, or one whose estimate is 0 or less, clears that eye's
    // estimate; on an uncalibrated screen a message says why and nothing is kept. In those cases the
    // target is put at rest and the chart of size step vnScrollIndex drawn again, with no event.
    void BlindTestStopCursor(int32_t vnScrollIndex, double vdXTwips);
    void BlindTestStopCursorSinlgeEye(int32_t vnScrollIndex, double vdXTwips);

    // The letter cursor on the near chart, and the hit test that raises LetterClick; as on the chart
    // window's charts, each drawing a page it changes to with all its letters.
    void MoveCursor(int32_t vnScrollIndex, int32_t veDirection);
    void MoveCursorFromTop(int32_t vnScrollIndex, int32_t veDirection);
    void LetterClicked(int32_t vnScrollIndex, int32_t vnMouseX, int32_t vnMouseY);
    // Row vnRow's acuity at two decimals; 0 without rows; VbError for a row the chart does not have.
    double getProgressionItemVisus(int32_t vnRow) const;

    // The estimate for the difference d in degrees between 15 and the mean angle; 0 where the formula
    // has a zero denominator.
    static double estimateVisus(double d);

    // What the last preparation and drawing left, for reading.
    const Collection<CTestScaleItem>& rows() const { return chart_.rows(); }
    const Collection<CScrollItem>& pages() const { return chart_.pages(); }
    int32_t CurrentStartIndex() const { return chart_.CurrentStartIndex(); }
    int32_t CurrentEndIndex() const { return chart_.CurrentEndIndex(); }
    int32_t CurrentScrollIndex() const { return chart_.CurrentScrollIndex(); }
    double BlindTestFixationX() const { return chart_.BlindTestFixationX(); }
    double BlindTestFixationY() const { return chart_.BlindTestFixationY(); }
    double BlindTestTargetRadius() const { return chart_.BlindTestTargetRadius(); }
    // Each eye's estimate, 0 while it has none.
    double visusRightEye() const { return mdVisusRightEye_; }
    double visusLeftEye() const { return mdVisusLeftEye_; }

signals:
    // The letter at position vnCol of row vnRow was clicked.
    void LetterClick(int32_t vnRow, int32_t vnCol);
    // veNewTest 8 with the eye to measure next, or 9 with -1 for the near chart.
    void RunTest(int32_t veNewTest, int32_t veEyeType);

private:
    void stopCursor(int32_t vnScrollIndex, double vdXTwips, bool singleEye);
    void drawForNewAttempt(int32_t vnScrollIndex);

    ComposedChart chart_;
    double mdVisusRightEye_ = 0;
    double mdVisusLeftEye_ = 0;
};

#undef VELTRIX_CHART_PROPERTY
