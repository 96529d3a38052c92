/*
 * Checks rounding, the conversion between millimetres, letter pixels and twips, and an angle
 * calculation, together with the errors they raise. The fixture fills a horizontal and a vertical
 * calibration set in the global gAppOptions; the conversions use the current set, which
 * SwapOptions loads from the one selected. So a change of orientation takes
 * setSelectedTestResolutionMode first and SwapOptions after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/utility.h"
#include "platform/vberror.h"
#include "support/vberrorof.h"

namespace {

class UnitConversions : public ::testing::Test {
protected:
    void SetUp() override {
        gAppOptions = std::make_unique<CAppOptions>();
        auto& c = gAppOptions->Calibration();
        // The numbers give round factors. Horizontally: 5 pixels per mm of letter height (350 /
        // 70), 2 of width (140 / 70), 50 twips per mm across and 60 down. Vertically: 2 pixels of
        // height and 30 twips across.
        c.setLetterHeightPixelHorrizontal(350);
        c.setLetterWidthPixelHorrizontal(140);
        c.setBoxWidthTwipsHorrizontal(7500);
        c.setBoxWidthMmHorrizontal(150);
        c.setBoxHeightTwipsHorrizontal(6000);
        c.setBoxHeightMmHorrizontal(100);
        c.setLetterHeightPixelVertical(140);
        c.setBoxWidthTwipsVertical(3000);
        c.setBoxWidthMmVertical(100);
        c.setSelectedTestResolutionMode(0);
        c.SwapOptions();
    }
    void TearDown() override { gAppOptions.reset(); }

    CCalibrationOptions& calibration() { return gAppOptions->Calibration(); }
};

}  // namespace

TEST(RoundTo, HalfUp) {
    const struct {
        double value;
        // A half goes up, not away from zero: -2.5 becomes -2.
        double expected;
    } cases[] = {{2.5, 3}, {2.4999, 2}, {-2.5, -2}, {-2.6, -3}, {0.5, 1}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundTo(c.value, 1), c.expected) << c.value;
    }
    // The second argument is the number of parts per unit: 1.25 * 10 = 12.5 goes to 13, which is
    // 1.3.
    EXPECT_DOUBLE_EQ(RoundTo(1.25, 10), 1.3);
}

TEST_F(UnitConversions, LetterPixelsRoundHalfUp) {
    EXPECT_EQ(MmToLetterHeightPx(10), 50);
    EXPECT_EQ(MmToLetterWidthPx(0.25), 1);  // 0.5 goes up
    EXPECT_EQ(MmToLetterWidthPx(1.25), 3);  // 2.5 goes up
    EXPECT_EQ(MmToLetterWidthPx(1.24), 2);
    EXPECT_EQ(MmToLetterHeightPx(70), 350);
}

TEST_F(UnitConversions, TwipsRoundTiesToEven) {
    const struct {
        double mm;
        // At 50 twips per mm, 0.25 mm is 12.5 and goes to the even 12, while 0.75 mm is 37.5 and
        // goes to 38.
        int twips;
    } x[] = {{10, 500}, {0.25, 12}, {0.75, 38}, {1.25, 62}, {1.75, 88}, {-0.25, -12}};
    for (const auto& c : x) {
        EXPECT_EQ(MmToTwipsX(c.mm), c.twips) << c.mm;
    }
    // 60 twips per millimetre vertically: 0.125 mm is 7.5 twips, tie to 8; 0.375 mm is 22.5, tie to 22.
    EXPECT_EQ(MmToTwipsY(0.125), 8);
    EXPECT_EQ(MmToTwipsY(0.375), 22);
    const struct {
        double twips;
        int mm;
    } back[] = {{25, 0}, {75, 2}, {125, 2}, {500, 10}, {74, 1}};
    for (const auto& c : back) {
        EXPECT_EQ(TwipsToMmX(c.twips), c.mm) << c.twips;
    }
}

TEST_F(UnitConversions, FollowTheSelectedOrientation) {
    calibration().setSelectedTestResolutionMode(1);
    calibration().SwapOptions();
    EXPECT_EQ(MmToLetterHeightPx(10), 20);
    EXPECT_EQ(MmToTwipsX(10), 300);
    calibration().setSelectedTestResolutionMode(0);
    calibration().SwapOptions();
    EXPECT_EQ(MmToLetterHeightPx(10), 50);
}

TEST_F(UnitConversions, UncalibratedSetRaisesArithmeticErrors) {
    calibration().setBoxWidthMm(0);
    // 10 / 0 and 0 / 0 raise different errors, the second an overflow.
    EXPECT_EQ(vbErrorOf([] { MmToTwipsX(10); }), VbError::DivisionByZero);
    EXPECT_EQ(vbErrorOf([] { MmToTwipsX(0); }), VbError::Overflow);
    // The width in mm is made valid again, so that the next error can come only from the zero
    // twips.
    calibration().setBoxWidthMm(150);
    calibration().setBoxWidthTwips(0);
    EXPECT_EQ(vbErrorOf([] { TwipsToMmX(5); }), VbError::DivisionByZero);
    calibration().setBoxHeightMm(0);
    EXPECT_EQ(vbErrorOf([] { MmToTwipsY(1); }), VbError::DivisionByZero);
    EXPECT_EQ(vbErrorOf([] { MmToLetterHeightPx(1e12); }), VbError::Overflow);
}

// The quotient is formed first, so a zero divisor raises an error where atan2 would give 90
// degrees.
TEST(AngleDegrees, UsesArctangentOfTheQuotient) {
    EXPECT_NEAR(AngleDegrees(1, 1), 45, 1e-12);
    EXPECT_NEAR(AngleDegrees(-1, 1), -45, 1e-12);
    EXPECT_NEAR(AngleDegrees(std::sqrt(3.0), 1), 60, 1e-12);
    EXPECT_EQ(vbErrorOf([] { AngleDegrees(1, 0); }), VbError::DivisionByZero);
}
