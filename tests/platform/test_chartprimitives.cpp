#include <gtest/gtest.h>

#include <QRawFont>
#include <cmath>
#include <functional>
#include <utility>

#include "platform/api.h"
#include "platform/fontcell.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "support/pixelprobe.h"

using PixelProbe::colourBounds;
using PixelProbe::colourCount;

namespace {

constexpr int32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr int32_t kBlue = 0xFF0000;
constexpr QRgb kRedRgb = qRgb(255, 0, 0);
constexpr QRgb kBlueRgb = qRgb(0, 0, 255);

class Figures : public ::testing::Test {
protected:
    void SetUp() override {
        surface.resize(200, 120);
        ASSERT_DOUBLE_EQ(Twips::perPixel(&surface), 15);
    }
    PictureSurface surface;
};

}  // namespace

// A negative height is the em in pixels; the cell is what the face's ascent and descent make of it
// (Liberation Sans: 1854 + 434 of 2048 units), and a capital stands a cap height tall.
TEST(FontCellEm, NegativeHeightIsTheCharacterHeight) {
    for (int em : {9, 12, 20, 100}) {
        for (const FontCell& cell :
             {FontCell(QStringLiteral("Arial"), -em),
              CreateFontWrapper(-em, 0, 0, 0, 400, 0, 0, 0, QStringLiteral("Arial"))}) {
            ASSERT_FALSE(cell.isNull()) << em;
            EXPECT_DOUBLE_EQ(cell.pixelSize(), em);
            EXPECT_EQ(cell.cellHeight(), std::lround(em * 2288.0 / 2048.0)) << em;
            EXPECT_DOUBLE_EQ(cell.ascent(), em * 1854.0 / 2048.0);
            EXPECT_DOUBLE_EQ(cell.ascent() + cell.descent(), cell.cellHeight());
            const QRect h = PixelProbe::halfInkBounds(PixelProbe::render(cell, QStringLiteral("H"), 4));
            EXPECT_NEAR(h.height(), em * 1409.0 / 2048.0, 1.0) << em;
        }
    }
    EXPECT_TRUE(FontCell(QStringLiteral("Arial"), 0).isNull());
}

// The face the outlines come from: the one asked for when it is loaded, else the system's stand-in.
TEST(FontCellEm, FaceTellsWhichFaceDraws) {
    ASSERT_TRUE(PixelProbe::loadBuiltFonts());
    const struct {
        const char* family;
        const char* face;
        bool same;
    } cases[] = {
        {"KELDAFONT", "KELDAFONT", true},
        {"LANDOLT", "LANDOLT", true},
        {"Liberation Sans", "Liberation Sans", true},
        {"Arial", "Liberation Sans", false},
        {"No Such Face", nullptr, false},
    };
    for (const auto& k : cases) {
        const FontCell cell(QString::fromLatin1(k.family), 20);
        ASSERT_FALSE(cell.isNull()) << k.family;
        if (k.face != nullptr) {
            EXPECT_EQ(cell.face(), QString::fromLatin1(k.face)) << k.family;
        }
        EXPECT_EQ(cell.face() == cell.family(), k.same) << k.family;
    }
}

