/*
 * Checks the colour table that CColor interpolates between two end colours. The helpers build a
 * gradient and read it back step by step, so that a whole table can be compared with literal
 * colours. The cases cover rounding, the exact end colours, stray bits above the colour bytes,
 * rebuilding, indexes beyond the table and step counts too small for a gradient. Setting a value
 * has no effect on the table until InizializeGradient runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chart/ccolor.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "support/vberrorof.h"

namespace {

CColor gradient(int32_t start, int32_t end, int32_t steps) {
    CColor c;
    c.setStartColor(start);
    c.setEndColor(end);
    c.setGradientSteps(steps);
    c.InizializeGradient();
    return c;
}

// The count must match the one the table was built with: a larger one would not fail but repeat
// the last colour, since indexes past the end are clamped.
std::vector<int32_t> table(const CColor& c, int32_t steps) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < steps; ++i) {
        out.push_back(c.getColorByStep(i));
    }
    return out;
}

int32_t grey(int v) {
    return vb::RGB(v, v, v);
}

}  // namespace

// The chart window's eleven contrast steps: offsets 25.5, 76.5, 127.5, 178.5 and 229.5 go to the even
// neighbour.
TEST(CColor, ElevenSteps) {
    // Eleven steps span ten intervals, so white to black moves 25.5 a step. The offset is rounded
    // before it is applied: step 1 is 255 - 26 = 229, whereas rounding 229.5 itself would give
    // 230.
    const struct {
        int32_t start;
        int32_t end;
        std::vector<int32_t> steps;
    } cases[] = {
        {vb::RGB(255, 255, 255),
         0,
         {grey(255), grey(229), grey(204), grey(179), grey(153), grey(127), grey(102), grey(77), grey(51),
          grey(25), grey(0)}},
        {0,
         vb::RGB(255, 255, 255),
         {grey(0), grey(26), grey(51), grey(76), grey(102), grey(128), grey(153), grey(178), grey(204),
          grey(230), grey(255)}},
        // Red rises, green falls by 17.5 a step (halves to even), blue stays.
        {vb::RGB(10, 200, 30),
         vb::RGB(250, 25, 30),
         {vb::RGB(10, 200, 30), vb::RGB(34, 182, 30), vb::RGB(58, 165, 30), vb::RGB(82, 148, 30),
          vb::RGB(106, 130, 30), vb::RGB(130, 112, 30), vb::RGB(154, 95, 30), vb::RGB(178, 78, 30),
          vb::RGB(202, 60, 30), vb::RGB(226, 42, 30), vb::RGB(250, 25, 30)}},
        {vb::RGB(1, 2, 3), vb::RGB(1, 2, 3), std::vector<int32_t>(11, vb::RGB(1, 2, 3))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table(gradient(c.start, c.end, 11), 11), c.steps) << c.start << " to " << c.end;
    }
}

// The contrast charts' table: contrast p % is step p x 100 - 1.
TEST(CColor, TenThousandSteps) {
    // The divisor is steps - 1. Blue rising from 0 to 1 shows it: 5000 / 9999 rounds up to 1,
    // while 5000 / 10000 would be exactly 0.5 and go to the even 0.
    const struct {
        int32_t start;
        int32_t end;
        int32_t step;
        int32_t colour;
    } cases[] = {
        {vb::RGB(255, 255, 255), 0, 0, grey(255)},
        {vb::RGB(255, 255, 255), 0, 1, grey(255)},
        {vb::RGB(255, 255, 255), 0, 55, grey(254)},  // 255 / 9999 x 55 is about 1.40
        {vb::RGB(255, 255, 255), 0, 5000, grey(127)},
        {vb::RGB(255, 255, 255), 0, 9999, grey(0)},
        {0, vb::RGB(255, 128, 1), 55, vb::RGB(1, 1, 0)},
        {0, vb::RGB(255, 128, 1), 5000, vb::RGB(128, 64, 1)},  // 127.51, 64.006, 0.50005
        {0, vb::RGB(255, 128, 1), 9999, vb::RGB(255, 128, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gradient(c.start, c.end, 10000).getColorByStep(c.step), c.colour) << c.step;
    }
}

TEST(CColor, TopByteOfTheEndColoursIsIgnored) {
    const int32_t colour = vb::RGB(200, 100, 50);
    const auto plain = table(gradient(colour, vb::RGB(10, 20, 30), 11), 11);
    // The second mask sets the sign bit, so the channels must also come out right from a negative
    // colour.
    EXPECT_EQ(table(gradient(colour | 0x12000000, vb::RGB(10, 20, 30) | int32_t(0x80000000u), 11), 11),
              plain);
    EXPECT_EQ(plain.front(), colour);
}

TEST(CColor, ANewBuildReplacesTheTable) {
    CColor c = gradient(0, vb::RGB(255, 255, 255), 11);
    c.setEndColor(vb::RGB(0, 0, 250));
    EXPECT_EQ(c.getColorByStep(10), grey(255));  // nothing changes before the next build
    // Six steps leave five intervals, so blue rises by 250 / 5 = 50; the start colour is still the
    // 0 set earlier.
    c.setGradientSteps(6);
    c.InizializeGradient();
    EXPECT_EQ(table(c, 6), (std::vector<int32_t>{0, vb::RGB(0, 0, 50), vb::RGB(0, 0, 100), vb::RGB(0, 0, 150),
                                                 vb::RGB(0, 0, 200), vb::RGB(0, 0, 250)}));
}

TEST(CColor, IndexOutsideTheTableTakesTheNearerEnd) {
    const CColor c = gradient(vb::RGB(255, 255, 255), 0, 11);
    EXPECT_EQ(c.getColorByStep(-1), grey(255));
    EXPECT_EQ(c.getColorByStep(11), grey(0));
    EXPECT_EQ(c.getColorByStep(10000), grey(0));  // a 100 % MARS step over an 11-step table
}

TEST(CColor, FewerThanTwoStepsMakeNoGradient) {
    CColor c;
    c.setStartColor(vb::RGB(255, 255, 255));
    // Before the first build there is no nearer end to fall back on, so reading is an error.
    EXPECT_EQ(vbErrorOf([&] { c.getColorByStep(0); }), VbError::SubscriptOutOfRange);
    for (int32_t steps : {1, 0, -3}) {
        c.setGradientSteps(steps);
        EXPECT_EQ(vbErrorOf([&] { c.InizializeGradient(); }), VbError::InvalidProcedureCall) << steps;
    }
    c.setGradientSteps(2);
    c.InizializeGradient();
    // The rejected count stays set, yet index 1 must still give black: reads are bounded by the
    // built table, not by the requested count.
    c.setGradientSteps(1);
    EXPECT_EQ(vbErrorOf([&] { c.InizializeGradient(); }), VbError::InvalidProcedureCall);
    EXPECT_EQ(table(c, 2), (std::vector<int32_t>{grey(255), grey(0)}));  // the last good table stays
}
