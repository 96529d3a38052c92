/*
 * Draws on a PictureSurface and checks the pixels of its image, then checks how little it repaints
 * on the screen. The tests on the Surface fixture need no window: they print letters, set pixels,
 * fill boxes and resize, and read the result with Point() and PixelProbe. The PictureRepaint tests
 * show a window, let a first page be painted, draw a second over it and look at the paint event
 * that follows. PaintLog records the region of each paint, and CopyLog stands in as a paint device
 * to record how the picture is copied.
 */
#include "platform/picturesurface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fontcell.h"
#include "platform/twips.h"
#include "support/pixelprobe.h"

using PixelProbe::inkBounds;

namespace {

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlue = 0xFF0000;  // 0x00BBGGRR
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;

class Surface : public ::testing::Test {
protected:
    // The sizes expected below depend on the loaded fonts; if they fail to load, the assertion
    // ends the setup and the test body is not run.
    void SetUp() override {
        ASSERT_TRUE(PixelProbe::loadBuiltFonts());
        surface.resize(200, 120);
    }
    PictureSurface surface;
};

}  // namespace

TEST_F(Surface, ScaleUnitsAreTwipsUnlessSwitchedToPixels) {
    const double tpp = Twips::perPixel(&surface);
    surface.setFont(FontCell(QStringLiteral("KELDAFONT"), 20));
    const struct {
        PictureSurface::ScaleMode mode;
        // Scale units in one pixel. Three letters of a 20 pixel cell are 60 pixels wide, so "HOV"
        // measures 60 in pixels and 60 times the twips per pixel in twips.
        double perPixel;
    } cases[] = {{PictureSurface::ScaleMode::Twips, tpp}, {PictureSurface::ScaleMode::Pixels, 1.0}};
    EXPECT_EQ(surface.scaleMode(), PictureSurface::ScaleMode::Twips);
    for (const auto& k : cases) {
        surface.setScaleMode(k.mode);
        EXPECT_DOUBLE_EQ(surface.ScaleWidth(), 200 * k.perPixel);
        EXPECT_DOUBLE_EQ(surface.ScaleHeight(), 120 * k.perPixel);
        EXPECT_DOUBLE_EQ(surface.TextWidth(QStringLiteral("HOV")), 60 * k.perPixel);
    }
}

TEST_F(Surface, PrintDrawsAtTheCurrentPositionAndMovesAlong) {
    const double tpp = Twips::perPixel(&surface);
    const struct {
        PictureSurface::ScaleMode mode;
        double x, y;
        // The cell in image pixels, whatever the unit of x and y: the first two cases describe the
        // same place in different units.
        QRect firstCell;
    } cases[] = {
        {PictureSurface::ScaleMode::Pixels, 10, 20, QRect(10, 20, 25, 25)},
        {PictureSurface::ScaleMode::Twips, 10 * tpp, 20 * tpp, QRect(10, 20, 25, 25)},
        {PictureSurface::ScaleMode::Pixels, -5, 100, QRect(-5, 100, 25, 25)},
    };
    for (const auto& k : cases) {
        surface.setScaleMode(k.mode);
        surface.setForeColor(kBlue);
        surface.setFont(FontCell(QStringLiteral("KELDAFONT"), 25));
        surface.Cls();
        surface.setCurrentX(k.x);
        surface.setCurrentY(k.y);
        surface.Print(QStringLiteral("H"));
        // Print moves the position right by the width of the text and stays on the line, so the
        // second H starts where the first one's cell ends.
        EXPECT_DOUBLE_EQ(surface.CurrentX(), k.x + surface.TextWidth(QStringLiteral("H")));
        EXPECT_DOUBLE_EQ(surface.CurrentY(), k.y);
        surface.Print(QStringLiteral("H"));
        // Two cells side by side, cut to the image. In the third case x runs from -5 to 44 and y
        // from 100 to 124, of which x 0 to 44 and y 100 to 119 remain in the 200 by 120 image.
        const QRect both = k.firstCell.adjusted(0, 0, 25, 0).intersected(surface.image().rect());
        EXPECT_EQ(inkBounds(surface.image()), both);
        // The right stem of the first H.
        EXPECT_EQ(surface.Point(k.firstCell.x() + 22, k.firstCell.y() + 2), kBlue);
    }
}