// Figures in twips land on the nearest pixel: 15 twips a pixel, ties to the even pixel.
TEST_F(Figures, FilledBoxCoversBothCornersAndLineLeavesOutItsEnd) {
    const struct {
        PictureSurface::ScaleMode mode;
        double x1, y1, x2, y2;
        QRect box;
    } boxes[] = {
        {PictureSurface::ScaleMode::Twips, 150, 300, 450, 600, QRect(QPoint(10, 20), QPoint(30, 40))},
        {PictureSurface::ScaleMode::Twips, 450, 600, 150, 300, QRect(QPoint(10, 20), QPoint(30, 40))},
        // 7.5 and 22.5 pixels: to 8 and 22.
        {PictureSurface::ScaleMode::Twips, 112.5, 337.5, 112.5, 337.5, QRect(8, 22, 1, 1)},
        {PictureSurface::ScaleMode::Pixels, 3, 4, 3, 60, QRect(QPoint(3, 4), QPoint(3, 60))},
        {PictureSurface::ScaleMode::Pixels, 190, 100, 250, 150, QRect(QPoint(190, 100), QPoint(199, 119))},
    };
    for (const auto& k : boxes) {
        surface.Cls();
        surface.setScaleMode(k.mode);
        surface.setForeColor(kRed);
        surface.FilledBox(k.x1, k.y1, k.x2, k.y2);
        EXPECT_EQ(colourBounds(surface.image(), kRedRgb), k.box) << k.x1;
        EXPECT_EQ(colourCount(surface.image(), kRedRgb), k.box.width() * k.box.height()) << k.x1;
    }
    const struct {
        PictureSurface::ScaleMode mode;
        double x1, y1, x2, y2;
        QRect line;
    } lines[] = {
        {PictureSurface::ScaleMode::Twips, 150, 0, 150, 1800, QRect(10, 0, 1, 120)},
        {PictureSurface::ScaleMode::Twips, 151, 15, 151, 30, QRect(10, 1, 1, 1)},
        {PictureSurface::ScaleMode::Pixels, 5, 7, 50, 7, QRect(5, 7, 45, 1)},
        {PictureSurface::ScaleMode::Pixels, 50, 7, 5, 7, QRect(6, 7, 45, 1)},
        {PictureSurface::ScaleMode::Pixels, 5, 7, 5, 7, QRect()},
    };
    for (const auto& k : lines) {
        surface.Cls();
        surface.setScaleMode(k.mode);
        surface.setForeColor(kBlue);
        surface.Line(k.x1, k.y1, k.x2, k.y2);
        EXPECT_EQ(colourBounds(surface.image(), kBlueRgb), k.line) << k.x1 << " " << k.x2;
        EXPECT_EQ(colourCount(surface.image(), kBlueRgb), k.line.width() * k.line.height());
    }
}

// A circle fills the ellipse inside the box of its rounded edges: as many pixels across as the rounded
// diameter, its outline one pixel wide in the colour given, its inside in the fill colour when solid.
TEST_F(Figures, CircleIsOutlinedAndFilledInsideItsRoundedBox) {
    surface.resize(400, 400);
    const struct {
        PictureSurface::ScaleMode mode;
        double x, y, r;
        QRect box;
    } cases[] = {
        {PictureSurface::ScaleMode::Pixels, 100, 100, 10, QRect(90, 90, 20, 20)},
        {PictureSurface::ScaleMode::Pixels, 100.5, 60.5, 9.25, QRect(91, 51, 19, 19)},
        // 1500 twips at (3000, 3000): 100 pixels across about pixel 200.
        {PictureSurface::ScaleMode::Twips, 3000, 3000, 1500, QRect(100, 100, 200, 200)},
        // 135.5 twips, the 5 mm ring of the tests' calibration: 18 pixels.
        {PictureSurface::ScaleMode::Twips, 3225, 3000, 135.5, QRect(206, 191, 18, 18)},
    };
    for (const auto& k : cases) {
        for (auto style : {PictureSurface::FillStyle::Solid, PictureSurface::FillStyle::Transparent}) {
            surface.setScaleMode(PictureSurface::ScaleMode::Pixels);
            surface.setForeColor(0);
            surface.Cls();
            surface.setScaleMode(k.mode);
            surface.setFillColor(kRed);
            surface.setFillStyle(style);
            surface.Circle(k.x, k.y, k.r, kBlue);
            const QImage& image = surface.image();
            EXPECT_EQ(colourBounds(image, kBlueRgb), k.box) << k.x;
            const int middle = k.box.top() + k.box.height() / 2;
            const QRect across(0, middle, 400, 1);
            // Along the middle line: one outline pixel on each side, the rest inside.
            EXPECT_EQ(colourCount(image, kBlueRgb, across), 2) << k.x;
            EXPECT_EQ(colourCount(image, kRedRgb, across),
                      style == PictureSurface::FillStyle::Solid ? k.box.width() - 2 : 0)
                << k.x;
            EXPECT_EQ(surface.Point(k.box.left() - 1, middle), 0xFFFFFF);
            EXPECT_EQ(surface.Point(k.box.right() + 1, middle), 0xFFFFFF);
        }
    }
}

