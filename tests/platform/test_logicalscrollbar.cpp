#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "platform/logicalscrollbar.h"

// The size bar of the chart windows: bounds in either order, changes reported once and only when real.

namespace {

struct BoundsCase {
    int32_t min;
    int32_t max;
    int32_t asked;
    int32_t value;
    int position;
};

TEST(LogicalScrollBar, ValuesStandAtTheirPlaceInEitherOrderOfTheBounds) {
    const BoundsCase cases[] = {
        {1, 10, 4, 4, 3}, {1, 10, 1, 1, 0},   {1, 10, 10, 10, 9}, {1, 10, 11, 10, 9},
        {1, 10, 0, 1, 0}, {10, 1, 4, 4, 6},   {10, 1, 10, 10, 0}, {10, 1, 1, 1, 9},
        {10, 1, 0, 1, 9}, {10, 1, 12, 10, 0}, {5, 5, 5, 5, 0},    {-3, 3, -3, -3, 0},
    };
    for (const BoundsCase& c : cases) {
        LogicalScrollBar bar(Qt::Horizontal);
        bar.setBounds(c.min, c.max);
        bar.setLogicalValue(c.asked);
        EXPECT_EQ(bar.Value(), c.value) << c.min << ".." << c.max << " asked " << c.asked;
        EXPECT_EQ(bar.value(), c.position) << c.min << ".." << c.max << " asked " << c.asked;
        EXPECT_EQ(bar.maximum(), std::abs(c.max - c.min));
    }
}

TEST(LogicalScrollBar, TheThumbMovedRightLowersAnInvertedValue) {
    LogicalScrollBar bar(Qt::Horizontal);
    bar.setBounds(20, 2);
    bar.setLogicalValue(20);
    QSignalSpy spy(&bar, &LogicalScrollBar::logicalChanged);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar.Value(), 19);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 19);
}

TEST(LogicalScrollBar, SignalsOnlyRealChanges) {
    LogicalScrollBar bar(Qt::Horizontal);
    QSignalSpy spy(&bar, &LogicalScrollBar::logicalChanged);
    bar.setBounds(1, 10);
    EXPECT_EQ(spy.count(), 1);  // 0 is outside: the value goes to 1
    bar.setLogicalValue(1);
    EXPECT_EQ(spy.count(), 1);
    bar.setLogicalValue(7);
    EXPECT_EQ(spy.count(), 2);
    // The same value under other bounds sits at another place but is no change.
    bar.setBounds(10, 1);
    EXPECT_EQ(bar.Value(), 7);
    EXPECT_EQ(bar.value(), 3);
    EXPECT_EQ(spy.count(), 2);
    // Bounds that leave the value out take it to the nearer bound.
    bar.setMax(8);
    EXPECT_EQ(bar.Value(), 8);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 8);
}

}  // namespace
