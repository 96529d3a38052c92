/*
 * Tests for the free drawing functions of the platform layer: fonts, text on a PictureSurface,
 * blended pixels, antialiased lines, polygons and labelled bars. The tests that use a
 * PictureSurface bring it to a known state through the fixture, call one function, then read
 * pixels back and compare them with exact positions, while the pixel and line tests work on a bare
 * QImage. Exact rectangles are possible because the KELDAFONT letters used here ink their whole
 * cell. Several tests also check what a call leaves behind on the surface: fore colour, selected
 * font and background picture.
 */
#include "platform/api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "platform/vberror.h"
#include "support/pixelprobe.h"

using PixelProbe::inkBounds;

namespace {

constexpr int32_t kBlue = 0xFF0000;  // 0x00BBGGRR
constexpr int32_t kRed = 0x0000FF;
const QRgb kWhite = qRgb(255, 255, 255);

// Shared by the tests that need a PictureSurface. A fatal failure in SetUp keeps the test body
// from running, so no test measures text in a substitute face when the fonts didn't load.
class Api : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PixelProbe::loadBuiltFonts()); }

    // A white surface in pixel scale with a font of its own selected.
    static void prepare(PictureSurface& surface, int width, int height) {
        // Cls comes last so that it clears the surface at its new size. The 11 pixel font differs
        // from the sizes the tests draw with, 14 and 20, so a function that left its own font
        // selected would be noticed.
        surface.resize(width, height);
        surface.setScaleMode(PictureSurface::ScaleMode::Pixels);
        surface.setFont(FontCell(QStringLiteral("Liberation Sans"), 11));
        surface.Cls();
    }
};

// The two colour formats hold red and blue at opposite ends, so each byte is moved by hand: kBlue,
// 0xFF0000, gives red 0, green 0 and blue 255.
QRgb rgb(int32_t vbColor) {
    return qRgb(vbColor & 0xFF, (vbColor >> 8) & 0xFF, (vbColor >> 16) & 0xFF);
}

// The pixels where two images differ, as their bounding rectangle inside the area.
QRect differenceBounds(const QImage& a, const QImage& b, const QRect& area) {
    // Each difference becomes a black pixel on a white canvas, so inkBounds can measure it
    // whatever the two colours were. The loops run over the size of a, so b must be at least as
    // large.
    QImage diff = PixelProbe::blank(a.width(), a.height());
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                diff.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }
    return inkBounds(diff, kWhite, area);
}

}  // namespace

// A width of 0 leaves the face its natural proportions, here 40 by 40, while 25 squeezes only the
// width. The 3 is the margin around the rendered letter, hence the corner at (3, 3).
TEST_F(Api, CreateFontWrapperGivesTheCellAskedFor) {
    const FontCell natural = CreateFontWrapper(40, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("KELDAFONT"));
    const FontCell narrow = CreateFontWrapper(40, 25, 0, 0, 0, 0, 0, 0, QStringLiteral("KELDAFONT"));
    EXPECT_EQ(inkBounds(PixelProbe::render(natural, QStringLiteral("P"), 3)), QRect(3, 3, 40, 40));
    EXPECT_EQ(inkBounds(PixelProbe::render(narrow, QStringLiteral("P"), 3)), QRect(3, 3, 25, 40));
}

