// The drawing of a prepared chart: ShowTest and its drawers.
#include <QString>
#include <cmath>
#include <exception>

#include "chart/cposter.h"
#include "chart/ctestscaletype.h"
#include "chart/postersurface.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/utility.h"
#include "platform/api.h"
#include "platform/fontcell.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int kObjectNotSet = 91;

// The letter printers go on with their next step whatever a step fails with.
template <class Step>
void resumeNext(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

PosterSurface& CPoster::requireSurface() const {
    if (surface_ == nullptr) {
        throw VbError(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    }
    return *surface_;
}

void CPoster::ShowTest(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                       int32_t vnSingleLetterColIndex) {
    switch (TestType()) {
        case 1:
        case 2:
        case 3:
            DrawLetterChart(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex);
            break;
        case 4:
            DrawDualColorChart(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex);
            break;
        case 5:
        case 6:
            DrawContrastChart(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex);
            break;
        case 7:
            DrawBinocularChart(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex);
            break;
        case 8:
            DrawBlindSpotChart(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex);
            break;
        case 10:
            DrawAstigmaticChart(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex);
            break;
        default:
            break;
    }
}

QString CPoster::getOptotypeFontName() const {
    switch (OptoType()) {
        case 1:
        case 2:
        case 3:
        case 4:
            return QStringLiteral("KELDAFONT");
        case 5:
            return QStringLiteral("LANDOLT");
        case 6:
            return QStringLiteral("E di Albini");
        case 7:
            return QStringLiteral("CARTE");
        case 8:
        case 9:
            return QStringLiteral("DUOCHROME");
        default:
            return {};
    }
}

QString CPoster::getScaleName(int32_t scaleType) {
    switch (scaleType) {
        case 0:
            return QStringLiteral("Meter");
        case 1:
            return QStringLiteral("Feet");
        case 2:
            return QStringLiteral("Decimal");
        case 3:
            return QStringLiteral("LogMar");
        default:
            return {};
    }
}

void CPoster::DrawLetterChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                              int32_t vnSingleLetterColIndex) {
    drawLetterPage(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex, PageBackground::Erased,
                   true, false);
}

void CPoster::DrawContrastChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                                int32_t vnSingleLetterColIndex) {
    drawLetterPage(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex, PageBackground::Erased,
                   false, true);
}

void CPoster::DrawDualColorChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                                 int32_t vnSingleLetterColIndex) {
    drawLetterPage(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex,
                   PageBackground::DualColorHalves, true, false);
}

void CPoster::DrawBinocularChart(int32_t vnScrollIndex, int32_t vnSingleLetterRowIndex,
                                 int32_t vnSingleLetterColIndex) {
    drawLetterPage(vnScrollIndex, vnSingleLetterRowIndex, vnSingleLetterColIndex,
                   PageBackground::BinocularBands, true, false);
}