TEST_F(Surface, ClsClearsToTheBackColourAndGoesHome) {
    surface.setScaleMode(PictureSurface::ScaleMode::Pixels);
    surface.setFont(FontCell(QStringLiteral("KELDAFONT"), 30));
    surface.setCurrentX(40);
    surface.setCurrentY(30);
    surface.Print(QStringLiteral("E"));
    surface.setBackColor(0x00FF00);
    surface.Cls();
    EXPECT_EQ(surface.CurrentX(), 0);
    EXPECT_EQ(surface.CurrentY(), 0);
    // Measured against green as the background, so an empty rectangle means that no pixel of the
    // letter or of the old white is left.
    EXPECT_EQ(inkBounds(surface.image(), qRgb(0, 255, 0)), QRect());
}

// Twips mode is set on purpose: these two calls take pixels whatever the scale mode.
TEST_F(Surface, PointAndPSetWorkInPixelsInsideTheImage) {
    surface.setScaleMode(PictureSurface::ScaleMode::Twips);
    surface.PSet(3, 4, 0x123456);
    EXPECT_EQ(surface.Point(3, 4), 0x123456);
    // The lowest byte of the colour is red, so 0x123456 is red 0x56, green 0x34 and blue 0x12. The
    // mask leaves the alpha byte out of the comparison.
    EXPECT_EQ(surface.image().pixel(3, 4) & 0xFFFFFF, qRgb(0x56, 0x34, 0x12) & 0xFFFFFF);
    // The first positions beyond each edge: the image is 200 by 120, so the last pixel is at 199,
    // 119.
    const QPoint outside[] = {{-1, 0}, {0, -1}, {200, 0}, {0, 120}};
    for (const QPoint& p : outside) {
        surface.PSet(p.x(), p.y(), 0);
        EXPECT_EQ(surface.Point(p.x(), p.y()), -1);
    }
    // One dark pixel in the whole image shows that the four writes outside it touched nothing
    // inside.
    EXPECT_EQ(PixelProbe::inkCount(surface.image()), 1);
}

TEST_F(Surface, ResizingKeepsTheDrawingAndGrowsWithTheBackColour) {
    surface.PSet(199, 119, 0);
    surface.setBackColor(0x0000FF);
    surface.resize(260, 150);
    EXPECT_EQ(surface.image().size(), QSize(260, 150));
    EXPECT_EQ(surface.Point(199, 119), 0);
    // Setting the back colour does not repaint what is there: the old area stays white, and red
    // appears only where the picture grew.
    EXPECT_EQ(surface.Point(0, 0), kWhite);
    EXPECT_EQ(surface.Point(259, 149), 0x0000FF);
    EXPECT_EQ(surface.Point(250, 10), 0x0000FF);
    surface.resize(100, 100);
    EXPECT_EQ(surface.image().size(), QSize(100, 100));
}

TEST_F(Surface, PictureNoneClearsTheDrawingAndStoringTheImageKeepsIt) {
    surface.PSet(10, 10, 0);
    // The stored picture becomes the ground that Cls returns to, so the pixel at 10, 10 survives
    // Cls and the later one at 20, 20 does not.
    surface.setPicture(surface.image());
    EXPECT_FALSE(surface.picture().isNull());
    EXPECT_EQ(surface.Point(10, 10), 0);
    surface.PSet(20, 20, 0);
    // Cls goes back to the picture: what was drawn after storing it goes.
    surface.Cls();
    EXPECT_EQ(surface.Point(10, 10), 0);
    EXPECT_EQ(surface.Point(20, 20), kWhite);
    // A null image removes the stored picture and clears the drawing too, the pixel that came from
    // the picture included.
    surface.setPicture(QImage());
    EXPECT_TRUE(surface.picture().isNull());
    EXPECT_EQ(PixelProbe::inkCount(surface.image()), 0);
}

TEST_F(Surface, ANullFontLeavesTheSelectionAsItIs) {
    const FontCell kelda(QStringLiteral("KELDAFONT"), 40);
    surface.setFont(kelda);
    // A default FontCell is null; setting it must keep the family and the height of 40 chosen
    // before.
    surface.setFont(FontCell());
    EXPECT_EQ(surface.currentFont().family(), QStringLiteral("KELDAFONT"));
    EXPECT_EQ(surface.currentFont().cellHeight(), 40);
}

