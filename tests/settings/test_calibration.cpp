/*
 * Checks how calibration options keep one set for landscape, one for portrait and a current set
 * that the plain getters read. SwapOptions fills the current set from the one the mode selects,
 * and storeCurrent carries edits the other way. Without storeCurrent, edits to the current set
 * last only until the next swap.
 */
#include <gtest/gtest.h>

#include "core/ccalibrationoptions.h"

namespace {

CalibrationSet setOf(double base) {
    return {base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8};
}

CalibrationSet currentThroughGetters(const CCalibrationOptions& c) {
    CalibrationSet s;
    s.LetterHeightMm = c.LetterHeightMm();
    s.LetterWidthMm = c.LetterWidthMm();
    s.LetterHeightPixel = c.LetterHeightPixel();
    s.LetterWidthPixel = c.LetterWidthPixel();
    s.BoxHeightTwips = c.BoxHeightTwips();
    s.BoxWidthTwips = c.BoxWidthTwips();
    s.BoxHeightMm = c.BoxHeightMm();
    s.BoxWidthMm = c.BoxWidthMm();
    return s;
}

}  // namespace

TEST(CCalibrationOptions, StartsEmptyInLandscape) {
    CCalibrationOptions c;
    EXPECT_EQ(c.SelectedTestResolutionMode(), 0);
    EXPECT_EQ(c.ResWidth(), 0);
    EXPECT_EQ(c.ResHeight(), 0);
    EXPECT_EQ(c.current(), CalibrationSet{});
}

TEST(CCalibrationOptions, SwapOptionsCopiesTheSelectedSet) {
    // Mode 0 selects the horizontal set; 1 and even the odd values -1 and 7 select the vertical
    // one.
    const struct {
        int mode;
        bool horizontal;
    } cases[] = {{0, true}, {1, false}, {-1, false}, {7, false}};
    for (const auto& k : cases) {
        CCalibrationOptions c;
        c.horizontal() = setOf(10);
        c.vertical() = setOf(20);
        c.setLetterHeightMmHorrizontal(70);
        c.setBoxWidthTwipsVertical(9000);
        c.setSelectedTestResolutionMode(k.mode);
        c.SwapOptions();
        c.SwapOptions();  // twice is the same as once
        // Taken from the stored set after the edits above, so 70 or 9000 has to come through the
        // swap too.
        const CalibrationSet& expected = k.horizontal ? c.horizontal() : c.vertical();
        EXPECT_EQ(currentThroughGetters(c), expected) << k.mode;
        EXPECT_EQ(c.LetterHeightMmHorrizontal(), 70);
        EXPECT_EQ(c.BoxWidthTwipsVertical(), 9000);
    }
}

TEST(CCalibrationOptions, CurrentSetIsLostAtTheNextSwapAndNeverWritesBack) {
    CCalibrationOptions c;
    c.horizontal() = setOf(10);
    c.vertical() = setOf(20);
    c.SwapOptions();
    c.setBoxWidthMm(999);
    c.setLetterHeightPixel(999);
    EXPECT_EQ(c.horizontal(), setOf(10));
    c.SwapOptions();
    EXPECT_EQ(c.BoxWidthMm(), setOf(10).BoxWidthMm);
    EXPECT_EQ(c.LetterHeightPixel(), setOf(10).LetterHeightPixel);
}

TEST(CCalibrationOptions, ConfirmedCalibrationServesTheNextSwapAtOnce) {
    CCalibrationOptions c;
    c.horizontal() = setOf(10);
    c.vertical() = setOf(20);
    c.SwapOptions();
    c.setBoxWidthMm(151);
    c.setLetterHeightPixel(352);
    c.storeCurrent();
    // Emptied so that 151 and 352 can only come back from the stored set. Mode is 0, so the
    // vertical set has to stay as it was.
    c.current() = {};
    c.SwapOptions();
    EXPECT_EQ(c.BoxWidthMm(), 151);
    EXPECT_EQ(c.LetterHeightPixel(), 352);
    EXPECT_EQ(c.vertical(), setOf(20));
}