// A single -1 is an ordinary coordinate that puts the text one pixel off the edge. With both at
// -1, three letters of 20 pixels are centred in 200 by 100: (200 - 60) / 2 = 70 and (100 - 20) / 2
// = 40.
TEST_F(Api, DrawTextInPictureCentresOnlyWhenBothAreMinusOne) {
    PictureSurface probe;
    // At 15 twips a pixel the last case gives (750 - 10) / 15 = 49.33, so row 49 instead of the 40
    // of pixel mode: half the text height counts as 10 twips there, not as 10 pixels.
    const double tpp = Twips::perPixel(&probe);
    const struct {
        PictureSurface::ScaleMode mode;
        int x, y;
        QRect cell;
    } cases[] = {
        {PictureSurface::ScaleMode::Pixels, -1, 7, QRect(-1, 7, 60, 20)},
        {PictureSurface::ScaleMode::Pixels, 7, -1, QRect(7, -1, 60, 20)},
        {PictureSurface::ScaleMode::Pixels, 12, 30, QRect(12, 30, 60, 20)},
        {PictureSurface::ScaleMode::Pixels, -1, -1, QRect(70, 40, 60, 20)},
        // The 20 pixels of height are taken off the middle in twips.
        {PictureSurface::ScaleMode::Twips, -1, -1,
         QRect(70, int(std::nearbyint((100 * tpp / 2 - 10) / tpp)), 60, 20)},
    };
    for (const auto& k : cases) {
        PictureSurface surface;
        prepare(surface, 200, 100);
        surface.setScaleMode(k.mode);
        // This dot lies outside all the expected cells, so the bounds below match only if the call
        // clears the surface before it writes.
        surface.PSet(199, 99, 0);
        DrawTextInPicture(surface, 20, QStringLiteral("HEH"), kBlue, QStringLiteral("KELDAFONT"), k.x, k.y);
        const QImage& image = surface.image();
        // Text that starts at -1 loses its first column or row: the cell (-1, 7, 60, 20) shows as
        // (0, 7, 59, 20).
        EXPECT_EQ(inkBounds(image), k.cell.intersected(image.rect())) << k.x << "," << k.y;
        // A point inside the first letter, 18 across and 10 down its 20 pixel cell. It stays on
        // the image even when the cell starts at -1.
        EXPECT_EQ(image.pixel(k.cell.x() + 18, k.cell.y() + 10), rgb(kBlue));
        // The fore colour stays changed after the call and the result is stored as the background
        // picture, but the caller's font is selected again.
        EXPECT_EQ(surface.ForeColor(), kBlue);
        EXPECT_EQ(surface.picture(), image);
        EXPECT_EQ(surface.currentFont().family(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(surface.currentFont().cellHeight(), 11);
    }
}

// The comparison is strict: text of 100 pixels does not fit in 100, only in 101. The answer is the
// same in both scale modes.
TEST_F(Api, TextFitsOnlyWhenNarrowerThanTheSurface) {
    // "CDHKN" at 20 pixels is 100 pixels wide.
    const struct {
        PictureSurface::ScaleMode mode;
        int surfaceWidth;
        bool fits;
    } cases[] = {
        {PictureSurface::ScaleMode::Pixels, 99, false}, {PictureSurface::ScaleMode::Pixels, 100, false},
        {PictureSurface::ScaleMode::Pixels, 101, true}, {PictureSurface::ScaleMode::Twips, 100, false},
        {PictureSurface::ScaleMode::Twips, 101, true},
    };
    for (const auto& k : cases) {
        PictureSurface surface;
        prepare(surface, k.surfaceWidth, 50);
        surface.setScaleMode(k.mode);
        // The call must also wipe this dot, as the ink count of 0 shows: it measures the text and
        // leaves an empty surface.
        surface.PSet(1, 1, 0);
        EXPECT_EQ(
            TextFitsInPicture(surface, 20, QStringLiteral("CDHKN"), kBlue, QStringLiteral("KELDAFONT"), 3, 4),
            k.fits)
            << k.surfaceWidth;
        // The centred start is left in CurrentX in the units of the scale mode, and the 3 and 4
        // passed in have no part in it. A width of 99 gives -0.5 pixels; 101 in twips gives 0.5
        // pixels, which is 7.5 at 15 twips a pixel.
        EXPECT_DOUBLE_EQ(surface.CurrentX(), (k.surfaceWidth - 100) / 2.0 * surface.unitsPerPixel());
        EXPECT_EQ(PixelProbe::inkCount(surface.image()), 0);
        EXPECT_EQ(surface.currentFont().cellHeight(), 11);
    }
}

TEST_F(Api, DrawTextAtAddsBlackTextWithTheCellWidthBeforeItsHeight) {
    PictureSurface surface;
    prepare(surface, 120, 80);
    surface.setForeColor(kBlue);
    // Unlike DrawTextInPicture, this call adds to what is there, so the red dot has to survive.
    // The area of 90 by 60 below keeps the dot out of the measured ink.
    surface.PSet(100, 70, kRed);
    // The arguments 30, 14, 10, 20 are cell width, cell height, x and y; swapping the first two
    // would give a box of 14 by 30.
    DrawTextAt(surface, QStringLiteral("H"), QStringLiteral("KELDAFONT"), 30, 14, 10, 20);
    EXPECT_EQ(inkBounds(surface.image(), kWhite, QRect(0, 0, 90, 60)), QRect(10, 20, 30, 14));
    EXPECT_EQ(surface.Point(11, 21), 0);
    EXPECT_EQ(surface.Point(100, 70), kRed);
    EXPECT_EQ(surface.ForeColor(), 0);
    EXPECT_EQ(surface.picture(), surface.image());
    EXPECT_EQ(surface.currentFont().cellHeight(), 11);
}

TEST(BlendPixel, MixesEachChannelAndRoundsTiesToEven) {
    // Each expected value is old + (color - old) * opacity, with ties going to the even number:
    // 127.5 gives 128, 0.5 gives 0, 1.5 gives 2 and 12.5 gives 12.
    const struct {
        int old, color;
        double opacity;
        int expected;
    } cases[] = {
        {0, 255, 0.5, 128}, {0, 1, 0.5, 0},     {1, 2, 0.5, 2},     {77, 200, 0, 77},
        {77, 200, 1, 200},  {10, 20, 0.25, 12}, {255, 0, 0.2, 204},
    };
    for (const auto& k : cases) {
        QImage image = PixelProbe::blank(3, 3, qRgb(k.old, k.old, k.old));
        BlendPixel(image, 1, 1, uint8_t(k.color), uint8_t(k.color), uint8_t(k.color), k.opacity);
        EXPECT_EQ(image.pixel(1, 1), qRgb(k.expected, k.expected, k.expected))
            << k.old << " with " << k.color << " at " << k.opacity;
        EXPECT_EQ(image.pixel(0, 0), qRgb(k.old, k.old, k.old));
    }
    // Three different channel values would reveal swapped channels, which the grey cases above
    // cannot. Halfway from 10 to 40 is 25, from 20 to 50 is 35 and from 30 to 60 is 45.
    QImage image = PixelProbe::blank(1, 1, qRgb(10, 20, 30));
    BlendPixel(image, 0, 0, 40, 50, 60, 0.5);
    EXPECT_EQ(image.pixel(0, 0), qRgb(25, 35, 45));
}

TEST(BlendPixel, OutsideChangesNothingAndAnOpacityBeyondOneOverflows) {
    QImage image = PixelProbe::blank(4, 4, qRgb(0, 0, 0));
    const QImage before = image;
    // One point just beyond each side; for a 4 by 4 image, 4 is the first column or row outside.
    for (const QPoint& p : {QPoint(-1, 0), QPoint(0, -1), QPoint(4, 0), QPoint(0, 4)}) {
        BlendPixel(image, int16_t(p.x()), int16_t(p.y()), 255, 0, 0, 0.5);
    }
    EXPECT_EQ(image, before);
    try {
        // From 0 towards 255 at opacity 1.5 the result would be 382.5, more than a channel byte
        // holds. FAIL is reached only when the call returns without throwing.
        BlendPixel(image, 0, 0, 255, 255, 255, 1.5);
        FAIL() << "no overflow";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), VbError::Overflow);
    }
}