void CPoster::drawLetterPage(int32_t page, int32_t singleRow, int32_t singleCol, PageBackground background,
                             bool namesVisible, bool ownLetterColours) {
    const CScrollItem& item = *pages_->item(page);
    int32_t top = vb::CLng(item.ScrollTop());
    PosterSurface& surface = requireSurface();
    currentStartIndex_ = item.StartIndex();
    currentEndIndex_ = item.EndIndex();
    currentScrollIndex_ = page;
    const QString face = getOptotypeFontName();

    // The page is composed in the kept image without a repaint between and shown whole at the end.
    surface.setPictureVisible(false);
    PictureSurface& picture = surface.picture();
    switch (background) {
        case PageBackground::Erased:
            // A new back colour erases the drawing down to the background picture.
            picture.setBackColor(PosterBackColor());
            picture.Cls();
            break;
        case PageBackground::DualColorHalves:
            paintDualColorHalves(picture);
            break;
        case PageBackground::BinocularBands:
            picture.setBackColor(kBlack);
            picture.Cls();
            paintBinocularBands(picture, top);
            break;
    }

    using Name = PosterSurface::ScaleName;
    const struct {
        Name name;
        int32_t scaleType;
    } names[] = {{Name::Left, LeftScaleType()}, {Name::Right, RightScaleType()}};
    for (const auto& n : names) {
        surface.setScaleNameCaption(n.name, getScaleName(n.scaleType));
        surface.setScaleNameForeColor(n.name, ScaleForeColor());
        const double left = n.name == Name::Left ? 0 : PosterWidth() - surface.scaleNameWidth(n.name);
        surface.moveScaleName(n.name, left, top - 2 * surface.scaleNameHeight(n.name));
        surface.setScaleNameVisible(n.name, namesVisible);
    }

    setLetterCountCurrentScroll(0);
    for (int32_t r = item.StartIndex(); r <= item.EndIndex(); ++r) {
        const CTestScaleItem& row = *rows_->item(r);
        // Each value centred under its own name label, its top at the middle of the row's box.
        const int32_t y = vb::CLng(top + row.BoxSizeHeightTwips() / 2);
        const int32_t w = vb::CLng(surface.scaleNameWidth(Name::Left));
        PrintScaleValue(picture, row.LeftScaleLabelValue(), w, w, y, false);
        const int32_t wr = vb::CLng(surface.scaleNameWidth(Name::Right));
        PrintScaleValue(picture, row.RightScaleLabelValue(), wr,
                        vb::CLng(PosterWidth() - surface.scaleNameWidth(Name::Right)), y, true);
        setLetterCountCurrentScroll(LetterCountCurrentScroll() + row.Letters()->count());
        if (ownLetterColours) {
            PrintRowContrastLetters(picture, r, face, top, singleRow, singleCol);
        } else {
            PrintRowLetters(picture, r, face, top, singleRow, singleCol);
        }
        // The cursor lies 5 twips below the letter's box and is as wide as the box.
        for (const auto& letter : *row.Letters()) {
            letter->setCursorLeft(vb::CLng(letter->Left()));
            letter->setCursorTop(vb::CLng(top + row.BoxSizeHeightTwips() + 5));
            letter->setCursorWidth(vb::CLng(row.BoxSizeWidthTwips()));
        }
        // The gap between two rows is the height of the lower row's box.
        if (r < rows_->count()) {
            top = vb::CLng(top + row.BoxSizeHeightTwips() + rows_->item(r + 1)->BoxSizeHeightTwips());
        }
    }
    // Once for the whole page: each store costs the next drawing a copy of the image.
    picture.storePicture();
    surface.setPictureVisible(true);
}

void CPoster::paintDualColorHalves(PictureSurface& picture) const {
    const double middle = PosterWidth() / 2;
    picture.setForeColor(PosterLeftSidebackColor());
    picture.FilledBox(0, 0, middle, PosterHeight());
    picture.setForeColor(kBlack);
    picture.Line(middle + 1, 0, middle + 1, PosterHeight());
    picture.setForeColor(PosterRightSidebackColor());
    picture.FilledBox(middle + 10, 0, PosterWidth(), PosterHeight());
}

// One band for every row of the chart, not only those of the page, from the page's top down: a box width
// beyond the row's first and last letter, half a box height above and below it.
void CPoster::paintBinocularBands(PictureSurface& picture, int32_t top) const {
    int32_t colour = PosterTopSideBackColor();
    for (int32_t r = 1; r <= rows_->count(); ++r) {
        const CTestScaleItem& row = *rows_->item(r);
        const int32_t n = row.Letters()->count();
        const double w = row.BoxSizeWidthTwips();
        const double h = row.BoxSizeHeightTwips();
        const int32_t left = vb::CLng(row.Letters()->item(1)->Left() - w);
        const int32_t right = vb::CLng(left + (2.0 * n - 1) * w + 2 * w);
        const int32_t upper = vb::CLng(top - h / 2);
        const int32_t lower = vb::CLng(top + 1.5 * h);
        picture.setForeColor(colour);
        picture.FilledBox(left, upper, right, lower);
        if (r < rows_->count()) {
            picture.setForeColor(kBlack);
            picture.Line(right + 1, upper + 1, right + 1, lower + 1);
            top = vb::CLng(lower + h / 2);
        }
        colour = colour == PosterTopSideBackColor() ? PosterBottomSidebackColor() : PosterTopSideBackColor();
    }
}

