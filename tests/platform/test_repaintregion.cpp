#include "platform/repaintregion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects) {
        region += r;
    }
    return region;
}

int64_t areaOf(const QRegion& region) {
    int64_t area = 0;
    for (const QRect& r : region) {
        area += int64_t(r.width()) * r.height();
    }
    return area;
}

// What a flush of the region costs, in pixels.
int64_t costOf(const QRegion& region, int pixelsPerRect) {
    return int64_t(region.rectCount()) * pixelsPerRect + areaOf(region);
}

// A chart page's repaint: rows of letters of one height, and the row's marks at both sides, shorter and
// lower than the letters, which cut the row into bands.
std::vector<QRect> chartRows(int rows, int letters) {
    std::vector<QRect> rects;
    int top = 100;
    for (int row = 0; row < rows; ++row) {
        const int height = 200 - 30 * row;
        rects.emplace_back(30, top + height / 2, 20, 10);
        for (int i = 0; i < letters; ++i) {
            rects.emplace_back(500 + i * (2 * height), top, height, height);
        }
        rects.emplace_back(3790, top + height / 3, 20, 10);
        top += height + 40;
    }
    return rects;
}

}  // namespace

TEST(RepaintRegion, ItCoversTheRegionInFewerRectanglesForLessThanTheyCost) {
    constexpr int kPerRect = 16384;
    const struct {
        const char* name;
        std::vector<QRect> rects;
        int most;
    } cases[] = {
        // Each row one band: its letters and its two marks.
        {"chart rows", chartRows(5, 5), 5 * 7},
        // Letters so close that the gaps cost less than a rectangle join into one.
        {"close letters", {{100, 100, 100, 100}, {210, 100, 100, 100}, {320, 130, 100, 70}}, 1},
        // A thin line joins two letters far apart into one run, which as one band would cost far more
        // pixels than it saves rectangles: they stay as they were.
        {"a line between far letters",
         {{100, 100, 200, 200}, {1900, 100, 1, 1000}, {3000, 900, 200, 200}},
         int(regionOf({{100, 100, 200, 200}, {1900, 100, 1, 1000}, {3000, 900, 200, 200}}).rectCount())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion region = regionOf(c.rects);
        const QRegion fewer = fewerRectangles(region, kPerRect);
        EXPECT_TRUE((region - fewer).isEmpty());
        EXPECT_LE(fewer.rectCount(), c.most);
        EXPECT_LE(costOf(fewer, kPerRect), costOf(region, kPerRect));
        EXPECT_LE(areaOf(fewer), areaOf(region) + int64_t(region.rectCount() - fewer.rectCount()) * kPerRect);
    }
    // Given as it is, each row is cut into five bands by its marks.
    EXPECT_EQ(regionOf(chartRows(5, 5)).rectCount(), 5 * 27);
}

TEST(RepaintRegion, AGapJoinsWhenItCostsNoMoreThanARectangle) {
    // Two boxes 10 pixels high in one band; a rectangle costs 100 pixels.
    const struct {
        int gap;
        int rects;
    } cases[] = {{9, 1}, {10, 1}, {11, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        const QRect left(0, 0, 20, 10);
        const QRect right(20 + c.gap, 0, 20, 10);
        const QRegion fewer = fewerRectangles(QRegion(left) + right, 100);
        EXPECT_EQ(fewer.rectCount(), c.rects);
        EXPECT_TRUE(fewer.contains(left) && fewer.contains(right));
        EXPECT_EQ(areaOf(fewer), c.rects == 1 ? 40 * 10 + c.gap * 10 : 40 * 10);
    }
    EXPECT_TRUE(fewerRectangles(QRegion(), 100).isEmpty());
    EXPECT_EQ(fewerRectangles(QRegion(5, 5, 10, 10), 100), QRegion(5, 5, 10, 10));
}

// Bands that touch but differ in width: the rectangles given cover every pixel asked for, whichever band
// is the wider and wherever the narrower stands under or over it.
TEST(RepaintRegion, EveryPixelAskedIsCoveredWhateverTheWidthsOfTouchingBands) {
    constexpr int kPerRect = 16384;
    const struct {
        const char* name;
        std::vector<QRect> rects;
    } cases[] = {
        {"a wide band above a narrower one", {{0, 0, 400, 40}, {100, 40, 100, 40}}},
        {"a wide band above a narrower one at its left edge", {{0, 0, 400, 40}, {0, 40, 100, 40}}},
        {"a wide band above a narrower one at its right edge", {{0, 0, 400, 40}, {300, 40, 100, 40}}},
        {"a narrow band above a wider one", {{100, 0, 100, 40}, {0, 40, 400, 40}}},
        {"a wide band above two narrow letters", {{0, 0, 400, 40}, {50, 40, 50, 40}, {250, 40, 50, 40}}},
        {"a narrow band between two wide ones", {{0, 0, 400, 20}, {150, 20, 50, 20}, {0, 40, 400, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion region = regionOf(c.rects);
        const QRegion fewer = fewerRectangles(region, kPerRect);
        const QRect missed = (region - fewer).boundingRect();
        EXPECT_TRUE(missed.isNull()) << "not repainted: " << missed.x() << "," << missed.y() << " "
                                     << missed.width() << "x" << missed.height();
        EXPECT_LE(costOf(fewer, kPerRect), costOf(region, kPerRect));
    }
}
