#pragma once

#include <QString>
#include <memory>

#include "chart/cletter.h"
#include "platform/collection.h"
#include "platform/property.h"

// One chart row: its acuity, the values and labels of its two scale columns, the optotype size and the
// sizes it is rendered in on the calibrated monitor, and its optotypes.
class CTestScaleItem {
public:
    // The row's optotypes from left to right. The collection itself: letters added to it belong to the
    // row, and a holder keeps it alive after the row has gone.
    std::shared_ptr<Collection<CLetter>> Letters() const { return letters_; }

    VELTRIX_PROPERTY(double, LeftScaleValue, 0)
    VELTRIX_PROPERTY(QString, LeftScaleLabelValue, {})
    VELTRIX_PROPERTY(double, RightScaleValue, 0)
    VELTRIX_PROPERTY(QString, RightScaleLabelValue, {})
    // Decimal acuity, 1.0 being normal.
    VELTRIX_PROPERTY(double, Visus, 0)
    VELTRIX_PROPERTY(double, CharSizeMm, 0)
    // Font cell in pixels and optotype box in twips; whole numbers.
    VELTRIX_PROPERTY(double, LetterSizeHeightPixel, 0)
    VELTRIX_PROPERTY(double, LetterSizeWidthPixel, 0)
    VELTRIX_PROPERTY(double, BoxSizeWidthTwips, 0)
    VELTRIX_PROPERTY(double, BoxSizeHeightTwips, 0)

private:
    std::shared_ptr<Collection<CLetter>> letters_ = std::make_shared<Collection<CLetter>>();
};
