#include "platform/repaintregion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects) {
        region += r;
    }
    return region;
}

// A chart page's repaint: rows of letters, each letter its own rectangle, the row's scale values at the
// far sides.
std::vector<QRect> chartRows(int rows, int letters) {
    std::vector<QRect> rects;
    int top = 100;
    for (int row = 0; row < rows; ++row) {
        const int height = 120 - 15 * row;
        rects.emplace_back(30, top, 40, 20);
        for (int i = 0; i < letters; ++i) {
            rects.emplace_back(500 + i * (height + 20), top, height, height);
        }
        rects.emplace_back(1850, top, 40, 20);
        top += height + 20;
    }
    return rects;
}

}  // namespace

TEST(RepaintRegion, ItCoversTheRegionInAFewRectanglesAndGrowsWithIt) {
    const struct {
        const char* name;
        std::vector<QRect> rects;
        int most;
    } cases[] = {
        {"one rectangle", {QRect(10, 10, 50, 50)}, 1},
        {"a page of five rows of five letters", chartRows(5, 5), 15},
        {"letters touching across a row",
         {QRect(0, 0, 10, 10), QRect(10, 0, 10, 20), QRect(20, 5, 10, 10)},
         1},
        {"gaps just within the limits",
         {QRect(0, 0, 10, 10), QRect(138, 0, 10, 10), QRect(0, 42, 10, 10)},
         1},
        {"gaps just past the limits", {QRect(0, 0, 10, 10), QRect(139, 0, 10, 10), QRect(0, 43, 10, 10)}, 3},
        {"a dense scatter",
         [] {
             std::vector<QRect> r;
             for (int i = 0; i < 400; ++i) {
                 r.emplace_back((i * 37) % 1800, (i * 53) % 1000, 7, 5);
             }
             return r;
         }(),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion area = regionOf(c.rects);
        const QRegion few = fewRectangles(area);
        EXPECT_TRUE((area - few).isEmpty());
        EXPECT_LE(few.rectCount(), c.most);
        EXPECT_GE(few.rectCount(), c.most == 3 ? 3 : 1);
        // Asked one part after another, as the drawing asks, the union is the whole's few rectangles.
        QRegion asked;
        QRegion unioned;
        for (const QRect& r : c.rects) {
            asked += r;
            unioned += fewRectangles(asked);
        }
        EXPECT_EQ(unioned, few);
    }
}
