#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/utility.h"
#include "platform/fontcell.h"
#include "platform/picturesurface.h"
#include "platform/twips.h"
#include "platform/vb.h"
#include "support/chartcalibration.h"
#include "support/fakepostersurface.h"
#include "support/pixelprobe.h"
#include "support/vberrorof.h"

using PixelProbe::colourBounds;
using PixelProbe::colourCount;

namespace {

constexpr double kTwips = 15;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
// The calibration's font cell of a 70 mm optotype.
constexpr double kLetterHeightPixel = 253;
constexpr double kLetterWidthPixel = 251;

QRgb rgb(int32_t colour) {
    return vb::toQColor(colour).rgb();
}

// A 1920 x 1080 picture (28800 x 16200 twips) on the calibrated monitor, scale columns of 1500 and
// margins of 600, white chart, black letters, blue scale names and values; red and green sides.
class ChartDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PixelProbe::loadBuiltFonts());
        useChartCalibration();
        setDistance(6);
        configure(poster, surface);
        ASSERT_DOUBLE_EQ(Twips::perPixel(&surface.picture()), kTwips);
    }
    static void configure(CPoster& chart, PosterSurface& on) {
        chart.setPosterSize(on);
        chart.setPosterLeftMargin(1500);
        chart.setPosterRightMargin(1500);
        chart.setPosterTopMargin(600);
        chart.setPosterBottomMargin(600);
        chart.setContrastTestVisus(0.04);
        chart.setPosterBackColor(kWhite);
        chart.setLetterForeColor(kBlack);
        chart.setScaleForeColor(kBlue);
        chart.setLeftScaleType(3);
        chart.setRightScaleType(0);
        chart.setPosterLeftSidebackColor(kRed);
        chart.setPosterRightSidebackColor(kGreen);
        chart.setPosterTopSideBackColor(kRed);
        chart.setPosterBottomSidebackColor(kGreen);
    }
    void TearDown() override { gAppOptions.reset(); }

    // Every test type takes its distance from its own setting.
    void setDistance(double metres) {
        gAppOptions->setTestDistanceMeter(metres);
        poster.setEtdrsTestDistance(metres);
        poster.setDualColorTestDistance(metres);
        poster.setContrastTestDistance(metres);
    }

    void prepare(int32_t testType, int32_t optoType, int32_t maxLetters, int32_t numRows) {
        poster.setTestType(testType);
        poster.setOptoType(optoType);
        poster.setNumMaxLettersForRow(maxLetters);
        poster.setNumRows(numRows);
        poster.PrepareTest();
    }

    // As the chart window asks for a page: the background picture cleared first.
    void show(int32_t page, int32_t row = -1, int32_t col = -1) {
        surface.picture().setPicture(QImage());
        poster.ShowTest(page, row, col);
    }

    const QImage& image() { return surface.picture().image(); }

    // The page as the chart object draws it on a picture that never held another page: its letters are
    // the ones it drew, while anything it kept from earlier pages is used as it would be there.
    QImage pageOnAFreshPicture(int32_t page) {
        FakePosterSurface fresh{28800, 16200};
        poster.setPosterSize(fresh);
        fresh.picture().setPicture(QImage());
        poster.ShowTest(page, -1, -1);
        poster.setPosterSize(surface);
        return std::as_const(fresh.picture()).image().copy();
    }

    // The dial as a chart object that never drew one before draws it, in the colours the poster has now.
    QImage dialOfAFreshPoster() {
        FakePosterSurface fresh{28800, 16200};
        CPoster newcomer;
        configure(newcomer, fresh);
        newcomer.setPosterBackColor(poster.PosterBackColor());
        newcomer.setLetterForeColor(poster.LetterForeColor());
        newcomer.setTestType(10);
        newcomer.PrepareTest();
        fresh.picture().setPicture(QImage());
        newcomer.ShowTest(1, -1, -1);
        return std::as_const(fresh.picture()).image().copy();
    }

    // The unrounded top of each row of a page in twips, rows stacked with the lower row's height between.
    std::vector<double> rowTops(int32_t page) const {
        const CScrollItem& p = *poster.pages().item(page);
        std::vector<double> tops;
        double top = p.ScrollTop();
        for (int32_t r = p.StartIndex(); r <= p.EndIndex(); ++r) {
            tops.push_back(top);
            if (r < poster.rows().count()) {
                top += poster.rows().item(r)->BoxSizeHeightTwips() +
                       poster.rows().item(r + 1)->BoxSizeHeightTwips();
            }
        }
        return tops;
    }

    FakePosterSurface surface{28800, 16200};
    CPoster poster;
};

// The pixels of the smoothed blue scale values on white: blue, or blue blended with white.
int blueTextCount(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qBlue(p) == 255 && qRed(p) == qGreen(p) && qRed(p) < 255 ? 1 : 0;
        }
    }
    return n;
}

// Where the cell of the letter should stand, in pixels.
QRect expectedCell(const CTestScaleItem& row, const CLetter& letter, double top) {
    return QRect(int(std::lround(letter.Left() / kTwips)), int(std::lround(top / kTwips)),
                 vb::CLng(row.LetterSizeWidthPixel()), vb::CLng(row.LetterSizeHeightPixel()));
}

// The ink box of one letter, in its own colour, around where its cell should stand; with a background,
// also the pixels that are neither (a letter in the wrong colour).
struct LetterInk {
    QRect expected;
    QRect ink;
    int count = 0;
    int other = 0;
};

LetterInk measureLetter(const QImage& image, const CTestScaleItem& row, const CLetter& letter, double top,
                        int32_t colour, std::optional<QRgb> background = std::nullopt) {
    LetterInk m;
    m.expected = expectedCell(row, letter, top);
    const QRect area = m.expected.adjusted(-2, -2, 2, 2);
    m.ink = colourBounds(image, rgb(colour), area);
    if (background) {
        m.count = colourCount(image, rgb(colour), area);
        m.other = PixelProbe::inkCount(image, *background, area) - m.count;
    }
    return m;
}

}  // namespace

