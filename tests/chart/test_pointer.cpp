#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSignalSpy>
#include <cmath>

#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "support/chartcalibration.h"
#include "support/fakepostersurface.h"
#include "support/pixelprobe.h"
#include "support/vberrorof.h"

namespace {

constexpr double kTwips = 15;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kBlue = 0xFF0000;
const QRgb kMarker = qRgb(255, 0, 0);

QRgb rgb(int32_t colour) {
    return vb::toQColor(colour).rgb();
}

// A 1920 x 1080 picture on the calibrated monitor, scale columns of 1500 and margins of 600, black Sloan
// letters and blue scale values on white. At 6 m the LogMAR chart has 17 rows (rows 1 to 4 with 1, 1, 2,
// 2 letters, 5 and 6 with 3, 7 with 4, the rest 5), paged from the bottom: page 1 rows 9-17, 2 9-16,
// 3 9-15, 4 9-14, 5 8-13, 6 8-12, ..., 17 row 1. The flag chart at 6 m has the same sizes, rows 1 to 10
// with 1, 2, 2, 2, 3, 3, 4, 5, 7, 9 letters and row r of r letters from row 11, one row a page or, with
// NumRows 0, pages 5 rows 5-6, 6 rows 6-8, 7 rows 7-10, 8 rows 8-13.
class Pointer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PixelProbe::loadBuiltFonts());
        useChartCalibration();
        gAppOptions->setTestDistanceMeter(6);
        poster.setPosterSize(surface);
        poster.setPosterLeftMargin(1500);
        poster.setPosterRightMargin(1500);
        poster.setPosterTopMargin(600);
        poster.setPosterBottomMargin(600);
        poster.setPosterBackColor(kWhite);
        poster.setLetterForeColor(kBlack);
        poster.setScaleForeColor(kBlue);
        poster.setLeftScaleType(3);
        poster.setRightScaleType(0);
        poster.setOptoType(2);
        poster.setNumMaxLettersForRow(5);
        poster.setContrastTestDistance(1);
        poster.setContrastTestVisus(0.04);
    }
    void TearDown() override { gAppOptions.reset(); }

    void prepare(int32_t testType, int32_t numRows) {
        poster.setTestType(testType);
        poster.setNumRows(numRows);
        poster.PrepareTest();
    }
    void prepareLogMar() {
        prepare(1, 0);
        ASSERT_EQ(poster.pages().count(), 17);
        ASSERT_EQ(poster.pages().item(5)->StartIndex(), 8);
        ASSERT_EQ(poster.pages().item(5)->EndIndex(), 13);
        ASSERT_EQ(poster.rows().item(8)->Letters()->count(), 5);
    }
    void prepareFlag(int32_t numRows) {
        prepare(3, numRows);
        ASSERT_EQ(poster.pages().count(), 17);
        ASSERT_EQ(poster.rows().item(9)->Letters()->count(), 7);
    }

    void show(int32_t page) {
        surface.picture().setPicture(QImage());
        poster.ShowTest(page, -1, -1);
    }

    // A red blot in the background picture: a page drawn after clearing it leaves none.
    void markBackground() {
        QImage marked = surface.picture().image();
        QPainter(&marked).fillRect(0, 0, 4, 4, kMarker);
        surface.picture().setPicture(marked);
    }
    bool markerShows() { return PixelProbe::colourCount(surface.picture().image(), kMarker) > 0; }

    const CLetter& letter(int32_t row, int32_t col) const {
        return *poster.rows().item(row)->Letters()->item(col);
    }
    // The font cell of a drawn letter in pixels, its top at the row's top, 5 twips and a box height above
    // its cursor line.
    QRect letterCell(int32_t row, int32_t col) const {
        const CTestScaleItem& r = *poster.rows().item(row);
        const CLetter& l = letter(row, col);
        const double top = l.CursorTop() - 5 - r.BoxSizeHeightTwips();
        return QRect(int(std::lround(l.Left() / kTwips)), int(std::lround(top / kTwips)),
                     vb::CLng(r.LetterSizeWidthPixel()), vb::CLng(r.LetterSizeHeightPixel()));
    }

    FakePosterSurface surface{28800, 16200};
    CPoster poster;
};