// Whole numbers are the odd cases: even ones give 0 and odd ones give 1. The table agrees with v
// minus (v - 0.5) rounded to even: 3 gives 3 - 2 = 1, but 4 gives 4 - 4 = 0.
TEST(FracPart, IsWhatTheLineNeeds) {
    const struct {
        double v, expected;
    } cases[] = {{2.25, 0.25}, {4, 0},  {3, 1},     {-0.25, 0.75}, {0, 0},
                 {1, 1},       {-1, 1}, {2.5, 0.5}, {7.75, 0.75}};
    for (const auto& k : cases) {
        EXPECT_DOUBLE_EQ(FracPart(k.v), k.expected) << k.v;
    }
}

TEST(DrawLineAA, PaintsExactlyTheseFullColourPixels) {
    const struct {
        QPoint from, to;
        std::vector<QPoint> painted;
    } cases[] = {
        // A diagonal: each visited neighbour gets opacity 0 and keeps its colour.
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{3, 0}, {0, 3}, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        // Axis-parallel: a pen line that leaves out its end point.
        {{0, 5}, {10, 5}, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
        {{4, 8}, {4, 4}, {{4, 8}, {4, 7}, {4, 6}, {4, 5}}},
        {{6, 6}, {6, 6}, {}},
    };
    for (const auto& k : cases) {
        QImage image = PixelProbe::blank(12, 12);
        DrawLineAA(image, k.from.x(), k.from.y(), k.to.x(), k.to.y(), kRed);
        // Comparing whole images also proves that no other pixel was touched, not even by a faint
        // blend. With equal ends the list is empty and the image must stay blank.
        QImage expected = PixelProbe::blank(12, 12);
        for (const QPoint& p : k.painted) {
            expected.setPixel(p, rgb(kRed));
        }
        EXPECT_EQ(image, expected) << k.from.x() << "," << k.from.y() << " to " << k.to.x() << ","
                                   << k.to.y();
    }
}

TEST(DrawLineAA, ShallowLineWalksFromTheLeftEnd) {
    // From (10, 0) to (0, 4): x runs 0..10 while y starts at 4 and falls 0.4 a step.
    QImage forth = PixelProbe::blank(12, 6);
    QImage back = PixelProbe::blank(12, 6);
    DrawLineAA(forth, 10, 0, 0, 4, 0);
    DrawLineAA(back, 0, 4, 10, 0, 0);
    EXPECT_EQ(forth, back);
    // Black on white makes each grey 255 * (1 - opacity). At x = 1 the line is at y = 3.6, so row
    // 3 gets 0.4 and shows 153, and row 4 gets 0.6 and shows 102. At x = 5 it is at exactly 2, so
    // that pixel is full black.
    const struct {
        QPoint at;
        int grey;
    } cases[] = {
        {{0, 4}, 0},   {{0, 5}, 255}, {{1, 3}, 153}, {{1, 4}, 102},  {{2, 3}, 51},
        {{2, 4}, 204}, {{5, 2}, 0},   {{10, 0}, 0},  {{10, 1}, 255}, {{11, 0}, 255},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(forth.pixel(k.at), qRgb(k.grey, k.grey, k.grey)) << k.at.x() << "," << k.at.y();
    }
    EXPECT_EQ(inkBounds(forth), QRect(0, 0, 11, 5));
}

TEST(DrawLineAA, DifferencesBeyondShortsOverflow) {
    QImage image = PixelProbe::blank(2, 2);
    try {
        // The horizontal difference of 40000 exceeds 32767, the largest 16-bit signed value, so
        // the call must throw even though the image is only 2 by 2.
        DrawLineAA(image, 0, 0, 40000, 1, 0);
        FAIL() << "no overflow";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), VbError::Overflow);
    }
}