// Every optotype of every page, for every test type with letters at two distances: its ink box is its row's
// font cell exactly, within a pixel of its letter's Left and its row's top; the cell is within half a pixel
// of the size the calibration gives the row's millimetres; it is in LetterForeColor or, on the contrast
// charts, in its own colour; nothing else on the page has the letters' colour.
TEST_F(ChartDrawing, EveryOptotypeStandsAtItsCellAndPlaceInItsColour) {
    const struct {
        int32_t testType;
        int32_t optoType;
        double distance;
        int32_t maxLetters;
        int32_t numRows;
        // Glyphs whose ink does not reach every side of the cell: the Sloan C opens at its rightmost point,
        // a hundredth of its width short; a Landolt ring open to a side misses that side's extreme.
        const char* exclude;
    } cases[] = {
        {1, 2, 6, 5, 0, "C"},  {1, 2, 3, 5, 0, "C"},       {2, 2, 3, 5, 0, ""},
        {2, 2, 2, 5, 0, ""},   {3, 5, 6, 5, 0, "A;C;E;G"}, {3, 5, 2.5, 5, 1, "A;C;E;G"},
        {4, 6, 6, 4, 0, ""},   {4, 6, 3, 4, 0, ""},        {5, 2, 1, 6, 0, "C"},
        {5, 4, 0.5, 6, 0, ""}, {6, 2, 1, 6, 0, "C"},       {6, 1, 0.5, 6, 1, "C;G;I;J;O;Q;S;U"},
        {7, 8, 1, 2, 2, ""},   {7, 8, 0.5, 2, 3, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "test " << k.testType << " at " << k.distance << " m");
        setDistance(k.distance);
        poster.setExcludeLetterList(QString::fromLatin1(k.exclude));
        prepare(k.testType, k.optoType, k.maxLetters, k.numRows);
        ASSERT_GT(poster.pages().count(), 0);
        const bool contrast = k.testType == 5 || k.testType == 6;
        int letters = 0;
        const QRgb background = k.testType == 4 || k.testType == 7 ? 0 : rgb(kWhite);
        const auto check = [&](const LetterInk& m, const CLetter& letter, const QString& at) {
            if (letter.Letter() == QStringLiteral("C") && k.optoType <= 4) {
                // ETDRS rows draw from all ten Sloan letters; the C stops short of the right edge.
                EXPECT_EQ(m.ink.height(), m.expected.height()) << at.toStdString();
                EXPECT_NEAR(m.ink.width(), 0.99 * m.expected.width(), 1.0) << at.toStdString();
            } else {
                EXPECT_EQ(m.ink.size(), m.expected.size()) << at.toStdString();
            }
            EXPECT_LE(std::abs(m.ink.left() - m.expected.left()), 1) << at.toStdString();
            EXPECT_LE(std::abs(m.ink.top() - m.expected.top()), 1) << at.toStdString();
            if (contrast) {
                EXPECT_EQ(m.other, 0) << at.toStdString();
            }
        };
        for (int32_t p = 1; p <= poster.pages().count(); ++p) {
            show(p);
            const CScrollItem& page = *poster.pages().item(p);
            const std::vector<double> tops = rowTops(p);
            struct Placed {
                int32_t row;
                int32_t col;
                double top;
                QRect cell;
            };
            std::vector<Placed> placed;
            for (int32_t r = page.StartIndex(); r <= page.EndIndex(); ++r) {
                const CTestScaleItem& row = *poster.rows().item(r);
                EXPECT_NEAR(row.LetterSizeHeightPixel(), kLetterHeightPixel * row.CharSizeMm() / 70, 0.5)
                    << r;
                EXPECT_NEAR(row.LetterSizeWidthPixel(), kLetterWidthPixel * row.CharSizeMm() / 70, 0.5) << r;
                for (int32_t i = 1; i <= row.Letters()->count(); ++i) {
                    const double top = tops[size_t(r - page.StartIndex())];
                    placed.push_back({r, i, top, expectedCell(row, *row.Letters()->item(i), top)});
                }
            }
            EXPECT_EQ(poster.LetterCountCurrentScroll(), int32_t(placed.size())) << p;
            letters += int(placed.size());
            // Rows stand clear of each other, with a blank pixel line between; so do the letters of a row,
            // but on the flag chart a later row is as wide as row 2 whatever its count: where its letters'
            // boxes are wider than that together, they overlap (at 2.5 m rows 4 and 5, by 2 and 0.4 pixels).
            for (const Placed& a : placed) {
                for (const Placed& b : placed) {
                    if (a.row < b.row) {
                        EXPECT_LT(a.cell.bottom() + 1, b.cell.top())
                            << "page " << p << " rows " << a.row << " and " << b.row;
                    } else if (a.row == b.row && a.col + 1 == b.col) {
                        const CTestScaleItem& row = *poster.rows().item(a.row);
                        const double width = row.BoxSizeWidthTwips();
                        const double gap =
                            row.Letters()->item(b.col)->Left() - (row.Letters()->item(a.col)->Left() + width);
                        const bool squeezed =
                            k.testType == 3 && a.row >= 3 &&
                            row.Letters()->count() * width > 2.5 * poster.rows().item(2)->BoxSizeWidthTwips();
                        EXPECT_EQ(gap < 0, squeezed)
                            << "page " << p << " row " << a.row << " letters " << a.col << " and " << b.col;
                    }
                }
            }
            // Each row's scale values stand clear of the next row's, in both columns. They are the only
            // pixels there with blue in them: the columns are white, red, green or black.
            for (const bool right : {false, true}) {
                const int from = right ? 1820 : 0;
                int runs = 0;
                bool inRun = false;
                const QImage column =
                    image().copy(from, 0, 100, image().height()).convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < column.height(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(column.constScanLine(y));
                    const bool blue = std::any_of(line, line + column.width(), [](QRgb pixel) {
                        return qBlue(pixel) > 0 && (pixel & 0xFFFFFF) != 0xFFFFFF;
                    });
                    runs += blue && !inRun ? 1 : 0;
                    inRun = blue;
                }
                int values = 0;
                for (int32_t r = page.StartIndex(); r <= page.EndIndex(); ++r) {
                    const CTestScaleItem& row = *poster.rows().item(r);
                    values +=
                        (right ? row.RightScaleLabelValue() : row.LeftScaleLabelValue()).isEmpty() ? 0 : 1;
                }
                EXPECT_EQ(runs, values) << "page " << p << (right ? ", right" : ", left") << " values";
            }
            // Nothing but the letters has their colour, and on the contrast charts nothing but the letters
            // and the scale values leaves the background.
            QImage rest = image().copy();
            {
                QPainter painter(&rest);
                for (const Placed& l : placed) {
                    painter.fillRect(l.cell.adjusted(-2, -2, 2, 2), QColor::fromRgb(background));
                }
            }
            if (k.testType != 4 && k.testType != 7) {
                EXPECT_EQ(PixelProbe::inkCount(rest, background) - blueTextCount(rest), 0) << p;
            }
            // Letters whose neighbour stands within the measuring margin are measured alone, with the mask.
            std::vector<Placed> crowded;
            for (const Placed& l : placed) {
                const bool near = std::any_of(placed.begin(), placed.end(), [&](const Placed& o) {
                    return &o != &l && o.cell.intersects(l.cell.adjusted(-3, -3, 3, 3));
                });
                const CTestScaleItem& row = *poster.rows().item(l.row);
                const CLetter& letter = *row.Letters()->item(l.col);
                const QString at = QStringLiteral("page %1 row %2 letter %3 '%4'")
                                       .arg(p)
                                       .arg(l.row)
                                       .arg(l.col)
                                       .arg(letter.Letter());
                if (near) {
                    crowded.push_back(l);
                    continue;
                }
                const int32_t colour = contrast ? letter.ForeColor() : poster.LetterForeColor();
                check(measureLetter(image(), row, letter, l.top, colour,
                                    contrast ? std::optional<QRgb>(background) : std::nullopt),
                      letter, at);
            }
            for (const Placed& l : crowded) {
                const CTestScaleItem& row = *poster.rows().item(l.row);
                const CLetter& letter = *row.Letters()->item(l.col);
                show(p, l.row, l.col);
                const int32_t colour = contrast ? letter.ForeColor() : poster.LetterForeColor();
                check(measureLetter(image(), row, letter, l.top, colour,
                                    contrast ? std::optional<QRgb>(background) : std::nullopt),
                      letter, QStringLiteral("alone: page %1 row %2 letter %3").arg(p).arg(l.row).arg(l.col));
            }
        }
        EXPECT_GT(letters, 0);
    }
}