// A mover case: the page shown and the letter pointed before, the direction, and the page, row and
// position expected after.
struct Step {
    int32_t page;
    int32_t row;
    int32_t col;
    int32_t direction;
    int32_t toPage;
    int32_t toRow;
    int32_t toCol;
};

enum class Mover { Cursor, Mask, CursorFromTop, MaskFromTop };

const char* nameOf(Mover m) {
    switch (m) {
        case Mover::Cursor:
            return "MoveCursor";
        case Mover::Mask:
            return "MoveMask";
        case Mover::CursorFromTop:
            return "MoveCursorFromTop";
        case Mover::MaskFromTop:
            return "MoveMaskFromTop";
    }
    return "";
}

}  // namespace

class PointerMoves : public Pointer {
protected:
    // Each case from its own page shown, with a marked background picture and the cursor shape elsewhere;
    // then the pointer, the page drawn (once for a page change, twice for MoveMask's, whose first drawing
    // shows the letter pointed before), and the cursor under the letter or the letter's ink alone.
    void run(Mover mover, const Step& k) {
        SCOPED_TRACE(testing::Message() << nameOf(mover) << " from page " << k.page << " (" << k.row << ", "
                                        << k.col << ") direction " << k.direction);
        show(k.page);
        markBackground();
        poster.setCursorRowIndex(k.row);
        poster.setCursorColIndex(k.col);
        surface.cursor = {-1, -1, -1, false};
        const int shows = surface.pictureShows;
        const bool cursor = mover == Mover::Cursor || mover == Mover::CursorFromTop;
        switch (mover) {
            case Mover::Cursor:
                poster.MoveCursor(99, k.direction);
                break;
            case Mover::Mask:
                poster.MoveMask(99, k.direction);
                break;
            case Mover::CursorFromTop:
                poster.MoveCursorFromTop(99, k.direction);
                break;
            case Mover::MaskFromTop:
                poster.MoveMaskFromTop(99, k.direction);
                break;
        }
        EXPECT_EQ(poster.CursorRowIndex(), k.toRow);
        EXPECT_EQ(poster.CursorColIndex(), k.toCol);
        EXPECT_EQ(poster.CurrentScrollIndex(), k.toPage);
        EXPECT_EQ(poster.CurrentStartIndex(), poster.pages().item(k.toPage)->StartIndex());
        EXPECT_EQ(poster.CurrentEndIndex(), poster.pages().item(k.toPage)->EndIndex());
        const bool pageChanged = k.toPage != k.page;
        int draws = pageChanged ? 1 : 0;
        if (!cursor) {
            draws = mover == Mover::Mask && pageChanged ? 2 : 1;
        }
        EXPECT_EQ(surface.pictureShows - shows, draws);
        EXPECT_EQ(markerShows(), draws == 0);
        if (cursor) {
            const CLetter& l = letter(k.toRow, k.toCol);
            EXPECT_EQ(surface.cursor.left, l.CursorLeft());
            EXPECT_EQ(surface.cursor.top, l.CursorTop());
            EXPECT_EQ(surface.cursor.width, l.CursorWidth());
            EXPECT_TRUE(surface.cursor.visible);
            EXPECT_GT(l.CursorWidth(), 0);
        } else {
            // A letter off the page drawn is not inked at all.
            const QRect ink = PixelProbe::colourBounds(surface.picture().image(), rgb(kBlack));
            if (k.toRow < poster.CurrentStartIndex() || k.toRow > poster.CurrentEndIndex()) {
                EXPECT_TRUE(ink.isNull());
            } else {
                ASSERT_FALSE(ink.isNull());
                EXPECT_TRUE(letterCell(k.toRow, k.toCol).adjusted(-1, -1, 1, 1).contains(ink))
                    << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
            }
            EXPECT_FALSE(surface.cursor.visible);
        }
    }
};

