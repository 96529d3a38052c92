/*
 * Renders text through a font cell and measures the resulting pixels, to check that the optotype
 * faces have the exact size and shape an eye chart needs and that ordinary faces keep their
 * expected metrics. The optotype tests load the built fonts first, then render a glyph into an
 * image with a blank margin and compare its ink with rectangles, sample points or lines of pixels.
 * A last group draws a sheet of the glyphs listed in the font sources and compares how small text
 * and optotypes treat pixel edges.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRawFont>
#include <QTextStream>
#include <cmath>
#include <numbers>

#include "platform/fontcell.h"
#include "platform/optotypefonts.h"
#include "support/pixelprobe.h"

using PixelProbe::inkBounds;
using PixelProbe::isInk;
using PixelProbe::render;

namespace {

// Blank border in pixels round a rendered cell. Ink that spills out of the cell lands in it and is
// seen, and a cell of height n is expected to fill QRect(8, 8, n, n).
constexpr int kMargin = 8;

// A failed assertion in SetUp keeps the test body from running, so no shape is measured on a
// substitute font.
class OptotypeFaces : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PixelProbe::loadBuiltFonts()); }
};

// A face as its outline source lists it: the family and the characters of its glyphs.
struct FaceSource {
    QString family;
    QStringList glyphs;
};

// Reads the text sources rather than the built fonts, so the glyph sheet can notice a glyph that
// was listed but not built. A source that can't be opened is skipped here; the sheet test's check
// on the number of faces catches that.
QList<FaceSource> faceSources() {
    QList<FaceSource> faces;
    const QDir dir(QStringLiteral(VELTRIX_SOURCE_DIR "/data/fonts"));
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        FaceSource face;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList words = in.readLine().split(u' ', Qt::SkipEmptyParts);
            if (words.size() >= 2 && words[0] == u"family") {
                // A family name may contain spaces, so the remaining words are joined again:
                // "family E di Albini" gives "E di Albini".
                face.family = words.mid(1).join(u' ');
            } else if (words.size() >= 2 && words[0] == u"glyph") {
                const QString& c = words[1];
                // A glyph is written as itself or as a hexadecimal code: "U+0041" loses its first
                // two characters, 0041 is read in base 16 and gives 'A'. The 16-bit conversion
                // limits codes to U+FFFF.
                face.glyphs.append(c.startsWith(u"U+") ? QString(QChar(c.mid(2).toUShort(nullptr, 16))) : c);
            }
        }
        faces.append(face);
    }
    return faces;
}

// Ink of the glyph along a line through centre + t * direction, sampled every quarter pixel: the length
// of the empty stretch around t = 0.
double emptyRunAround(const QImage& image, QPointF centre, QPointF direction, double reach) {
    // Uses floor because a plain cast rounds towards zero and would put -0.5 in pixel 0 instead of
    // pixel -1.
    const auto empty = [&](double t) {
        const QPointF p = centre + t * direction;
        return !isInk(image, int(std::floor(p.x())), int(std::floor(p.y())));
    };
    if (!empty(0)) {
        return 0;
    }
    double low = 0;
    // Each side stops at the first inked sample or at reach, so a line that never meets ink still
    // ends.
    while (low > -reach && empty(low - 0.25)) {
        low -= 0.25;
    }
    double high = 0;
    while (high < reach && empty(high + 0.25)) {
        high += 0.25;
    }
    // Counts samples rather than the distance between the outer two: empty from -1.0 to 0.75 is
    // eight samples, and 0.75 + 1.0 + 0.25 gives 2 pixels.
    return high - low + 0.25;
}

// The number of ink stretches along a line of pixels.
int inkRuns(const QImage& image, QPoint from, QPoint step, int count) {
    int runs = 0;
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        const QPoint p = from + i * step;
        const bool ink = isInk(image, p.x(), p.y());
        // A run is counted where ink begins. Since inside starts out false, ink on the very first
        // pixel counts as well.
        runs += ink && !inside ? 1 : 0;
        inside = ink;
    }
    return runs;
}

}  // namespace

TEST_F(OptotypeFaces, EveryFamilyIsLoaded) {
    for (const QString& family : optotypeFamilies()) {
        // Qt silently substitutes another font for an unknown family, so the name of the font it
        // really resolved to is compared.
        EXPECT_TRUE(QRawFont::fromFont(QFont(family)).familyName() == family) << family.toStdString();
    }
}

TEST_F(OptotypeFaces, LetterPFillsItsCellAtEveryHeight) {
    for (int n : {7, 12, 35, 100, 265, 880}) {
        const FontCell cell(QStringLiteral("KELDAFONT"), n);
        EXPECT_DOUBLE_EQ(cell.averageWidth(), n);
        EXPECT_DOUBLE_EQ(cell.xScale(), 1.0);
        EXPECT_DOUBLE_EQ(cell.textWidth(QStringLiteral("P")), n);
        // Comparing the whole rectangle fixes all four sides at once; a glyph of the right size
        // but shifted by one pixel fails.
        EXPECT_EQ(inkBounds(render(cell, QStringLiteral("P"), kMargin)), QRect(kMargin, kMargin, n, n)) << n;
    }
}

TEST_F(OptotypeFaces, AGivenWidthScalesTheLetterToExactlyThatWidth) {
    const struct {
        int height;
        // The cases both narrow and widen the letter, and include a change of a single pixel, 265
        // to 264.
        int width;
    } cases[] = {{7, 5}, {12, 13}, {35, 20}, {100, 73}, {100, 140}, {265, 264}, {880, 501}};
    for (const auto& k : cases) {
        const FontCell cell(QStringLiteral("KELDAFONT"), k.height, k.width);
        EXPECT_DOUBLE_EQ(cell.averageWidth(), k.width);
        // Two letters have to be exactly twice as wide as one, which leaves no room for extra
        // spacing or for rounding per letter.
        EXPECT_DOUBLE_EQ(cell.textWidth(QStringLiteral("PP")), 2.0 * k.width);
        EXPECT_EQ(inkBounds(render(cell, QStringLiteral("P"), kMargin)),
                  QRect(kMargin, kMargin, k.width, k.height))
            << k.height << "x" << k.width;
    }
}

TEST_F(OptotypeFaces, SloanLettersFillTheirCell) {
    for (int n : {7, 35, 100, 880}) {
        const FontCell cell(QStringLiteral("KELDAFONT"), n);
        for (QChar letter : QStringLiteral("DHKNORSVZ")) {
            EXPECT_EQ(inkBounds(render(cell, letter, kMargin)), QRect(kMargin, kMargin, n, n))
                << QString(letter).toStdString() << " at " << n;
        }
        // The C opens where the ring's rightmost point would be: its ends stop at x = 4.95 of 5.
        const QRect c = inkBounds(render(cell, QStringLiteral("C"), kMargin));
        EXPECT_EQ(c.top(), kMargin);
        EXPECT_EQ(c.height(), n);
        EXPECT_EQ(c.left(), kMargin);
        // 4.95 of 5 is 0.99 of the cell, so at 100 the ink is 99 pixels wide and at 880 about 871.
        EXPECT_NEAR(c.width(), 0.99 * n, 1.0) << n;
    }
}

TEST_F(OptotypeFaces, LandoltGapIsAFifthOfTheRingAndPointsWhereItsLetterSays) {
    // The index of a letter is its gap direction in steps of 45 degrees, anticlockwise from the
    // right: A right, C up, E left, G down. The index i is used as an angle below, so the order
    // matters.
    const QString letters = QStringLiteral("ABCDEFGH");
    for (int n : {25, 50, 100, 265}) {
        const FontCell cell(QStringLiteral("LANDOLT"), n);
        for (int i = 0; i < letters.size(); ++i) {
            const QImage image = render(cell, letters[i], kMargin);
            const QPointF centre(kMargin + n / 2.0, kMargin + n / 2.0);
            // Half way through the stroke, in each of the eight directions (y up, so image y is negated).
            for (int j = 0; j < 8; ++j) {
                const double angle = j * std::numbers::pi / 4;
                const QPointF direction(std::cos(angle), -std::sin(angle));
                // The stroke is a fifth of the diameter, so it runs from 0.3 n to 0.5 n from the
                // centre, and 0.4 n is its middle. At n = 100 the probe sits 40 pixels out.
                const QPointF p = centre + 0.4 * n * direction;
                // The point has to be empty in the letter's own direction and inked in the other
                // seven, so a missing gap, a second gap and a wrong direction all fail.
                EXPECT_EQ(!isInk(image, int(std::floor(p.x())), int(std::floor(p.y()))), i == j)
                    << letters[i].toLatin1() << " at " << n << ", direction " << j;
            }
            const double angle = i * std::numbers::pi / 4;
            const QPointF along(std::cos(angle), -std::sin(angle));
            // The direction turned by a right angle, so that the gap is measured from one stroke
            // end to the other and not along the radius.
            const QPointF across(-along.y(), along.x());
            const QRect ring = inkBounds(image);
            // A gap at the far left or right, for A and E, can shorten the ring's width, so the
            // height is taken. For the other letters the width is taken, which a gap at top or
            // bottom leaves whole.
            const int diameter = i % 4 == 0 ? ring.height() : ring.width();
            EXPECT_EQ(diameter, n);
            // Reach is 0.3 n to each side while half the gap is about 0.1 n, so the ends of the
            // stroke, not the limit, stop the search.
            const double gap = emptyRunAround(image, centre + 0.4 * n * along, across, 0.3 * n);
            // Diagonal gaps cross the pixel grid at a slant, so they are allowed half a pixel
            // more.
            EXPECT_NEAR(gap, diameter / 5.0, i % 2 == 0 ? 1.0 : 1.5) << letters[i].toLatin1() << " at " << n;
        }
    }
}

TEST_F(OptotypeFaces, AlbiniEOpensWhereItsLetterSays) {
    // The side each letter opens to: right, up, left, down.
    const struct {
        QChar letter;
        int openSide;
    } cases[] = {{u'A', 0}, {u'B', 1}, {u'C', 2}, {u'D', 3}};
    for (int n : {25, 100, 265}) {
        const FontCell cell(QStringLiteral("E di Albini"), n);
        for (const auto& k : cases) {
            const QImage image = render(cell, k.letter, kMargin);
            EXPECT_EQ(inkBounds(image), QRect(kMargin, kMargin, n, n));
            // A bar is a fifth of the cell, so a tenth lies about the middle of the outer bar on
            // each side. For n = 100 the lines run at 18 and 97 in an image whose cell covers 8 to
            // 107.
            const int in = n / 10;
            const int far = kMargin + n - 1 - in;
            const int near = kMargin + in;
            // Same order as openSide, because side indexes this array and is compared with it.
            const int lines[4] = {
                inkRuns(image, {far, kMargin}, {0, 1}, n),   // right
                inkRuns(image, {kMargin, near}, {1, 0}, n),  // top
                inkRuns(image, {near, kMargin}, {0, 1}, n),  // left
                inkRuns(image, {kMargin, far}, {1, 0}, n),   // bottom
            };
            for (int side = 0; side < 4; ++side) {
                // Along the open side the line crosses the ends of three arms. Along each other
                // side it stays inside one solid bar, which gives a single run.
                EXPECT_EQ(lines[side], side == k.openSide ? 3 : 1)
                    << k.letter.toLatin1() << " at " << n << ", side " << side;
            }
        }
    }
}

TEST_F(OptotypeFaces, AlbiniEHasEqualBarsAndGaps) {
    const FontCell cell(QStringLiteral("E di Albini"), 100);
    const QImage image = render(cell, QStringLiteral("A"), 0);
    // Down the open side: bar, gap, bar, gap, bar, each 20 pixels.
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(isInk(image, 95, y), (y / 20) % 2 == 0) << y;
    }
}

TEST(OrdinaryFaces, CellIsAscentPlusDescent) {
    const struct {
        const char* family;
        int height;
    } cases[] = {{"Liberation Sans", 12},
                 {"Liberation Sans", 35},
                 {"Liberation Sans", 100},
                 {"Liberation Sans", 265},
                 {"Arial", 100}};
    for (const auto& k : cases) {
        const FontCell cell(QString::fromLatin1(k.family), k.height);
        EXPECT_DOUBLE_EQ(cell.ascent() + cell.descent(), k.height) << k.family;
        // Liberation Sans: ascent 1854 and descent 434 in 2048 units per em.
        EXPECT_NEAR(cell.pixelSize(), k.height * 2048.0 / 2288.0, 1e-9) << k.family;
        // What shows: a capital H stands on the baseline, a cap height tall; nothing leaves the cell.
        QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(k.family)));
        raw.setPixelSize(cell.pixelSize());
        const QRect h = PixelProbe::halfInkBounds(render(cell, QStringLiteral("H"), kMargin));
        // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge that
        // should meet the baseline.
        EXPECT_NEAR(h.bottom() + 1, kMargin + cell.ascent(), 1.0) << k.height;
        EXPECT_NEAR(h.height(), raw.capHeight(), 1.0) << k.height;
        // Accented capitals reach high, while the g, the j and the bar reach low, so this text
        // tests both edges of the cell.
        const QRect all = inkBounds(render(cell, QStringLiteral("ÉgjÅ|"), kMargin));
        EXPECT_GE(all.top(), kMargin);
        EXPECT_LE(all.bottom(), kMargin + k.height - 1);
    }
}

TEST(OrdinaryFaces, GivenWidthIsTheAverageCharacterWidth) {
    const FontCell natural(QStringLiteral("Liberation Sans"), 100);
    const FontCell narrow(QStringLiteral("Liberation Sans"), 100, 20);
    // Liberation Sans: average width 1187 of 2048.
    EXPECT_NEAR(natural.averageWidth(), natural.pixelSize() * 1187 / 2048, 1e-9);
    EXPECT_DOUBLE_EQ(narrow.averageWidth(), 20);
    // At height 100 the natural average is about 51.9 pixels, so a width of 20 scales by about
    // 0.39. The scale works sideways alone, hence the equal heights below.
    EXPECT_DOUBLE_EQ(narrow.xScale(), 20 / natural.averageWidth());
    const QRect wide = PixelProbe::halfInkBounds(render(natural, QStringLiteral("H"), kMargin));
    const QRect thin = PixelProbe::halfInkBounds(render(narrow, QStringLiteral("H"), kMargin));
    EXPECT_EQ(thin.height(), wide.height());
    EXPECT_NEAR(thin.width(), wide.width() * narrow.xScale(), 1.0);
}

TEST_F(OptotypeFaces, GlyphSheetShowsEveryGlyphInsideItsCell) {
    constexpr int cellSize = 64;
    constexpr int pad = 12;
    constexpr int columns = 16;
    const QList<FaceSource> faces = faceSources();
    ASSERT_EQ(faces.size(), 5);

    int rows = 0;
    for (const FaceSource& face : faces) {
        // One caption row plus the glyph rows rounded up: 17 glyphs in 16 columns give (17 + 15) /
        // 16 = 2. The drawing loop must advance by the same amounts, or the last rows fall off the
        // sheet.
        rows += 1 + int((face.glyphs.size() + columns - 1) / columns);
    }
    const int pitch = cellSize + pad;
    QImage sheet = PixelProbe::blank(pad + columns * pitch, pad + rows * pitch);
    QPainter painter(&sheet);
    const FontCell caption(QStringLiteral("Liberation Sans"), 28);
    int row = 0;
    for (const FaceSource& face : faces) {
        caption.draw(painter, QPointF(pad, pad + row * pitch + cellSize - 36), face.family, Qt::darkBlue);
        ++row;
        const FontCell cell(face.family, cellSize);
        for (int i = 0; i < face.glyphs.size(); ++i) {
            const QString& glyph = face.glyphs[i];
            const QImage alone = render(cell, glyph, pad);
            const QRect inCell(pad, pad, cellSize, cellSize);
            // Both checks are needed: the first finds a blank glyph, the second ink outside the
            // cell.
            EXPECT_GT(PixelProbe::inkCount(alone, qRgb(255, 255, 255), inCell), 0)
                << face.family.toStdString() << " " << glyph.toStdString();
            EXPECT_TRUE(inCell.contains(inkBounds(alone)))
                << face.family.toStdString() << " " << glyph.toStdString();
            // Fills row by row: glyph 17 goes to column 1 of the second row below the caption.
            const QPoint at(pad + (i % columns) * pitch, pad + (row + i / columns) * pitch);
            painter.fillRect(QRect(at, QSize(cellSize, cellSize)), QColor(235, 235, 235));
            cell.draw(painter, at, glyph, Qt::black);
        }
        row += int((face.glyphs.size() + columns - 1) / columns);
    }
    // Painting has to end before the image is saved.
    painter.end();

    const QString here =
        QDir(QString::fromStdString(::testing::TempDir())).filePath(QStringLiteral("glyphsheet.png"));
    EXPECT_TRUE(sheet.save(here));
    // The sheet goes to the test's temporary folder in any case; the variable asks for a further
    // copy at a chosen path.
    const QString wanted = qEnvironmentVariable("VELTRIX_GLYPH_SHEET");
    if (!wanted.isEmpty()) {
        EXPECT_TRUE(sheet.save(wanted)) << wanted.toStdString();
    }
}

// Small text is read by the examiner (the 7-point scale values beside the rows): each character keeps its
// strokes wherever it falls between two pixels, so its ink weighs the same at every quarter of a pixel.
// The optotype faces keep hard edges: a pixel is either the letter's or the background's.
TEST_F(OptotypeFaces, SmallTextKeepsItsStrokesAtAnyPlaceAndOptotypesKeepHardEdges) {
    const FontCell text(QStringLiteral("Arial"), -9);
    ASSERT_FALSE(text.isOptotypeFace());
    for (const QChar c : QStringLiteral("0123456789.-")) {
        SCOPED_TRACE(QString(c).toStdString());
        std::vector<double> weights;
        // The same character is drawn at four sideways offsets, each on a fresh image, so the
        // weights differ through position alone.
        for (const double phase : {0.0, 0.25, 0.5, 0.75}) {
            QImage image = PixelProbe::blank(30, 30);
            QPainter painter(&image);
            text.draw(painter, QPointF(5 + phase, 5), QString(c), Qt::black);
            painter.end();
            weights.push_back(PixelProbe::inkWeight(image));
        }
        const double least = *std::min_element(weights.begin(), weights.end());
        const double most = *std::max_element(weights.begin(), weights.end());
        EXPECT_GT(least, 0);
        // The lightest may fall short of the heaviest by a tenth at most: with 20 as the heaviest,
        // 18 still passes.
        EXPECT_LE(most - least, 0.1 * most) << least << " to " << most;
    }
    const FontCell letters(QStringLiteral("KELDAFONT"), 20);
    ASSERT_TRUE(letters.isOptotypeFace());
    QImage image = PixelProbe::blank(60, 40);
    QPainter painter(&image);
    // Both coordinates are fractional on purpose, since smoothing would show up as grey pixels
    // here.
    letters.draw(painter, QPointF(5.5, 5.25), QStringLiteral("CO"), Qt::black);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // An assertion rather than an expectation, so that a smoothed glyph reports one pixel
            // and not hundreds.
            ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << "," << y;
        }
    }
}