// The page state and each letter's cursor place: 5 twips below its box, as wide as the box.
TEST_F(ChartDrawing, PageStateAndCursorPlaces) {
    prepare(1, 2, 5, 0);
    for (int32_t p : {1, 5, poster.pages().count()}) {
        show(p);
        const CScrollItem& page = *poster.pages().item(p);
        EXPECT_EQ(poster.CurrentScrollIndex(), p);
        EXPECT_EQ(poster.CurrentStartIndex(), page.StartIndex());
        EXPECT_EQ(poster.CurrentEndIndex(), page.EndIndex());
        // The finished page is the background picture, and it is shown.
        EXPECT_EQ(surface.picture().picture(), image());
        EXPECT_TRUE(surface.pictureVisible);
        const std::vector<double> tops = rowTops(p);
        for (int32_t r = page.StartIndex(); r <= page.EndIndex(); ++r) {
            const CTestScaleItem& row = *poster.rows().item(r);
            for (const auto& letter : *row.Letters()) {
                EXPECT_EQ(letter->CursorLeft(), vb::CLng(letter->Left()));
                EXPECT_NEAR(letter->CursorTop(),
                            tops[size_t(r - page.StartIndex())] + row.BoxSizeHeightTwips() + 5, 1.0);
                EXPECT_EQ(letter->CursorWidth(), vb::CLng(row.BoxSizeWidthTwips()));
            }
        }
    }
}

// The mask: (r, c) on the page inks that one letter; anything else but (-1, -1) inks none. Labels, scale
// values, the letter count and every cursor place come as for the whole page.
TEST_F(ChartDrawing, SingleLetterInksOnlyThatLetter) {
    prepare(1, 2, 5, 0);
    const int32_t p = 3;
    show(p);
    const CScrollItem& page = *poster.pages().item(p);
    ASSERT_LT(page.StartIndex(), page.EndIndex());
    const int32_t count = poster.LetterCountCurrentScroll();
    // The scale values stand in the two side columns, clear of the letters.
    const QRect leftColumn(0, 0, 90, 1080);
    const QRect rightColumn(1830, 0, 90, 1080);
    const auto values = [&] {
        return PixelProbe::inkCount(image(), rgb(kWhite), leftColumn) +
               PixelProbe::inkCount(image(), rgb(kWhite), rightColumn);
    };
    const int blue = values();
    ASSERT_GT(blue, 0);
    const int32_t r = page.EndIndex();
    const CTestScaleItem& row = *poster.rows().item(r);
    ASSERT_GE(row.Letters()->count(), 2);
    const double top = rowTops(p).back();
    const struct {
        int32_t row;
        int32_t col;
        int32_t inked;
    } cases[] = {
        {r, 2, 2},
        {r, 1, 1},
        {page.StartIndex(), 1, -1},
        {page.StartIndex() - 1, 1, 0},
        {r, row.Letters()->count() + 1, 0},
        {-1, 2, 0},
        {r, -1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.row << ", " << k.col);
        for (const auto& letter : *row.Letters()) {
            letter->setCursorTop(0);
        }
        show(p, k.row, k.col);
        EXPECT_EQ(poster.LetterCountCurrentScroll(), count);
        EXPECT_EQ(values(), blue);
        EXPECT_TRUE(surface.label(PosterSurface::ScaleName::Left).visible);
        for (const auto& letter : *row.Letters()) {
            EXPECT_GT(letter->CursorTop(), 0);
        }
        const int black = colourCount(image(), rgb(kBlack));
        if (k.inked == 0) {
            EXPECT_EQ(black, 0);
        } else if (k.inked > 0) {
            const LetterInk m =
                measureLetter(image(), row, *row.Letters()->item(k.inked), top, kBlack, rgb(kWhite));
            EXPECT_EQ(m.ink.size(), m.expected.size());
            EXPECT_EQ(black, m.count);
        } else {
            EXPECT_GT(black, 0);
            EXPECT_EQ(colourCount(image(), rgb(kBlack), QRect(0, int(top / kTwips) - 2, 1920, 1100)), 0);
        }
    }
}