// The charts paged from the bottom: back is the page above (a higher number), forward the page below.
const Step kFromBottom[] = {
    // home, whatever was pointed
    {5, 12, 3, 0, 5, 8, 1},
    {5, 0, 0, 0, 5, 8, 1},
    // within a row and across rows
    {5, 10, 3, 1, 5, 10, 2},
    {5, 10, 1, 1, 5, 9, 5},
    {5, 10, 2, 2, 5, 10, 3},
    {5, 10, 5, 2, 5, 11, 1},
    // back across pages: the old row is the new page's first row, or the row above it is
    {2, 9, 1, 1, 3, 9, 1},
    {4, 9, 1, 1, 5, 8, 5},
    {16, 2, 1, 1, 17, 1, 1},
    // forward across pages
    {5, 13, 5, 2, 4, 14, 1},
    {2, 16, 5, 2, 1, 17, 1},
    // the ends of the reading order: nothing moves
    {1, 17, 5, 2, 1, 17, 5},
    {17, 1, 1, 1, 17, 1, 1},
    // another direction
    {5, 10, 3, 7, 5, 10, 3},
    {5, 10, 3, -1, 5, 10, 3},
    // off the page shown: the tables work on row and position alone
    {5, 15, 2, 2, 5, 15, 3},
    {5, 0, 0, 1, 6, 8, 5},
    // steps that would lead outside the chart point at the first letter of the page shown
    {5, 12, 9, 1, 5, 8, 1},
    {5, 40, 3, 2, 4, 9, 1},
    {5, 40, 3, 1, 5, 8, 1},
    {5, 6, 9, 7, 5, 8, 1},
};

// The charts paged from the top, one row a page: back is the page before, forward the page after.
const Step kFromTop[] = {
    {9, 9, 4, 0, 9, 9, 1},
    {9, 9, 4, 1, 9, 9, 3},
    {9, 9, 3, 2, 9, 9, 4},
    // back from the row's first letter: the page before, at the last letter of its row
    {9, 9, 1, 1, 8, 8, 5},
    {2, 2, 1, 1, 1, 1, 1},
    {9, 9, 7, 2, 10, 10, 1},
    {16, 16, 16, 2, 17, 17, 1},
    {1, 1, 1, 1, 1, 1, 1},
    {17, 17, 17, 2, 17, 17, 17},
    {9, 9, 4, 5, 9, 9, 4},
    // a pointer below the row shown goes up the rows
    {9, 11, 11, 2, 9, 10, 9},
    {9, 0, 0, 1, 8, 8, 1},
    {9, 40, 2, 1, 9, 9, 1},
    {17, 30, 3, 2, 17, 17, 1},
};

TEST_F(PointerMoves, ChartsPagedFromTheBottom) {
    prepareLogMar();
    for (Mover m : {Mover::Cursor, Mover::Mask}) {
        for (const Step& k : kFromBottom) {
            run(m, k);
        }
    }
}

TEST_F(PointerMoves, ChartsPagedFromTheTopOneRowAPage) {
    prepareFlag(1);
    for (Mover m : {Mover::CursorFromTop, Mover::MaskFromTop}) {
        for (const Step& k : kFromTop) {
            run(m, k);
        }
    }
}

// Pages of several rows: a back step compares with the last row of the page stepped to.
TEST_F(PointerMoves, FromTopBackStepComparesWithThePageSteppedTo) {
    prepareFlag(0);
    ASSERT_EQ(poster.pages().item(6)->StartIndex(), 6);
    ASSERT_EQ(poster.pages().item(6)->EndIndex(), 8);
    ASSERT_EQ(poster.pages().item(7)->StartIndex(), 7);
    const Step cases[] = {
        {7, 7, 1, 1, 6, 6, 3},
        {7, 8, 1, 1, 6, 6, 3},
        {7, 9, 1, 1, 6, 8, 5},
        {7, 7, 4, 2, 8, 8, 1},
    };
    for (Mover m : {Mover::CursorFromTop, Mover::MaskFromTop}) {
        for (const Step& k : cases) {
            run(m, k);
        }
    }
}

// The contrast chart, paged from the top too, goes through its letters in the same order.
TEST_F(PointerMoves, ContrastChartOneRowAPage) {
    poster.setNumMaxLettersForRow(6);
    prepare(5, 1);
    ASSERT_EQ(poster.pages().count(), 8);
    const Step cases[] = {
        {3, 3, 1, 1, 2, 2, 6},
        {3, 3, 6, 2, 4, 4, 1},
        {8, 8, 6, 2, 8, 8, 6},
    };
    for (const Step& k : cases) {
        run(Mover::CursorFromTop, k);
    }
}