TEST_F(Api, FillPolygonCoversPixelCentresInsideAndOutlinesInTheForeColour) {
    // What a pixel should show: untouched, filled or outline. Where fill and outline meet, the
    // tables expect the fill, so red is left only along the edges that the fill excludes.
    enum Expect { White, Black, Red };
    const struct {
        const char* name;
        QVector<QPoint> points;
        int count;
        std::function<Expect(int, int)> at;
    } cases[] = {
        {"rectangle",
         {{2, 2}, {8, 2}, {8, 6}, {2, 6}},
         4,
         [](int x, int y) {
             // The corners span 2 to 8 and 2 to 6, but the fill leaves out the right and bottom
             // edges. It covers 6 by 4 pixels, and column 8 and row 6 belong to the pen.
             if (x >= 2 && x <= 7 && y >= 2 && y <= 5) {
                 return Black;
             }
             return (x == 8 && y >= 2 && y <= 6) || (y == 6 && x >= 2 && x <= 8) ? Red : White;
         }},
        {"first four of six",
         {{2, 2}, {8, 2}, {8, 6}, {2, 6}, {15, 15}, {0, 15}},
         4,
         [](int x, int y) {
             // The same picture as the plain rectangle, because a count of 4 must keep the last
             // two points out of both fill and outline.
             if (x >= 2 && x <= 7 && y >= 2 && y <= 5) {
                 return Black;
             }
             return (x == 8 && y >= 2 && y <= 6) || (y == 6 && x >= 2 && x <= 8) ? Red : White;
         }},
        // Centres on the slanted right edge are outside; the pen paints that edge just beyond them.
        {"triangle",
         {{0, 0}, {10, 0}, {0, 10}},
         3,
         [](int x, int y) { return x + y <= 9                          ? Black
                                   : x + y == 10 && x <= 10 && y <= 10 ? Red
                                                                       : White; }},
        // Half a pixel across the pen line goes to the larger coordinate: (1, 0.5) paints (1, 1).
        {"half-pixel steps",
         {{0, 0}, {4, 2}, {0, 2}},
         3,
         [](int x, int y) {
             // In row 1 the slanted edge is at x = 2, so only columns 0 and 1 are filled and the
             // pen paints (2, 1).
             if (y == 1 && x <= 1) {
                 return Black;
             }
             return (x == 0 && y == 0) || (x == 2 && y == 1) || (y == 2 && x <= 4) ? Red : White;
         }},
    };
    for (const auto& k : cases) {
        PictureSurface surface;
        prepare(surface, 16, 16);
        surface.setForeColor(kRed);
        FillPolygon(surface, k.points, k.count);
        const QImage& image = surface.image();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb want = k.at(x, y) == Black ? qRgb(0, 0, 0)
                                  : k.at(x, y) == Red ? rgb(kRed)
                                                      : kWhite;
                EXPECT_EQ(image.pixel(x, y), want) << k.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Api, FillPolygonUsesTheAlternateRule) {
    PictureSurface surface;
    prepare(surface, 41, 41);
    // A five-pointed star drawn in one stroke: its middle is crossed twice and stays empty.
    FillPolygon(surface, {{20, 0}, {32, 36}, {1, 14}, {39, 14}, {8, 36}}, 5);
    EXPECT_EQ(surface.Point(20, 20), 0xFFFFFF);
    EXPECT_EQ(surface.Point(20, 5), 0);
    EXPECT_EQ(surface.Point(8, 15), 0);
    EXPECT_EQ(surface.Point(30, 32), 0);
}

// The offsets are half the width turned at right angles to the bar, and their sign follows its
// direction: downwards gives 2, upwards with width 6 gives -3. They are reported unscaled, whereas
// the drawn x is scaled and then shifted: (100 - 2) * 2 + 10 = 206 and (100 + 2) * 2 + 10 = 214.
TEST_F(Api, DrawLabelledBarCornersAndOffsets) {
    const struct {
        QPoint from, to;
        int width;
        double xScale;
        int xOffset;
        int offsetX, offsetY;
        QRect bar;
    } cases[] = {
        {{100, 50}, {100, 150}, 4, 1, 0, 2, 0, QRect(QPoint(98, 50), QPoint(102, 150))},
        // Half of 5 and half of 3 both round to 2.
        {{100, 50}, {100, 150}, 5, 1, 0, 2, 0, QRect(QPoint(98, 50), QPoint(102, 150))},
        {{100, 50}, {100, 150}, 3, 1, 0, 2, 0, QRect(QPoint(98, 50), QPoint(102, 150))},
        {{50, 100}, {150, 100}, 4, 1, 0, 0, 2, QRect(QPoint(50, 98), QPoint(150, 102))},
        {{100, 50}, {100, 150}, 4, 2, 10, 2, 0, QRect(QPoint(206, 50), QPoint(214, 150))},
        {{150, 120}, {150, 20}, 6, 1, 0, -3, 0, QRect(QPoint(147, 20), QPoint(153, 120))},
    };
    for (const auto& k : cases) {
        PictureSurface surface;
        prepare(surface, 260, 200);
        surface.setForeColor(kRed);
        // Starting from 99, which no case expects, shows that the call sets both offsets,
        // including those that come out as 0.
        int offsetX = 99;
        int offsetY = 99;
        DrawLabelledBar(surface, k.xScale, k.from.x(), k.from.y(), k.to.x(), k.to.y(), k.width, offsetX,
                        offsetY, k.xOffset, 14, QStringLiteral("12"), QString());
        EXPECT_EQ(offsetX, k.offsetX);
        EXPECT_EQ(offsetY, k.offsetY);
        // An axis-parallel bar is a solid black rectangle from corner to corner, outline included.
        const QImage& image = surface.image();
        EXPECT_EQ(inkBounds(image), k.bar);
        // The first count requires ink on every pixel of the bar, the second finds no pixel in it
        // that isn't black. Together they rule out gaps and an outline in the red fore colour.
        EXPECT_EQ(PixelProbe::inkCount(image, kWhite, k.bar), k.bar.width() * k.bar.height());
        EXPECT_EQ(PixelProbe::inkCount(image, qRgb(0, 0, 0), k.bar), 0);
    }
}

// The same bar is drawn with and without labels, so the difference shows the labels alone. In the
// horizontal row the first label starts one text size past the start, 100 + 14 = 114, and the
// second two sizes before the end, 300 - 28 = 272.
TEST_F(Api, DrawLabelledBarPlacesItsLabelsByDirection) {
    const int n = 14;
    const struct {
        const char* row;
        QPoint from, to;
        QPoint label1, label2;
    } cases[] = {
        {"horizontal", {100, 200}, {300, 200}, {114, 197}, {272, 197}},
        {"vertical upwards", {200, 300}, {200, 100}, {197, 314}, {188, 72}},
        {"c > s", {100, 50}, {100, 150}, {126, 57}, {56, 143}},
        {"s < 0", {300, 300}, {250, 100}, {316, 314}, {224, 86}},
        {"s > 0", {100, 300}, {300, 250}, {72, 309}, {314, 238}},
    };
    for (const auto& k : cases) {
        PictureSurface labelled;
        PictureSurface bare;
        prepare(labelled, 400, 400);
        prepare(bare, 400, 400);
        int ox = 0;
        int oy = 0;
        DrawLabelledBar(labelled, 1, k.from.x(), k.from.y(), k.to.x(), k.to.y(), 4, ox, oy, 0, n,
                        QStringLiteral("H"), QStringLiteral("H"));
        // One empty label is enough to leave both out, so this surface holds only the bar.
        DrawLabelledBar(bare, 1, k.from.x(), k.from.y(), k.to.x(), k.to.y(), 4, ox, oy, 0, n,
                        QStringLiteral("H"), QString());
        const QImage& a = labelled.image();
        const QImage& b = bare.image();
        for (const QPoint& at : {k.label1, k.label2}) {
            // A window with 28 pixels of room on every side of the expected label, so that a label
            // slightly out of place is still seen and reported with its real position.
            const QRect around(at - QPoint(2 * n, 2 * n), QSize(5 * n, 5 * n));
            EXPECT_EQ(differenceBounds(a, b, around), QRect(at, QSize(n, n))) << k.row;
        }
        // The empty area stands for the whole image here. The result must be the box around both
        // labels, so nothing may differ beyond it.
        EXPECT_EQ(differenceBounds(a, b, QRect()),
                  QRect(k.label1, QSize(n, n)).united(QRect(k.label2, QSize(n, n))))
            << k.row;
    }
}

TEST_F(Api, OneEmptyLabelSuppressesBoth) {
    const struct {
        const char* label1;
        const char* label2;
    } cases[] = {{"3", ""}, {"", "9"}};
    PictureSurface none;
    prepare(none, 200, 200);
    int ox = 0;
    int oy = 0;
    DrawLabelledBar(none, 1, 40, 60, 160, 140, 8, ox, oy, 0, 14, QString(), QString());
    // Guards the comparisons below: if the bar itself were not drawn, blank images would be equal
    // and prove nothing.
    EXPECT_GT(PixelProbe::inkCount(none.image()), 0);
    for (const auto& k : cases) {
        PictureSurface surface;
        prepare(surface, 200, 200);
        DrawLabelledBar(surface, 1, 40, 60, 160, 140, 8, ox, oy, 0, 14, QString::fromLatin1(k.label1),
                        QString::fromLatin1(k.label2));
        EXPECT_EQ(surface.image(), none.image()) << k.label1 << "|" << k.label2;
    }
}

TEST_F(Api, DrawLabelledBarWithEqualEndsOverflows) {
    PictureSurface surface;
    prepare(surface, 20, 20);
    int ox = 0;
    int oy = 0;
    // Both differences are 0, so the bar has no length and no direction to take its offsets from.
    // Any VbError is accepted, as the number isn't checked.
    EXPECT_THROW(DrawLabelledBar(surface, 1, 5, 5, 5, 5, 4, ox, oy, 0, 14, QString(), QString()), VbError);
}
