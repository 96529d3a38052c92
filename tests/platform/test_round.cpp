#include <gtest/gtest.h>

#include <cmath>

#include "platform/collection.h"
#include "platform/vb.h"
#include "platform/vberror.h"

// Halves go to the even neighbour, judged on the binary value itself: 0.125 and 0.375 are true halves,
// 0.285, 1.005 and 2.675 are held just below theirs, 0.135 just above.
TEST(VbRound, NearestWithHalvesToEven) {
    const struct {
        double value;
        int places;
        double expected;
    } cases[] = {
        {0.125, 2, 0.12}, {0.375, 2, 0.38}, {-0.125, 2, -0.12},  {0.285, 2, 0.28},     {1.005, 2, 1.0},
        {2.675, 2, 2.67}, {0.135, 2, 0.14}, {6.0 / 7.5, 2, 0.8}, {20.0 / 17, 2, 1.18}, {20.0 / 13, 2, 1.54},
        {2.5, 0, 2},      {3.5, 0, 4},      {-2.5, 0, -2},       {1.4, 2, 1.4},        {123.456, 1, 123.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vb::Round(c.value, c.places), c.expected) << c.value << " to " << c.places;
    }
}

// The drift of a running LogMAR value (1.4 less fourteen tenths) is a zero row, never "-0".
TEST(VbRound, ZeroIsPositive) {
    double drift = 1.4;
    for (int i = 0; i < 14; ++i) {
        drift -= 0.1;
    }
    ASSERT_LT(drift, 0);
    for (double v : {drift, -0.0, -0.004}) {
        EXPECT_EQ(vb::Round(v, 2), 0);
        EXPECT_FALSE(std::signbit(vb::Round(v, 2))) << v;
    }
}

TEST(Collection, CountedFromOneAndChecked) {
    Collection<int> c;
    for (int v : {10, 20, 30}) {
        c.add(std::make_shared<int>(v));
    }
    EXPECT_EQ(*c.item(1), 10);
    EXPECT_EQ(*c.item(3), 30);
    c.remove(1);
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(*c.item(1), 20);
    for (int index : {0, 3, -1}) {
        try {
            c.item(index);
            ADD_FAILURE() << index;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), VbError::SubscriptOutOfRange);
        }
    }
    c.clear();
    EXPECT_EQ(c.count(), 0);
}