// Nothing to point at: a chart without pages, and a page whose rows have no letters.
TEST_F(PointerMoves, AChartWithoutLettersPointsNowhereAndNothingFails) {
    poster.setNumMaxLettersForRow(2);
    prepare(5, 1);
    ASSERT_EQ(poster.pages().count(), 0);
    poster.setCursorRowIndex(3);
    poster.setCursorColIndex(2);
    surface.cursor = {-1, -1, -1, false};
    for (int32_t direction : {0, 1, 2, 5}) {
        EXPECT_EQ(vbErrorOf([&] { poster.MoveCursor(1, direction); }), 0);
        EXPECT_EQ(vbErrorOf([&] { poster.MoveMask(1, direction); }), 0);
        EXPECT_EQ(vbErrorOf([&] { poster.MoveCursorFromTop(1, direction); }), 0);
        EXPECT_EQ(vbErrorOf([&] { poster.MoveMaskFromTop(1, direction); }), 0);
        EXPECT_EQ(poster.CursorRowIndex(), 0);
        EXPECT_EQ(poster.CursorColIndex(), 0);
    }
    EXPECT_FALSE(surface.cursor.visible);
}

class LetterHits : public Pointer {
protected:
    void SetUp() override {
        Pointer::SetUp();
        prepareLogMar();
        show(5);
    }
    // The letter LetterClicked reports for the point, or (0, 0) for none.
    std::pair<int32_t, int32_t> click(int32_t page, int32_t x, int32_t y) {
        QSignalSpy spy(&poster, &CPoster::LetterClick);
        EXPECT_EQ(vbErrorOf([&] { poster.LetterClicked(page, x, y); }), 0);
        if (spy.isEmpty()) {
            return {0, 0};
        }
        EXPECT_EQ(spy.count(), 1);
        return {spy.at(0).at(0).toInt(), spy.at(0).at(1).toInt()};
    }
};

// The square of letter 2 of row 10: from its cursor's left to its right end, from its width above the
// cursor line down to the line, bounds included; below it the gap to the next row's squares.
TEST_F(LetterHits, EdgesOfTheHitSquareAndTheGapBelow) {
    const CLetter& l = letter(10, 2);
    const int32_t left = l.CursorLeft();
    const int32_t right = l.CursorLeft() + l.CursorWidth();
    const int32_t bottom = l.CursorTop();
    const int32_t top = bottom - l.CursorWidth();
    const int32_t mx = (left + right) / 2;
    const int32_t my = (top + bottom) / 2;
    const CLetter& below = letter(11, 2);
    const int32_t belowTop = below.CursorTop() - below.CursorWidth();
    const int32_t bx = below.CursorLeft() + 1;
    ASSERT_GT(belowTop, bottom + 300);
    const struct {
        int32_t x;
        int32_t y;
        int32_t row;
        int32_t col;
    } cases[] = {
        {left, my, 10, 2},        {left - 1, my, 0, 0},   {right, my, 10, 2},        {right + 1, my, 0, 0},
        {mx, top, 10, 2},         {mx, top - 1, 0, 0},    {mx, bottom, 10, 2},       {mx, bottom + 1, 0, 0},
        {left, top, 10, 2},       {right, bottom, 10, 2}, {left - 1, top - 1, 0, 0}, {mx, bottom + 300, 0, 0},
        {bx, belowTop - 1, 0, 0}, {bx, belowTop, 11, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "at " << k.x << ", " << k.y);
        EXPECT_EQ(click(5, k.x, k.y), std::make_pair(k.row, k.col));
    }
}