void CPoster::PrintScaleValue(PictureSurface& picture, const QString& text, int32_t columnWidth, int32_t x,
                              int32_t y, bool rightColumn) const {
    // A 7-point character height.
    const int32_t height = -vb::CLng(140 / requireSurface().twipsPerPixel());
    const FontCell font = CreateFontWrapper(height, 0, 0, 0, 400, 0, 0, 0, QStringLiteral("Arial"));
    if (font.isNull()) {
        return;
    }
    const FontCell previous = picture.currentFont();
    picture.setFont(font);
    const double tw = picture.TextWidth(text);
    picture.setCurrentX(rightColumn ? x + (columnWidth - tw) / 2 : (x - tw) / 2);
    picture.setCurrentY(y);
    picture.setForeColor(ScaleForeColor());
    picture.Print(text);
    picture.setFont(previous);
}

void CPoster::PrintRowLetters(PictureSurface& picture, int32_t row, const QString& face, int32_t top,
                              int32_t singleRow, int32_t singleCol) const {
    printLetters(picture, row, face, top, singleRow, singleCol, false);
}

void CPoster::PrintRowContrastLetters(PictureSurface& picture, int32_t row, const QString& face, int32_t top,
                                      int32_t singleRow, int32_t singleCol) const {
    printLetters(picture, row, face, top, singleRow, singleCol, true);
}

// A row whose font cell cannot be made (under one pixel, or a face that is not loaded and would be
// replaced by another) prints no letter: an optotype is never drawn in another face or size.
void CPoster::printLetters(PictureSurface& picture, int32_t row, const QString& face, int32_t top,
                           int32_t singleRow, int32_t singleCol, bool ownColours) const {
    std::shared_ptr<CTestScaleItem> item;
    resumeNext([&] { item = rows_->item(row); });
    if (!item) {
        return;
    }
    FontCell font;
    resumeNext([&] {
        const int32_t height = vb::CLng(item->LetterSizeHeightPixel());
        const int32_t width = vb::CLng(item->LetterSizeWidthPixel());
        if (height > 0 && width >= 0) {
            font = CreateFontWrapper(height, width, 0, 0, 0, 0, 0, 0, face);
        }
    });
    if (font.isNull() || face.isEmpty() || font.face().compare(face, Qt::CaseInsensitive) != 0) {
        return;
    }
    const FontCell previous = picture.currentFont();
    picture.setFont(font);
    const bool all = singleRow == -1 && singleCol == -1;
    const auto& letters = *item->Letters();
    for (int32_t i = 1; i <= letters.count(); ++i) {
        if (!all && !(singleCol == i && singleRow == row)) {
            continue;
        }
        resumeNext([&] {
            const CLetter& letter = *letters.item(i);
            picture.setCurrentX(letter.Left());
            picture.setCurrentY(top);
            picture.setForeColor(ownColours ? letter.ForeColor() : LetterForeColor());
            picture.Print(letter.Letter());
        });
    }
    picture.setFont(previous);
}

void CPoster::PrepareGlyphs() const {
    const QString face = getOptotypeFontName();
    for (const auto& row : *rows_) {
        const int32_t height = vb::CLng(row->LetterSizeHeightPixel());
        const int32_t width = vb::CLng(row->LetterSizeWidthPixel());
        if (face.isEmpty() || height <= 0 || width < 0) {
            continue;
        }
        const FontCell font = CreateFontWrapper(height, width, 0, 0, 0, 0, 0, 0, face);
        for (const auto& letter : *row->Letters()) {
            font.prepare(letter->Letter());
        }
    }
}

// The ring is 5 mm across per size step, with a hole half its diameter, at one eighth of the usable width
// from the side of the tested eye.
void CPoster::DrawBlindSpotChart(int32_t vnScrollIndex, int32_t, int32_t) {
    PosterSurface& surface = requireSurface();
    surface.setPictureVisible(false);
    PictureSurface& picture = surface.picture();
    picture.setBackColor(PosterBackColor());
    picture.Cls();
    const double h = PosterHeight() - PosterTopMargin() - PosterBottomMargin();
    const double w = PosterWidth() - PosterLeftMargin() - PosterRightMargin();
    const double x = EyeType() == 1 ? w - w / 8 : w / 8;
    const double y = h / 2;
    const double radius = (double(MmToTwipsX(5)) * vnScrollIndex) / 2;
    // Each disc is outlined in its own fill colour.
    picture.setFillColor(LetterForeColor());
    picture.setFillStyle(PictureSurface::FillStyle::Solid);
    picture.Circle(x, y, radius, LetterForeColor());
    blindTestFixationX_ = x;
    blindTestFixationY_ = y;
    picture.setFillColor(PosterBackColor());
    picture.setFillStyle(PictureSurface::FillStyle::Solid);
    picture.Circle(x, y, radius / 2, PosterBackColor());
    blindTestTargetRadius_ = radius / 2;
    surface.setPictureVisible(true);
}

