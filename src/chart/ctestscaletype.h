#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "chart/ctestscaleitem.h"
#include "platform/collection.h"
#include "platform/property.h"

// The scale builder: the rows of a chart for a scale type and a viewing distance, and the size of an
// optotype. An optotype for decimal acuity V seen from D metres is D / V x 1.46 mm on the screen; its
// font cell and box follow from the calibration set in use when the rows are built.
//
// An acuity of 0 or less has no size: every operation that would size such an optotype raises
// VbError InvalidProcedureCall instead and appends nothing.
class CTestScaleType {
public:
    // The rows built so far, largest optotype first. The collection itself: a holder keeps the rows
    // after the builder has gone and sees what the builder does to them later.
    std::shared_ptr<Collection<CTestScaleItem>> ProgressionItems() const { return items_; }

    // 0 Snellen metres, 1 Snellen feet, 2 decimal, 3 LogMAR, 4 none. The left type also chooses the
    // rows of prepareProgressionItems.
    VELTRIX_PROPERTY(int32_t, LeftScaleType, 0)
    VELTRIX_PROPERTY(int32_t, RightScaleType, 0)

public:
    // Width of the optotype box in whole twips.
    double getSnellenOptoSizeTwips(double distance, double visus) const;
    double getSnellenOptoSizeMm(double distance, double visus) const;

    // count rows of one acuity, without scale values or labels (contrast and binocular charts).
    void prepareProgressionItemsForContrastTest(int32_t count, double visus, double distance);
    void prepareProgressionItemsForBinocularTest(int32_t count, double visus, double distance);
    // The near chart: the positive values start, start - 0.03, ... (start at two decimals, at most 12),
    // smallest first, with the left value and label only.
    void prepareProgressionItemsForLogMarTestCustom(double startVisus, double distance);
    // The rows of the left scale type with both columns; none for a type outside 0 to 3.
    void prepareProgressionItems(double distance);

    // Keeps the last count rows.
    void ResizeProgressionItemsFromTop(int32_t count);
    void Clear();

private:
    static QString getRightScaleLabelValue(double visus, int32_t leftScaleType, int32_t rightScaleType);

    std::shared_ptr<Collection<CTestScaleItem>> items_ = std::make_shared<Collection<CTestScaleItem>>();
};