// Overlapping squares: the lower row index wins, then the lower position.
TEST_F(LetterHits, OverlapGoesToTheLowerRowThenTheLowerPosition) {
    const CLetter& target = letter(10, 2);
    const auto overlay = [&](int32_t row, int32_t col) {
        CLetter& l = *poster.rows().item(row)->Letters()->item(col);
        l.setCursorLeft(target.CursorLeft());
        l.setCursorTop(target.CursorTop());
        l.setCursorWidth(target.CursorWidth());
    };
    overlay(10, 4);
    overlay(11, 1);
    const int32_t x = target.CursorLeft() + 1;
    const int32_t y = target.CursorTop() - 1;
    EXPECT_EQ(click(5, x, y), std::make_pair(10, 2));
    poster.rows().item(10)->Letters()->item(2)->setCursorLeft(-10000);
    EXPECT_EQ(click(5, x, y), std::make_pair(10, 4));
    poster.rows().item(10)->Letters()->item(4)->setCursorLeft(-10000);
    EXPECT_EQ(click(5, x, y), std::make_pair(11, 1));
}

// Only the rows of the page named count; a page the chart does not have, and a letter without a glyph,
// give no event and no error.
TEST_F(LetterHits, PagesOutsideAndLettersWithoutAGlyphAreNoHit) {
    const CLetter& l = letter(8, 3);
    const int32_t x = l.CursorLeft() + 10;
    const int32_t y = l.CursorTop() - 10;
    EXPECT_EQ(click(5, x, y), std::make_pair(8, 3));
    EXPECT_EQ(click(4, x, y), std::make_pair(0, 0));
    for (int32_t page : {0, -1, 18, 1000}) {
        EXPECT_EQ(click(page, x, y), std::make_pair(0, 0));
    }
    poster.rows().item(8)->Letters()->item(3)->setLetter(QString());
    EXPECT_EQ(click(5, x, y), std::make_pair(0, 0));

    poster.setNumMaxLettersForRow(2);
    prepare(5, 1);
    ASSERT_EQ(poster.pages().count(), 0);
    EXPECT_EQ(click(1, x, y), std::make_pair(0, 0));
}

// Two decimals, halves to even on the exact binary value; 0 for a chart without rows, and for row 0 of the
// left scale value; an error for a row or letter the chart does not have.
TEST_F(Pointer, RowResults) {
    CPoster empty;
    EXPECT_EQ(empty.getProgressionItemVisus(1), 0);
    EXPECT_EQ(empty.getProgressionItemVisusLogMarForETDRS(3), 0);
    EXPECT_EQ(empty.getProgressionItemContrastPercent(1, 1), 0);

    prepareLogMar();
    CTestScaleItem& row = *poster.rows().item(6);
    CLetter& l = *row.Letters()->item(2);
    const struct {
        double value;
        double rounded;
    } cases[] = {
        {0.125, 0.12},  {0.375, 0.38},   {0.625, 0.62}, {2.675, 2.67},
        {0.1259, 0.13}, {-0.125, -0.12}, {1.0, 1.0},    {0.1250001, 0.13},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        row.setVisus(k.value);
        row.setLeftScaleValue(k.value);
        l.setContrastPercent(k.value);
        EXPECT_EQ(poster.getProgressionItemVisus(6), k.rounded);
        EXPECT_EQ(poster.getProgressionItemVisusLogMarForETDRS(6), k.rounded);
        EXPECT_EQ(poster.getProgressionItemContrastPercent(6, 2), k.rounded);
    }
    EXPECT_EQ(poster.getProgressionItemVisusLogMarForETDRS(0), 0);
    EXPECT_EQ(poster.getProgressionItemVisusLogMarForETDRS(-2), 0);
    constexpr int kOut = VbError::SubscriptOutOfRange;
    EXPECT_EQ(vbErrorOf([&] { poster.getProgressionItemVisus(0); }), kOut);
    EXPECT_EQ(vbErrorOf([&] { poster.getProgressionItemVisus(18); }), kOut);
    EXPECT_EQ(vbErrorOf([&] { poster.getProgressionItemVisusLogMarForETDRS(18); }), kOut);
    EXPECT_EQ(vbErrorOf([&] { poster.getProgressionItemContrastPercent(0, 1); }), kOut);
    EXPECT_EQ(vbErrorOf([&] { poster.getProgressionItemContrastPercent(6, 4); }), kOut);
    EXPECT_EQ(vbErrorOf([&] { poster.getProgressionItemContrastPercent(6, 0); }), kOut);
}