// Six diameters 30 degrees apart, each three parallel bars of the width of an optotype cell for acuity 0.7,
// labelled as a clock face, on a dial 220 mm across whose inner half is covered by a white disc.
void CPoster::DrawAstigmaticChart(int32_t, int32_t, int32_t) {
    PosterSurface& surface = requireSurface();
    surface.setPictureVisible(false);
    PictureSurface& picture = surface.picture();
    surface.setPictureScaleMode(PosterSurface::ScaleMode::Pixels);
    picture.setBackColor(PosterBackColor());
    picture.Cls();
    picture.setForeColor(LetterForeColor());
    const double cx = (surface.pictureScaleWidth() + 1) / 2;
    const double cy = (surface.pictureScaleHeight() + 1) / 2;
    const int barWidth =
        MmToLetterWidthPx(CTestScaleType().getSnellenOptoSizeMm(gAppOptions->TestDistanceMeter(), 0.7));
    const double rx = vb::CLng(MmToTwipsX(110) / surface.twipsPerPixel());
    const double ry = vb::CLng(MmToTwipsY(110) / surface.twipsPerPixel());
    const QSize size = std::as_const(picture).image().size();
    // Only a clear picture can be copied from or into: a background picture would show through.
    const bool plain = picture.picture().isNull();
    const bool same = plain && dial_ && dial_->pictureSize == size && dial_->backColor == PosterBackColor() &&
                      dial_->foreColor == LetterForeColor() && dial_->barWidth == barWidth &&
                      dial_->rx == rx && dial_->ry == ry;
    if (same) {
        picture.copyOpaque(dial_->at, dial_->pixels);
        picture.setCurrentX(dial_->currentX);
        picture.setCurrentY(dial_->currentY);
        picture.setFillColor(kWhite);
    } else {
        for (int k = 0; k <= 5; ++k) {
            const float a = float(k * 3.14159265 / 6);
            const double x1 = rx * std::cos(a) + cx;
            const double y1 = ry * std::sin(a) + cy;
            const double x2 = 2 * cx - x1;
            const double y2 = 2 * cy - y1;
            // 3 on the right and 12 at the top: y grows downwards, so k = 1 points to the lower right.
            const int label1 = k + 3;
            const int label2 = k <= 3 ? k + 9 : k - 3;
            int X1 = vb::CLng(x1);
            int Y1 = vb::CLng(y1);
            int X2 = vb::CLng(x2);
            int Y2 = vb::CLng(y2);
            int dx = 0;
            int dy = 0;
            DrawLabelledBar(picture, 1.0, X1, Y1, X2, Y2, barWidth, dx, dy, 0, 14, QString::number(label1),
                            QString::number(label2));
            X1 -= 4 * dx;
            X2 -= 4 * dx;
            Y1 += 4 * dy;
            Y2 += 4 * dy;
            DrawLabelledBar(picture, 1.0, X1, Y1, X2, Y2, barWidth, dx, dy, 0, 14, QString(), QString());
            X1 += 8 * dx;
            X2 += 8 * dx;
            Y1 -= 8 * dy;
            Y2 -= 8 * dy;
            DrawLabelledBar(picture, 1.0, X1, Y1, X2, Y2, barWidth, dx, dy, 0, 14, QString(), QString());
        }
        picture.setFillColor(kWhite);
        picture.setFillStyle(PictureSurface::FillStyle::Solid);
        picture.Circle(cx, cy, rx / 2, kWhite);
        if (plain) {
            const QRect area = picture.drawnArea();
            dial_ = std::make_shared<DialDrawing>(DialDrawing{
                size, PosterBackColor(), LetterForeColor(), barWidth, rx, ry, area.topLeft(),
                std::as_const(picture).image().copy(area), picture.CurrentX(), picture.CurrentY()});
        }
    }
    picture.setFillStyle(PictureSurface::FillStyle::Transparent);
    surface.setPictureScaleMode(PosterSurface::ScaleMode::Twips);
    // The hour labels used to become the background picture as they were printed; the finished dial does.
    picture.storePicture();
    surface.setPictureVisible(true);
}