// A box filled again is, pixel for pixel, the box filled on a fresh picture, whatever changed the picture
// since it was first filled in red.
TEST_F(Surface, ABoxFilledAgainIsTheBoxOnAFreshPicture) {
    const QRect box(20, 10, 120, 80);
    const QImage patch = PixelProbe::blank(30, 20, qRgb(0, 255, 0));
    // Reads the image through a const reference, so that looking at it in mid-test uses the const
    // image() and makes no copy.
    const auto shown = [](const PictureSurface& s) -> const QImage& { return s.image(); };
    // Apart from the first case, the box is filled again with the very colour it had. A surface
    // that skipped the second fill because box and colour are the same would leave the blue
    // square, the patch or the letter standing.
    const struct {
        const char* between;
        std::function<void(PictureSurface&)> draw;
        int32_t colour;
    } cases[] = {
        {"nothing, the box now blue", [](PictureSurface&) {}, kBlue},
        {"another box on it", [](PictureSurface& s) { s.fillOpaque(QRect(100, 50, 30, 30), kBlue); }, kRed},
        {"a copied picture on it", [&](PictureSurface& s) { s.copyOpaque(QPoint(50, 30), patch); }, kRed},
        {"a letter on it",
         [](PictureSurface& s) {
             s.setFont(FontCell(QStringLiteral("KELDAFONT"), 30));
             s.setCurrentX(30);
             s.setCurrentY(20);
             s.Print(QStringLiteral("E"));
         },
         kRed},
        {"a pixel on it", [](PictureSurface& s) { s.PSet(60, 40, kBlue); }, kRed},
        {"a clearing to green, shown",
         [&](PictureSurface& s) {
             s.setBackColor(kGreen);
             s.Cls();
             shown(s);
         },
         kRed},
        {"a smaller picture, shown, and the size again",
         [&](PictureSurface& s) {
             // The box reaches x 139 and y 89, so 100 by 60 cuts part of it off. Growing back
             // leaves that part in the back colour, and the second fill has to paint it again.
             s.resize(100, 60);
             shown(s);
             s.resize(200, 120);
         },
         kRed},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.between);
        PictureSurface used;
        used.setScaleMode(PictureSurface::ScaleMode::Pixels);
        used.resize(200, 120);
        used.fillOpaque(box, kRed);
        k.draw(used);
        used.fillOpaque(box, k.colour);

        PictureSurface fresh;
        // Set before the resize, because the area gained by resizing takes the back colour. After
        // the case that clears to green, the fresh picture then has the same green around the box.
        fresh.setBackColor(used.BackColor());
        fresh.resize(200, 120);
        fresh.fillOpaque(box, k.colour);
        EXPECT_EQ(PixelProbe::differingPixels(shown(used), shown(fresh)), 0);
    }
}

namespace {

// The paints a widget gets, with the region of each.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* watched) { watched->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        // The event is noted and passed on, so the widget still paints itself.
        return false;
    }
};

// A page of rows of letters as boxes, each row with its marks at both sides, shorter than the letters and
// at other heights, as a chart page has them.
void drawRows(PictureSurface& surface, int firstTop, int rows) {
    // Letters shrink by 15 a row: 90, 75, 60 and so on. From a top of 20 the first row has letters
    // at y 20 to 109, its left mark at 65 to 74 and its right mark at 50 to 59; the next row
    // starts at 20 + 90 + 20 = 130.
    surface.Cls();
    int top = firstTop;
    for (int row = 0; row < rows; ++row) {
        const int height = 90 - 15 * row;
        surface.FilledBox(10, top + height / 2, 29, top + height / 2 + 9);
        for (int i = 0; i < 5; ++i) {
            const int left = 100 + i * 2 * height;
            surface.FilledBox(left, top, left + height - 1, top + height - 1);
        }
        surface.FilledBox(770, top + height / 3, 789, top + height / 3 + 9);
        top += height + 20;
    }
}

}  // namespace

// A page drawn over another is painted in one paint, after one round of events, in about a rectangle per
// letter and mark, and the screen then shows the picture: the new page and the old one cleared.
TEST(PictureRepaint, APageIsShownInOnePaintOfFewRectangles) {
    QWidget window;
    window.resize(800, 600);
    auto* surface = new PictureSurface(&window);
    surface->setScaleMode(PictureSurface::ScaleMode::Pixels);
    surface->setGeometry(0, 0, 800, 600);
    surface->setForeColor(kBlue);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drawRows(*surface, 20, 5);
    // Lets the first page be painted before the log is attached, so that the log holds nothing but
    // the paint of the second page.
    QTest::qWait(50);

    PaintLog log(surface);
    // The new page comes from a call that waits its turn, as a deferred redraw does, behind the window's
    // update request: nothing clears what it leaves owed before the paint. Three rows lower down: the old
    // page's last rows lie where nothing new is drawn.
    surface->PSet(0, 0, kBlue);
    // From a top of 60 the three new rows end at y 324, while the old page's last row lies at 370
    // to 399 and has to be cleared on the screen.
    QMetaObject::invokeMethod(
        &window, [surface] { drawRows(*surface, 60, 3); }, Qt::QueuedConnection);
    QApplication::processEvents();

    ASSERT_EQ(log.regions.size(), 1u);
    // Five letters and two marks make 7 rectangles a row, and the longer of the two pages has 5
    // rows: at most 35.
    EXPECT_LE(log.regions[0].rectCount(), 5 * 7);
    const QImage picture = std::as_const(*surface).image();
    // Taken from the screen and not from the widget, so a place that was drawn in the picture but
    // left out of the paint shows as a difference.
    const QImage shown = window.screen()
                             ->grabWindow(window.winId(), 0, 0, 800, 600)
                             .toImage()
                             .convertToFormat(picture.format());
    EXPECT_EQ(PixelProbe::differingPixels(shown, picture), 0);
}