// Names above the first row of the page: caption of the scale type, ScaleForeColor, left one at 0 and right
// one at the picture's right edge, both twice their height above the row; shown except on the contrast
// charts. The blind-spot chart and the dial leave them as they were.
TEST_F(ChartDrawing, ScaleNameLabelsByTest) {
    const struct {
        int32_t testType;
        int32_t optoType;
        int32_t left;
        int32_t right;
        const char* leftCaption;
        const char* rightCaption;
        bool visible;
    } cases[] = {
        {1, 2, 3, 0, "LogMar", "Meter", true},   {1, 2, 0, 1, "Meter", "Feet", true},
        {1, 2, 2, 3, "Decimal", "LogMar", true}, {1, 2, 1, 4, "Feet", "", true},
        {2, 2, 3, 2, "LogMar", "Decimal", true}, {3, 5, 3, 0, "LogMar", "Meter", true},
        {4, 6, 3, 0, "LogMar", "Meter", true},   {5, 2, 3, 0, "LogMar", "Meter", false},
        {6, 2, 3, 0, "LogMar", "Meter", false},  {7, 8, 3, 0, "LogMar", "Meter", true},
    };
    using Name = PosterSurface::ScaleName;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "test " << k.testType << " scales " << k.left << ", " << k.right);
        setDistance(k.testType >= 5 ? 1 : 4);
        poster.setLeftScaleType(k.left);
        poster.setRightScaleType(k.right);
        prepare(k.testType, k.optoType, 5, k.testType == 7 ? 2 : 0);
        for (auto& label : surface.labels) {
            label = FakePosterSurface::Label{QStringLiteral("old"), kGreen, 1, 1, 1200, 300, !k.visible};
        }
        show(1);
        const double top = vb::CLng(poster.pages().item(1)->ScrollTop());
        for (Name name : {Name::Left, Name::Right}) {
            const auto& label = surface.label(name);
            EXPECT_EQ(label.caption,
                      QString::fromLatin1(name == Name::Left ? k.leftCaption : k.rightCaption));
            EXPECT_EQ(label.foreColor, kBlue);
            EXPECT_EQ(label.left, name == Name::Left ? 0 : 28800 - 1200);
            EXPECT_EQ(label.top, top - 600);
            EXPECT_EQ(label.visible, k.visible);
        }
        EXPECT_TRUE(surface.pictureVisible);
    }
    for (int32_t testType : {8, 10}) {
        for (auto& label : surface.labels) {
            label = FakePosterSurface::Label{QStringLiteral("old"), kGreen, 1, 1, 1200, 300, true};
        }
        poster.setTestType(testType);
        poster.PrepareTest();
        show(4);
        for (const auto& label : surface.labels) {
            EXPECT_EQ(label.caption, QStringLiteral("old"));
            EXPECT_EQ(label.foreColor, kGreen);
            EXPECT_EQ(label.left, 1);
        }
    }
}

// Each row's two values in the 7-point character height of the scale font, in ScaleForeColor, centred under
// their own name label, the top of the text at the middle of the row's box.
TEST_F(ChartDrawing, ScaleValuesStandCentredInTheirColumnsAtEachRowsMiddle) {
    const FontCell font(QStringLiteral("Arial"), -9);
    ASSERT_FALSE(font.isNull());
    const struct {
        int32_t testType;
        int32_t optoType;
        double distance;
    } cases[] = {{1, 2, 6}, {2, 2, 3}, {3, 5, 6}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "test " << k.testType);
        setDistance(k.distance);
        prepare(k.testType, k.optoType, 5, 0);
        const int32_t p = poster.pages().count();
        show(p);
        const CScrollItem& page = *poster.pages().item(p);
        const std::vector<double> tops = rowTops(p);
        int values = 0;
        for (int32_t r = page.StartIndex(); r <= page.EndIndex(); ++r) {
            const CTestScaleItem& row = *poster.rows().item(r);
            const int y = int(
                std::lround((tops[size_t(r - page.StartIndex())] + row.BoxSizeHeightTwips() / 2) / kTwips));
            const struct {
                QString text;
                double centre;
            } columns[] = {{row.LeftScaleLabelValue(), 600 / kTwips},
                           {row.RightScaleLabelValue(), 28200 / kTwips}};
            for (const auto& c : columns) {
                const QRect area(int(c.centre) - 40, y - 1, 80, font.cellHeight() + 2);
                const QRect ink = PixelProbe::inkBounds(image(), rgb(kWhite), area);
                if (c.text.isEmpty()) {
                    EXPECT_TRUE(ink.isNull()) << r;
                    continue;
                }
                ++values;
                SCOPED_TRACE(testing::Message() << "row " << r << " " << c.text.toStdString());
                const QRect alone = PixelProbe::inkBounds(PixelProbe::render(font, c.text, 4));
                // Smoothed, the box may take one pixel more or less at another place between two pixels.
                EXPECT_NEAR(ink.width(), alone.width(), 1);
                EXPECT_EQ(ink.height(), alone.height());
                EXPECT_EQ(ink.top() - y, alone.top() - 4);
                const double advanceLeft = c.centre - font.textWidth(c.text) / 2;
                EXPECT_NEAR(ink.left() - advanceLeft, alone.left() - 4, 1.0);
                // Every pixel of the value is the text's own, as the text drawn alone at its place inks
                // it: nothing on the page takes a piece of it.
                const QImage page = image().copy(area);
                bool same = false;
                for (int dx = -2; dx <= 2 && !same; ++dx) {
                    QImage own = PixelProbe::blank(area.width(), area.height());
                    QPainter painter(&own);
                    font.draw(painter, QPointF(std::floor(advanceLeft) + dx - area.left(), y - area.top()),
                              c.text, QColor::fromRgb(rgb(kBlue)));
                    painter.end();
                    same = own == page;
                }
                EXPECT_TRUE(same);
            }
        }
        EXPECT_GT(values, 0);
    }
}

// The contrast charts: each letter in the colour its contrast gave it, from full black on the first row to
// nearly white, probed letter by letter.
TEST_F(ChartDrawing, ContrastLettersEachCarryTheirOwnColour) {
    setDistance(1);
    for (int32_t testType : {5, 6}) {
        prepare(testType, 2, 6, 0);
        show(1);
        const CScrollItem& page = *poster.pages().item(1);
        const std::vector<double> tops = rowTops(1);
        QList<int32_t> colours;
        for (int32_t r = page.StartIndex(); r <= page.EndIndex(); ++r) {
            const CTestScaleItem& row = *poster.rows().item(r);
            for (const auto& letter : *row.Letters()) {
                const LetterInk m = measureLetter(image(), row, *letter, tops[size_t(r - page.StartIndex())],
                                                  letter->ForeColor(), rgb(kWhite));
                EXPECT_GT(m.count, 0) << testType;
                EXPECT_EQ(m.other, 0) << testType;
                colours << letter->ForeColor();
            }
        }
        ASSERT_GE(colours.size(), 6);
        EXPECT_NE(colours[0], colours[colours.size() - 1]);
        EXPECT_NE(colours[1], colours[5]);
    }
}

