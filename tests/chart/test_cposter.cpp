/*
 * Checks a chart's state through its getters: zero and empty when new, sized from whichever
 * surface is passed in, and given a scroll range according to the test type set before
 * preparation. Charts are built fresh per test, so no state carries over.
 */
#include <gtest/gtest.h>

#include "chart/cposter.h"
#include "support/fakepostersurface.h"

TEST(CPoster, NewChartHasNoSizeRowsOrPages) {
    const CPoster poster;
    EXPECT_EQ(poster.PosterWidth(), 0);
    EXPECT_EQ(poster.PosterHeight(), 0);
    EXPECT_EQ(poster.ScrollMin(), 0);
    EXPECT_EQ(poster.ScrollMax(), 0);
    EXPECT_FALSE(poster.EtdrsScrollEnabled());
    EXPECT_EQ(poster.rows().count(), 0);
    EXPECT_EQ(poster.pages().count(), 0);
}

TEST(CPoster, SizeFollowsThePictureOfTheSurfaceGiven) {
    CPoster poster;
    FakePosterSurface first(28800, 16200);
    FakePosterSurface second(16200, 28800);
    poster.setPosterSize(first);
    EXPECT_EQ(poster.PosterWidth(), 28800);
    EXPECT_EQ(poster.PosterHeight(), 16200);

    // The window was resized: the next call takes the new size.
    first.width = 20000;
    poster.setPosterSize(first);
    EXPECT_EQ(poster.PosterWidth(), 20000);

    first.mode = PosterSurface::ScaleMode::Pixels;  // the size is twips in either scale mode
    poster.setPosterSize(first);
    EXPECT_EQ(poster.PosterHeight(), 16200);

    // The sides are swapped, so a chart still holding on to the first surface would fail on both
    // values.
    poster.setPosterSize(second);
    EXPECT_EQ(poster.PosterWidth(), 16200);
    EXPECT_EQ(poster.PosterHeight(), 28800);
}

TEST(CPoster, PrepareTestByTestType) {
    const struct {
        int32_t testType;
        int32_t scrollMin;
        int32_t scrollMax;
        double blindX;
    } cases[] = {
        // No preparation: everything stays.
        {0, 3, 7, 500},
        {9, 3, 7, 500},
        {11, 3, 7, 500},
        {-1, 3, 7, 500},
        // Ten size steps; the blind-spot measurement starts again.
        {8, 1, 10, 0},
        {10, 1, 10, 500},
    };
    for (const auto& c : cases) {
        CPoster poster;
        // The starting values 3, 7 and 500 differ from a new chart's zeros and from the prepared
        // 1, 10 and 0, so a kept value can be told from a written one: type 10 replaces the range
        // yet leaves 500.
        poster.setScrollMin(3);
        poster.setScrollMax(7);
        poster.setBlindTestCurrentXTwips(500);
        poster.setTestType(c.testType);
        poster.PrepareTest();
        // The streamed test type names the failing case, since the loop runs on after a failed
        // EXPECT.
        EXPECT_EQ(poster.ScrollMin(), c.scrollMin) << c.testType;
        EXPECT_EQ(poster.ScrollMax(), c.scrollMax) << c.testType;
        EXPECT_EQ(poster.BlindTestCurrentXTwips(), c.blindX) << c.testType;
    }
}