namespace {

// A device that keeps no pixels but notes how each image is copied onto it: the rectangle it lands on and
// the clip it is drawn under.
class CopyLog : public QPaintDevice {
public:
    struct Copy {
        QRect target;
        // Empty when the copy was made without a clip.
        std::optional<QRegion> clip;
    };

    explicit CopyLog(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<Copy>& copies() const { return engine_.copies; }

protected:
    // One device pixel per unit, at 96 dpi and a ratio of 1, so that the rectangles noted are
    // directly comparable with the widget's region.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(m);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // QPainter passes on what has changed since the last call, so the clip is kept between
        // calls and replaced only when one of its flags is set.
        void updateState(const QPaintEngineState& state) override {
            const QPaintEngine::DirtyFlags dirty = state.state();
            if (dirty & DirtyClipRegion) {
                clip = state.clipOperation() == Qt::NoClip ? std::optional<QRegion>()
                                                           : std::optional<QRegion>(state.clipRegion());
            }
            // A clip may also arrive as a path. Its bounding rectangle is enough here, since the
            // clips expected are plain rectangles.
            if (dirty & DirtyClipPath) {
                clip = state.clipOperation() == Qt::NoClip
                           ? std::optional<QRegion>()
                           : std::optional<QRegion>(QRegion(state.clipPath().boundingRect().toAlignedRect()));
            }
            if ((dirty & DirtyClipEnabled) && !state.isClipEnabled()) {
                clip.reset();
            }
        }
        // Pixmaps are not noted, so a picture copied as a pixmap would make the number of copies
        // fall short in the test below.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
            // Pairs the target with the clip in force at that moment, as last set by
            // updateState().
            copies.push_back({r.toAlignedRect(), clip});
        }
        Type type() const override { return User; }

        std::optional<QRegion> clip;
        std::vector<Copy> copies;
    };

    QSize size_;
    // Mutable because paintEngine() is const in QPaintDevice and yet has to hand out an engine
    // that can be changed.
    mutable Engine engine_;
};

}  // namespace

// Each rectangle of a page's repaint is copied from the picture under a clip of that rectangle alone: under
// the whole region the engine copies span by span, several times slower at 4K.
TEST(PictureRepaint, EachRectangleIsCopiedUnderItsOwnClip) {
    QWidget window;
    window.resize(800, 600);
    auto* surface = new PictureSurface(&window);
    surface->setScaleMode(PictureSurface::ScaleMode::Pixels);
    surface->setGeometry(0, 0, 800, 600);
    surface->setForeColor(kBlue);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    drawRows(*surface, 20, 5);
    QTest::qWait(50);
    PaintLog log(surface);
    drawRows(*surface, 60, 3);
    QApplication::processEvents();
    ASSERT_EQ(log.regions.size(), 1u);
    const QRegion repainted = log.regions[0];
    // With a single rectangle, a clip of the whole region and a clip of that rectangle would be
    // the same and the test would show nothing.
    ASSERT_GT(repainted.rectCount(), 1);

    // The same paint, onto a device that notes each copy.
    CopyLog device(surface->size());
    // The offset is the region's own top left corner, so each rectangle lands on the device where
    // it lies in the widget. The empty flags leave out the window background and child widgets, so
    // that the copies are the widget's own.
    surface->render(&device, repainted.boundingRect().topLeft(), repainted, {});
    ASSERT_EQ(device.copies().size(), size_t(repainted.rectCount()));
    QRegion copied;
    for (const CopyLog::Copy& copy : device.copies()) {
        SCOPED_TRACE(QStringLiteral("%1x%2+%3+%4")
                         .arg(copy.target.width())
                         .arg(copy.target.height())
                         .arg(copy.target.x())
                         .arg(copy.target.y())
                         .toStdString());
        copied += copy.target;
        ASSERT_TRUE(copy.clip.has_value());
        EXPECT_EQ(copy.clip->rectCount(), 1);
        EXPECT_EQ(copy.clip->boundingRect(), copy.target);
    }
    // Together the copies must cover the region exactly, with nothing left out and nothing beyond
    // it.
    EXPECT_EQ(copied, repainted);
}