// A row whose font cell cannot be made prints no letters, and the rest of the page is drawn: never a
// letter in another face, another size or the picture's previous font.
TEST_F(ChartDrawing, ARowWithoutAFontCellPrintsNoLetters) {
    prepare(1, 2, 5, 0);
    const int32_t p = 3;
    const CScrollItem& page = *poster.pages().item(p);
    ASSERT_LT(page.StartIndex(), page.EndIndex());
    show(p);
    const int blackAll = colourCount(image(), rgb(kBlack));
    const int blue = colourCount(image(), rgb(kBlue));
    const int32_t count = poster.LetterCountCurrentScroll();
    const CTestScaleItem& row = *poster.rows().item(page.StartIndex());
    const double top = rowTops(p).front();
    int blackOfRow = 0;
    for (const auto& letter : *row.Letters()) {
        blackOfRow += measureLetter(image(), row, *letter, top, kBlack, rgb(kWhite)).count;
    }
    ASSERT_GT(blackOfRow, 0);
    const double height = row.LetterSizeHeightPixel();
    const double width = row.LetterSizeWidthPixel();
    const struct {
        double height;
        double width;
    } cases[] = {{0, width}, {0.4, width}, {-3, width}, {height, -2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.height << " x " << k.width);
        poster.rows().item(page.StartIndex())->setLetterSizeHeightPixel(k.height);
        poster.rows().item(page.StartIndex())->setLetterSizeWidthPixel(k.width);
        show(p);
        EXPECT_EQ(colourCount(image(), rgb(kBlack)), blackAll - blackOfRow);
        EXPECT_EQ(colourCount(image(), rgb(kBlue)), blue);
        EXPECT_EQ(poster.LetterCountCurrentScroll(), count);
    }
}

TEST_F(ChartDrawing, AFaceThatIsNotLoadedPrintsNoLetters) {
    prepare(3, 5, 5, 0);
    show(1);
    const int blue = colourCount(image(), rgb(kBlue));
    ASSERT_GT(colourCount(image(), rgb(kBlack)), 0);
    ASSERT_TRUE(PixelProbe::reloadBuiltFonts(QStringLiteral("LANDOLT")));
    show(1);
    const int black = colourCount(image(), rgb(kBlack));
    const int blueWithout = colourCount(image(), rgb(kBlue));
    ASSERT_TRUE(PixelProbe::reloadBuiltFonts());
    EXPECT_EQ(black, 0);
    EXPECT_EQ(blueWithout, blue);
    show(1);
    EXPECT_GT(colourCount(image(), rgb(kBlack)), 0);
}

// A page without rows shows the two names and nothing else; the count is 0.
TEST_F(ChartDrawing, APageWithoutRowsShowsOnlyTheNames) {
    poster.setLeftScaleType(4);
    prepare(3, 2, 5, 0);
    ASSERT_EQ(poster.pages().count(), 1);
    ASSERT_LT(poster.pages().item(1)->EndIndex(), poster.pages().item(1)->StartIndex());
    poster.setLetterCountCurrentScroll(9);
    show(1);
    EXPECT_EQ(poster.LetterCountCurrentScroll(), 0);
    EXPECT_EQ(PixelProbe::inkCount(image()), 0);
    for (const auto& label : surface.labels) {
        EXPECT_TRUE(label.visible);
    }
    EXPECT_EQ(surface.label(PosterSurface::ScaleName::Left).caption, QString());
    EXPECT_EQ(surface.label(PosterSurface::ScaleName::Right).caption, QStringLiteral("Meter"));
}

// Test type 9 or one outside the charts: the picture, the labels, the page state and the count stay.
TEST_F(ChartDrawing, NoChartTypeChangesNothing) {
    prepare(1, 2, 5, 0);
    show(2);
    surface.picture().PSet(3, 3, kRed);
    const QImage before = image().copy();
    surface.labels[0].caption = QStringLiteral("kept");
    poster.setLetterCountCurrentScroll(77);
    for (int32_t testType : {0, 9, 11, -1}) {
        poster.setTestType(testType);
        poster.ShowTest(5, -1, -1);
        EXPECT_EQ(image(), before) << testType;
        EXPECT_EQ(surface.labels[0].caption, QStringLiteral("kept"));
        EXPECT_EQ(poster.LetterCountCurrentScroll(), 77);
        EXPECT_EQ(poster.CurrentScrollIndex(), 2);
    }
}

// A page outside the pages, a chart without a surface or a binocular row without letters is an error for
// the caller.
TEST_F(ChartDrawing, DrawerErrorsReachTheCaller) {
    prepare(1, 2, 5, 0);
    const int32_t pages = poster.pages().count();
    EXPECT_EQ(vbErrorOf([&] { poster.ShowTest(0, -1, -1); }), VbError::SubscriptOutOfRange);
    EXPECT_EQ(vbErrorOf([&] { poster.ShowTest(pages + 1, -1, -1); }), VbError::SubscriptOutOfRange);
    EXPECT_EQ(vbErrorOf([&] { poster.ShowTest(pages, -1, -1); }), 0);

    prepare(7, 8, 2, 2);
    poster.rows().item(2)->Letters()->clear();
    EXPECT_EQ(vbErrorOf([&] { poster.ShowTest(1, -1, -1); }), VbError::SubscriptOutOfRange);

    // Without a surface: a binocular chart of no rows still has its one empty page.
    for (int32_t testType : {7, 8, 10}) {
        CPoster unplaced;
        unplaced.setTestType(testType);
        unplaced.PrepareTest();
        EXPECT_EQ(vbErrorOf([&] { unplaced.ShowTest(1, -1, -1); }), 91) << testType;
    }
}