// The labelled bar leaves its labels in the kept image only: the background picture is not replaced.
TEST_F(Figures, LabelledBarKeepsTheBackgroundPicture) {
    ASSERT_TRUE(PixelProbe::loadBuiltFonts());
    surface.setScaleMode(PictureSurface::ScaleMode::Pixels);
    int ox = 0;
    int oy = 0;
    DrawLabelledBar(surface, 1, 40, 60, 160, 60, 8, ox, oy, 0, 14, QString(), QString());
    const QImage bare = surface.image().copy();
    surface.Cls();
    DrawLabelledBar(surface, 1, 40, 60, 160, 60, 8, ox, oy, 0, 14, QStringLiteral("3"), QStringLiteral("9"));
    EXPECT_TRUE(surface.picture().isNull());
    EXPECT_NE(surface.image(), bare);
}

// Storing the current image as the background picture changes nothing that shows.
TEST_F(Figures, StoringTheImageKeepsTheDrawing) {
    surface.setForeColor(kRed);
    surface.setScaleMode(PictureSurface::ScaleMode::Pixels);
    surface.FilledBox(10, 10, 20, 20);
    const QImage before = surface.image().copy();
    surface.setPicture(surface.image());
    EXPECT_EQ(surface.image(), before);
    EXPECT_EQ(surface.picture(), before);
    surface.setForeColor(kBlue);
    surface.FilledBox(30, 30, 40, 40);
    // Drawing on goes to the image only; the picture holds what was stored.
    EXPECT_EQ(surface.picture(), before);
    surface.Cls();
    EXPECT_EQ(surface.image(), before);
}

// Whatever drew on the image, Cls clears it, also when the image was clear just before; a clear image
// takes a new back colour too.
TEST_F(Figures, ClsClearsAfterEveryKindOfDrawing) {
    ASSERT_TRUE(PixelProbe::loadBuiltFonts());
    // Looking without drawing: taking the image to draw into counts as drawing.
    const auto shown = [&]() -> const QImage& { return std::as_const(surface).image(); };
    surface.setScaleMode(PictureSurface::ScaleMode::Pixels);
    surface.setFont(FontCell(QStringLiteral("KELDAFONT"), 20));
    const std::function<void()> drawings[] = {
        [&] { surface.Print(QStringLiteral("H")); },
        [&] { surface.PSet(5, 5, kRed); },
        [&] { surface.Line(0, 3, 50, 3); },
        [&] { surface.FilledBox(1, 1, 9, 9); },
        [&] { surface.copyOpaque(QPoint(20, 20), PixelProbe::blank(8, 6, kRedRgb)); },
        [&] { surface.Circle(50, 50, 10, kRed); },
        [&] { surface.image().setPixel(7, 7, kRedRgb); },
        [&] { DrawLineAA(surface, 0, 0, 40, 30, kRed); },
        [&] {
            surface.setBackColor(kRed);
            surface.resize(210, 120);
            // The image grows when it is next looked at, in the back colour of that moment.
            std::as_const(surface).image();
            surface.setBackColor(0xFFFFFF);
        },
    };
    int n = 0;
    for (const auto& draw : drawings) {
        SCOPED_TRACE(testing::Message() << "drawing " << n++);
        surface.setBackColor(0xFFFFFF);
        surface.Cls();
        surface.Cls();
        surface.setForeColor(kRed);
        draw();
        ASSERT_GT(PixelProbe::inkCount(shown()), 0);
        surface.Cls();
        EXPECT_EQ(PixelProbe::inkCount(shown()), 0);
        surface.setBackColor(kBlue);
        surface.Cls();
        EXPECT_EQ(colourCount(shown(), kBlueRgb), shown().width() * shown().height());
        surface.resize(200, 120);
    }
}