// The duochrome halves: the left colour up to the middle, the black line one twip right of it, the right
// colour from 10 twips on; the letters in LetterForeColor.
TEST_F(ChartDrawing, DuochromeHalvesAndDividingLine) {
    poster.setPosterLeftSidebackColor(kRed);
    poster.setPosterRightSidebackColor(kGreen);
    setDistance(4);
    prepare(4, 6, 4, 0);
    // An earlier drawing is painted over, not cleared first.
    surface.picture().setForeColor(kBlue);
    surface.picture().FilledBox(0, 0, 28800, 16200);
    poster.ShowTest(1, -1, -1);
    // 14400 twips is pixel 960, 14401 too, 14410 is 960.67 and so 961.
    const struct {
        int x;
        int32_t colour;
    } columns[] = {{0, kRed}, {959, kRed}, {960, kBlack}, {961, kGreen}, {1919, kGreen}};
    for (const auto& c : columns) {
        EXPECT_EQ(colourCount(image(), rgb(c.colour), QRect(c.x, 0, 1, 1080)), 1080) << c.x;
    }
    EXPECT_EQ(colourCount(image(), rgb(kBlue), QRect(0, 0, 1920, 2)), 0);
    EXPECT_EQ(colourCount(image(), rgb(kBlack), QRect(0, 0, 1920, 1080)) - 1080,
              colourCount(image(), rgb(kBlack), QRect(0, 0, 960, 1080)) +
                  colourCount(image(), rgb(kBlack), QRect(961, 0, 959, 1080)));
    EXPECT_GT(colourCount(image(), rgb(kBlack), QRect(0, 0, 960, 1080)), 0);
    EXPECT_GT(colourCount(image(), rgb(kBlack), QRect(961, 0, 959, 1080)), 0);
}

// The binocular bands: one for every row of the chart from the page's top, a box width beyond the first and
// last letter and half a box height above and below, alternating from the top colour on row 1, on black;
// a black line right of every band but the last.
TEST_F(ChartDrawing, BinocularBandsAlternateAroundEachRow) {
    const struct {
        int32_t numRows;
        int32_t top;
        int32_t bottom;
        int32_t page;
    } cases[] = {{2, kRed, kGreen, 1}, {3, kRed, kGreen, 1}, {3, kRed, kGreen, 2}, {2, kGreen, kGreen, 1}};
    poster.setLetterForeColor(kWhite);
    setDistance(0.5);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.numRows << " rows, page " << k.page);
        poster.setPosterTopSideBackColor(k.top);
        poster.setPosterBottomSidebackColor(k.bottom);
        prepare(7, 8, 2, k.numRows);
        ASSERT_EQ(poster.rows().count(), k.numRows);
        show(k.page);
        double top = poster.pages().item(k.page)->ScrollTop();
        int coloured = 0;
        for (int32_t r = 1; r <= k.numRows; ++r) {
            const CTestScaleItem& row = *poster.rows().item(r);
            const double w = row.BoxSizeWidthTwips();
            const double h = row.BoxSizeHeightTwips();
            const double left = row.Letters()->item(1)->Left() - w;
            const double right = left + 3 * w + 2 * w;
            const QRect band(
                QPoint(int(std::lround(left / kTwips)), int(std::lround((top - h / 2) / kTwips))),
                QPoint(int(std::lround(right / kTwips)), int(std::lround((top + 1.5 * h) / kTwips))));
            const int32_t colour = r % 2 == 1 ? k.top : k.bottom;
            const QRect inside = band.adjusted(1, 1, -1, -1);
            // The band's pixels are its colour or a letter's white.
            EXPECT_EQ(colourCount(image(), rgb(colour), inside) + colourCount(image(), rgb(kWhite), inside),
                      inside.width() * inside.height())
                << r;
            EXPECT_EQ(
                colourCount(image(), rgb(colour), QRect(band.left(), band.top() + 1, 1, band.height() - 2)),
                band.height() - 2)
                << r;
            EXPECT_EQ(colourCount(image(), rgb(kBlack), QRect(band.left() - 2, band.top(), 2, band.height())),
                      2 * band.height())
                << r;
            // The dividing line falls on the band's right column.
            const QRect rightColumn(band.right(), band.top() + 1, 1, band.height() - 2);
            EXPECT_EQ(colourCount(image(), rgb(r < k.numRows ? kBlack : colour), rightColumn),
                      rightColumn.height())
                << r;
            coloured += band.width() * band.height();
            top += 2 * h;
        }
        EXPECT_EQ(colourCount(image(), rgb(kBlack), QRect(0, 0, 1920, 1080)) +
                      colourCount(image(), rgb(kWhite), QRect(0, 0, 1920, 1080)) +
                      colourCount(image(), rgb(k.top)) +
                      (k.top == k.bottom ? 0 : colourCount(image(), rgb(k.bottom))) +
                      colourCount(image(), rgb(kBlue)),
                  1920 * 1080);
        EXPECT_GT(coloured, 0);
    }
}

// The fixation ring: 5 mm across per size step with a hole half as wide, at one eighth of the usable width
// from the left, seven eighths for the left eye, half the usable height down.
TEST_F(ChartDrawing, BlindSpotRingAndHoleForEveryStepAndEye) {
    poster.setLetterForeColor(kBlue);
    poster.setTestType(8);
    poster.PrepareTest();
    const double fivemm = MmToTwipsX(5);
    for (int32_t eye : {0, 1, 2}) {
        poster.setEyeType(eye);
        for (int32_t k = 1; k <= 10; ++k) {
            SCOPED_TRACE(testing::Message() << "eye " << eye << " step " << k);
            show(k);
            const double x = eye == 1 ? 25800 * 7.0 / 8 : 25800 / 8.0;
            EXPECT_DOUBLE_EQ(poster.BlindTestFixationX(), x);
            EXPECT_DOUBLE_EQ(poster.BlindTestFixationY(), 7500);
            EXPECT_DOUBLE_EQ(poster.BlindTestTargetRadius(), fivemm * k / 4);
            const QRect ring = colourBounds(image(), rgb(kBlue));
            EXPECT_NEAR(ring.width(), fivemm * k / kTwips, 1.0);
            EXPECT_NEAR(ring.height(), fivemm * k / kTwips, 1.0);
            EXPECT_NEAR(ring.left() + ring.width() / 2.0, x / kTwips, 1.0);
            EXPECT_NEAR(ring.top() + ring.height() / 2.0, 7500 / kTwips, 1.0);
            // The hole: the white run across the middle line of the ring.
            const int middle = ring.top() + ring.height() / 2;
            const QRect across(ring.left(), middle, ring.width(), 1);
            const int hole = colourCount(image(), rgb(kWhite), across);
            EXPECT_NEAR(hole, fivemm * k / 2 / kTwips, 1.0);
            EXPECT_EQ(colourCount(image(), rgb(kBlue), across) + hole, ring.width());
            EXPECT_EQ(PixelProbe::inkCount(image(), rgb(kWhite)), colourCount(image(), rgb(kBlue)));
        }
    }
}

namespace {

// The dark run lengths along a line from (x, y) in direction (ux, uy), from -reach to +reach.
std::vector<std::pair<double, int>> darkRuns(const QImage& image, double x, double y, double ux, double uy,
                                             int reach) {
    std::vector<std::pair<double, int>> runs;
    int length = 0;
    for (int t = -reach; t <= reach + 1; ++t) {
        const int px = int(std::lround(x + t * ux));
        const int py = int(std::lround(y + t * uy));
        const bool dark = t <= reach && image.valid(px, py) && qGray(image.pixel(px, py)) < 128;
        if (dark) {
            ++length;
        } else if (length > 0) {
            runs.push_back({t - length / 2.0, length});
            length = 0;
        }
    }
    return runs;
}

// Whether the text's ink, black on white in a 14-pixel cell, appears exactly somewhere in the area.
bool findsLabel(const QImage& image, const QString& text, QRect area) {
    const QImage alone = PixelProbe::render(FontCell(QStringLiteral("KELDAFONT"), 14, 14), text, 1);
    const QRect box = PixelProbe::inkBounds(alone);
    for (int oy = area.top(); oy <= area.bottom(); ++oy) {
        for (int ox = area.left(); ox <= area.right(); ++ox) {
            bool same = true;
            for (int y = box.top(); same && y <= box.bottom(); ++y) {
                for (int x = box.left(); same && x <= box.right(); ++x) {
                    const QPoint at(ox + x - box.left(), oy + y - box.top());
                    const bool ink = PixelProbe::isInk(alone, x, y);
                    same = image.valid(at) &&
                           (ink ? image.pixel(at) == qRgb(0, 0, 0) : image.pixel(at) == qRgb(255, 255, 255));
                }
            }
            if (same) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The dial, 220 mm across: six diameters 30 degrees apart of three bars each, one optotype cell for acuity
// 0.7 wide (45 pixels at 6 m) and 2 bar widths apart; hour labels as on a clock face; the inner half covered
// by a white disc, also on a black chart.
TEST_F(ChartDrawing, AstigmaticDialBarsLabelsAndCentre) {
    const int barWidth = MmToLetterWidthPx(6 / 0.7 * 1.46);
    ASSERT_EQ(barWidth, 45);
    const double rx = vb::CLng(MmToTwipsX(110) / kTwips);
    const double ry = vb::CLng(MmToTwipsY(110) / kTwips);
    const double cx = 960.5;
    const double cy = 540.5;
    poster.setTestType(10);
    poster.PrepareTest();
    show(3);
    EXPECT_EQ(surface.mode, PosterSurface::ScaleMode::Twips);
    EXPECT_EQ(surface.picture().scaleMode(), PictureSurface::ScaleMode::Twips);
    for (int k = 0; k <= 5; ++k) {
        SCOPED_TRACE(testing::Message() << "diameter " << k);
        const double a = k * M_PI / 6;
        // Near both ends, where the middle bar stands clear of the other diameters; the outer bars meet
        // those of the next diameters further out, so only their inner edges are measured.
        for (double along : {-0.97, 0.97}) {
            const double x = cx + along * rx * std::cos(a);
            const double y = cy + along * ry * std::sin(a);
            // Across the bar: perpendicular to its direction on the screen.
            const double dxs = rx * std::cos(a);
            const double dys = ry * std::sin(a);
            const double len = std::hypot(dxs, dys);
            const auto runs = darkRuns(image(), x, y, -dys / len, dxs / len, 2 * barWidth);
            ASSERT_EQ(runs.size(), 3u) << along;
            EXPECT_NEAR(runs[1].second, barWidth, 2.0) << along;
            EXPECT_NEAR(runs[1].first, 0, 1.5) << along;
            const auto start = [](const std::pair<double, int>& run) { return run.first - run.second / 2.0; };
            const auto end = [](const std::pair<double, int>& run) { return run.first + run.second / 2.0; };
            // Centre lines 2 bar widths apart leave a bar width between two bars.
            EXPECT_NEAR(start(runs[1]) - end(runs[0]), barWidth, 3.0) << along;
            EXPECT_NEAR(start(runs[2]) - end(runs[1]), barWidth, 3.0) << along;
        }
    }
    // Hour h points (h - 3) x 30 degrees clockwise from the right.
    for (int hour = 1; hour <= 12; ++hour) {
        const double a = (hour - 3) * M_PI / 6;
        const QPoint end(int(cx + rx * std::cos(a)), int(cy + ry * std::sin(a)));
        EXPECT_TRUE(findsLabel(image(), QString::number(hour), QRect(end - QPoint(70, 70), QSize(140, 140))))
            << hour;
    }
    for (int32_t back : {kWhite, kBlack}) {
        poster.setPosterBackColor(back);
        poster.setLetterForeColor(back == kWhite ? kBlack : kWhite);
        show(1);
        const QImage& dial = image();
        int white = 0;
        int inside = 0;
        for (int y = int(cy - ry); y <= int(cy + ry); ++y) {
            for (int x = int(cx - rx); x <= int(cx + rx); ++x) {
                if (std::hypot((x + 0.5 - cx) / (rx / 2 - 1), (y + 0.5 - cy) / (rx / 2 - 1)) <= 1) {
                    ++inside;
                    white += dial.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(white, inside) << back;
        if (back == kBlack) {
            const auto edge = [](double v) { return int(std::lround(v)); };
            EXPECT_EQ(colourBounds(dial, rgb(kWhite)).intersected(QRect(700, 300, 520, 480)),
                      QRect(QPoint(edge(cx - rx / 2), edge(cy - rx / 2)),
                            QPoint(edge(cx + rx / 2) - 1, edge(cy + rx / 2) - 1)));
        }
        EXPECT_EQ(dial.pixel(5, 5), rgb(back));
    }
}

// Each bar's outline is drawn in the letter colour before the black smoothing edge goes over it, so that on
// the slanted bars some of it shows; the hour labels printed in black must not take that colour from the
// bars drawn after them. Axis-parallel edges are covered whole by the black edge line.
TEST_F(ChartDrawing, EveryDialBarOutlineTakesTheLetterColour) {
    const int barWidth = MmToLetterWidthPx(6 / 0.7 * 1.46);
    const double rx = vb::CLng(MmToTwipsX(110) / kTwips);
    const double ry = vb::CLng(MmToTwipsY(110) / kTwips);
    const double cx = 960.5;
    const double cy = 540.5;
    poster.setTestType(10);
    poster.PrepareTest();
    poster.setPosterBackColor(kWhite);
    poster.setLetterForeColor(kRed);
    show(1);
    const QImage& dial = image();
    // Tinted pixels of each slanted bar (diameter k, bar j from -1 to 1), outside the centre disc.
    std::map<std::pair<int, int>, int> tinted;
    for (int y = 0; y < dial.height(); ++y) {
        for (int x = 0; x < dial.width(); ++x) {
            const QRgb p = dial.pixel(x, y);
            if (qRed(p) < qGreen(p) + 40 || qGreen(p) != qBlue(p)) {
                continue;
            }
            for (int k : {1, 2, 4, 5}) {
                const double a = k * M_PI / 6;
                const double len = std::hypot(rx * std::cos(a), ry * std::sin(a));
                const double ux = rx * std::cos(a) / len;
                const double uy = ry * std::sin(a) / len;
                const double along = (x + 0.5 - cx) * ux + (y + 0.5 - cy) * uy;
                const double across = -(x + 0.5 - cx) * uy + (y + 0.5 - cy) * ux;
                if (std::abs(along) < rx / 2 + 2 || std::abs(along) > len + 2) {
                    continue;
                }
                for (int j = -1; j <= 1; ++j) {
                    if (std::abs(std::abs(across - j * 2 * barWidth) - barWidth / 2.0) <= 2) {
                        ++tinted[{k, j}];
                    }
                }
            }
        }
    }
    for (int k : {1, 2, 4, 5}) {
        for (int j = -1; j <= 1; ++j) {
            EXPECT_GE((tinted[{k, j}]), 10) << "diameter " << k << ", bar " << j;
        }
    }
}

// A page drawn over another is, pixel for pixel, the page drawn on a fresh picture: only what the page
// before drew is cleared, and the duochrome halves and a kept dial cover what they cover without it.
TEST_F(ChartDrawing, APageDrawnOverAnotherIsThePageAlone) {
    const struct {
        int32_t testType;
        int32_t optoType;
        int32_t page;
    } steps[] = {{1, 2, 1}, {1, 2, 5}, {1, 2, 1}, {4, 2, 2}, {10, 2, 1}, {3, 2, 1}, {10, 2, 3},
                 {7, 8, 1}, {5, 2, 1}, {8, 2, 4}, {2, 2, 1}, {4, 2, 1},  {1, 2, 3}};
    setDistance(3);
    poster.setContrastTestDistance(1);
    poster.setEyeType(0);
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "test " << step.testType << " page " << step.page);
        prepare(step.testType, step.optoType, 5, step.testType == 7 ? 2 : 0);
        ASSERT_GE(poster.pages().count(), step.page);
        show(step.page);
        // Read as the screen reads it: a drawing would count the whole picture as drawn on.
        const QImage over = std::as_const(surface.picture()).image().copy();

        // The same chart object, its letters as drawn, on a picture that never held another page.
        FakePosterSurface fresh{28800, 16200};
        poster.setPosterSize(fresh);
        fresh.picture().setPicture(QImage());
        poster.ShowTest(step.page, -1, -1);
        poster.setPosterSize(surface);
        const QImage& expected = std::as_const(fresh.picture()).image();
        ASSERT_EQ(over.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < over.height(); ++y) {
            differing += std::memcmp(over.constScanLine(y), expected.constScanLine(y),
                                     size_t(over.bytesPerLine())) != 0;
        }
        EXPECT_EQ(differing, 0) << "lines that differ";
    }
}

// The duochrome page after a side colour changed is the page on a fresh picture: each half takes its new
// colour, the other keeps its own.
TEST_F(ChartDrawing, DuochromeHalvesTakeANewSideColour) {
    const struct {
        int32_t left;
        int32_t right;
    } sides[] = {{kRed, kGreen}, {kBlue, kGreen}, {kBlue, kRed}, {kRed, kGreen}};
    setDistance(4);
    prepare(4, 6, 4, 0);
    for (const auto& k : sides) {
        SCOPED_TRACE(testing::Message() << std::hex << "sides " << k.left << ", " << k.right);
        poster.setPosterLeftSidebackColor(k.left);
        poster.setPosterRightSidebackColor(k.right);
        show(1);
        const QImage over = std::as_const(surface.picture()).image().copy();
        EXPECT_EQ(PixelProbe::differingPixels(over, pageOnAFreshPicture(1)), 0);
    }
}

// The kept dial copied over the duochrome halves, the halves over the copied dial and a letter chart after
// it are each the page on a fresh picture.
TEST_F(ChartDrawing, DuochromeHalvesOverTheKeptDialAreThePageAlone) {
    const struct {
        int32_t testType;
        int32_t page;
    } steps[] = {{10, 1}, {4, 1}, {10, 2}, {4, 1}, {10, 3}, {1, 1}};
    setDistance(4);
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "test " << step.testType << " page " << step.page);
        prepare(step.testType, 2, 4, 0);
        show(step.page);
        const QImage over = std::as_const(surface.picture()).image().copy();
        const QImage alone = step.testType == 10 ? dialOfAFreshPoster() : pageOnAFreshPicture(step.page);
        EXPECT_EQ(PixelProbe::differingPixels(over, alone), 0);
    }
}

// The dial after the viewing distance (its bar width) or a colour changed is the dial of a chart object
// that never drew one before.
TEST_F(ChartDrawing, TheDialAfterANewDistanceOrColourIsAFreshPostersDial) {
    const struct {
        double distance;
        int32_t letters;
        int32_t back;
    } steps[] = {{6, kBlack, kWhite}, {3, kBlack, kWhite}, {3, kRed, kWhite},
                 {3, kRed, kBlack},   {6, kRed, kBlack},   {6, kBlack, kWhite}};
    poster.setTestType(10);
    poster.PrepareTest();
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << step.distance << " m, letters " << step.letters << " on " << step.back);
        setDistance(step.distance);
        poster.setLetterForeColor(step.letters);
        poster.setPosterBackColor(step.back);
        show(1);
        const QImage over = std::as_const(surface.picture()).image().copy();
        EXPECT_EQ(PixelProbe::differingPixels(over, dialOfAFreshPoster()), 0);
    }
}
