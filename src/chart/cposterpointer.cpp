// Pointing at letters (cursor, mask, click), the results a row stands for, and the blind-spot target.
#include <QChar>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chart/cposter.h"
#include "chart/postersurface.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/utility.h"
#include "platform/msgbox.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

constexpr int32_t kTargetStepTwips = 100;
// The angles are computed for a fixed viewing distance, whatever the chart's own.
constexpr double kBlindSpotDistanceMm = 500;
constexpr int32_t kLabelFirstMark = 97;
constexpr int32_t kLabelSecondMark = 98;
constexpr int32_t kLabelMeanDistance = 99;

}  // namespace

// The first argument is ignored. The step stores row and column before the shape is placed from
// them, so the order of the two calls matters.
void CPoster::MoveCursor(int32_t, int32_t veDirection) {
    stepPointer(ReadingOrder::FromBottom, PageDraw::WholePage, veDirection);
    placeCursorShape();
}

// A page change inside the step draws with the row and column from before the step, because
// stepPointer stores the new ones last. The redraw that follows shows the letter now pointed at.
void CPoster::MoveMask(int32_t, int32_t veDirection) {
    stepPointer(ReadingOrder::FromBottom, PageDraw::PointedLetter, veDirection);
    drawPointedLetterAlone();
}

void CPoster::MoveCursorFromTop(int32_t, int32_t veDirection) {
    stepPointer(ReadingOrder::FromTop, PageDraw::WholePage, veDirection);
    placeCursorShape();
}

// Deferred makes a page change set the page number and nothing more, so the page is drawn once, by
// drawPointedLetterAlone, with the position already stepped.
void CPoster::MoveMaskFromTop(int32_t, int32_t veDirection) {
    stepPointer(ReadingOrder::FromTop, PageDraw::Deferred, veDirection);
    drawPointedLetterAlone();
}

// Rows count from 1, and a row outside the chart has 0 letters instead of reaching item.
// stepPointer relies on this when its row has run past the last one.
int32_t CPoster::letterCount(int32_t row) const {
    return row >= 1 && row <= rows_->count() ? rows_->item(row)->Letters()->count() : 0;
}

bool CPoster::hasLetter(int32_t row, int32_t col) const {
    return col >= 1 && col <= letterCount(row);
}

// The page is the one of CurrentScrollIndex, which MoveMaskFromTop may have changed without drawing it.
void CPoster::pointAtFirstLetterOfPageShown() {
    int32_t start = currentStartIndex_;
    int32_t end = currentEndIndex_;
    if (currentScrollIndex_ >= 1 && currentScrollIndex_ <= pages_->count()) {
        start = pages_->item(currentScrollIndex_)->StartIndex();
        end = pages_->item(currentScrollIndex_)->EndIndex();
    }
    // Rows without letters are passed over. When the page has none at all, the position becomes 0,
    // 0, which hasLetter rejects.
    for (int32_t r = start; r <= end; ++r) {
        if (hasLetter(r, 1)) {
            setCursorRowIndex(r);
            setCursorColIndex(1);
            return;
        }
    }
    setCursorRowIndex(0);
    setCursorColIndex(0);
}

void CPoster::changePage(int32_t page, PageDraw draw) {
    const int32_t row = CursorRowIndex();
    const int32_t col = CursorColIndex();
    currentScrollIndex_ = page;
    if (draw == PageDraw::Deferred) {
        return;
    }
    requireSurface().picture().setPicture(QImage());
    if (draw == PageDraw::WholePage) {
        ShowTest(page, -1, -1);
    } else {
        ShowTest(page, row, col);
    }
}

// Works on local copies and stores them at the end. Direction 0 goes to the first letter of the
// start row, 1 steps back, 2 steps forward, and other values just recheck the present position. A
// step tries the row first, then a neighbouring row where the order allows it, then the
// neighbouring page; when none is left, the pointer stays where it is.
void CPoster::stepPointer(ReadingOrder order, PageDraw draw, int32_t direction) {
    int32_t r = CursorRowIndex();
    int32_t c = CursorColIndex();
    const int32_t page = currentScrollIndex_;
    // Pages are stepped to only where the chart has them, so that no step fails on a stale page number.
    const auto hasPage = [this](int32_t p) { return p >= 1 && p <= pages_->count(); };
    const bool fromBottom = order == ReadingOrder::FromBottom;
    // The page that comes before the page shown in the reading order, and the one after it.
    const int32_t previous = fromBottom ? page + 1 : page - 1;
    // From the bottom, page 3 comes after page 4 and before page 2; from the top it comes after 2
    // and before 4.
    const int32_t next = fromBottom ? page - 1 : page + 1;
    const bool hasPrevious = (fromBottom ? page < ScrollMax() : page > ScrollMin()) && hasPage(previous);
    const bool hasNext = (fromBottom ? page > ScrollMin() : page < ScrollMax()) && hasPage(next);
    switch (direction) {
        case 0:
            r = currentStartIndex_;
            c = 1;
            break;
        case 1:
            if (c > 1) {
                --c;
            } else if (fromBottom && r > currentStartIndex_) {
                --r;
                c = letterCount(r);
            } else if (hasPrevious) {
                changePage(previous, draw);
                const CScrollItem& p = *pages_->item(previous);
                if (fromBottom) {
                    // The test needs the row from before the step, so c is set before r is
                    // overwritten. Coming from row 5 to a page that starts at row 3 gives the last
                    // letter of row 3.
                    c = r == p.StartIndex() ? 1 : letterCount(p.StartIndex());
                    r = p.StartIndex();
                } else {
                    // Here c follows r, because the last letter has to be that of the new row.
                    r = r == p.EndIndex() ? p.StartIndex() : r - 1;
                    c = letterCount(r);
                }
            }
            break;
        case 2:
            if (c < letterCount(r)) {
                ++c;
            } else if (fromBottom && r < currentEndIndex_) {
                ++r;
                c = 1;
            } else if (!fromBottom && r > currentStartIndex_) {
                --r;
                c = letterCount(r);
            } else if (hasNext) {
                changePage(next, draw);
                ++r;
                c = 1;
            }
            break;
        default:
            break;
    }
    setCursorRowIndex(r);
    setCursorColIndex(c);
    // The arithmetic above can name a letter that does not exist, for instance in a row without
    // letters or past the last row. The pointer then falls back to the first letter of the page.
    if (!hasLetter(r, c)) {
        pointAtFirstLetterOfPageShown();
    }
}

// Without a letter at the stored position the shape is left as it was, neither moved nor hidden.
void CPoster::placeCursorShape() {
    if (!hasLetter(CursorRowIndex(), CursorColIndex())) {
        return;
    }
    const CLetter& letter = *rows_->item(CursorRowIndex())->Letters()->item(CursorColIndex());
    PosterSurface& surface = requireSurface();
    surface.moveCursorShape(letter.CursorLeft(), letter.CursorTop(), letter.CursorWidth());
    surface.setCursorShapeVisible(true);
}

void CPoster::drawPointedLetterAlone() {
    if (currentScrollIndex_ < 1 || currentScrollIndex_ > pages_->count()) {
        return;
    }
    requireSurface().picture().setPicture(QImage());
    ShowTest(currentScrollIndex_, CursorRowIndex(), CursorColIndex());
}

// Overlapping squares go to the lower row, then the lower position: the first found.
void CPoster::LetterClicked(int32_t vnScrollIndex, int32_t vnMouseX, int32_t vnMouseY) {
    if (vnScrollIndex < 1 || vnScrollIndex > pages_->count()) {
        return;
    }
    const CScrollItem& page = *pages_->item(vnScrollIndex);
    for (int32_t r = std::max(page.StartIndex(), 1); r <= std::min(page.EndIndex(), rows_->count()); ++r) {
        const auto& letters = *rows_->item(r)->Letters();
        for (int32_t i = 1; i <= letters.count(); ++i) {
            const CLetter& letter = *letters.item(i);
            if (letter.Letter().isEmpty()) {
                continue;
            }
            const int64_t left = letter.CursorLeft();
            const int64_t right = left + letter.CursorWidth();
            if (left <= vnMouseX && vnMouseX <= right) {
                // CursorTop is the lower edge of the square here, and the width doubles as its
                // height: a CursorTop of 1000 and a width of 200 cover 800 to 1000, both edges
                // included.
                const int64_t top = int64_t(letter.CursorTop()) - letter.CursorWidth();
                const int64_t bottom = top + letter.CursorWidth();
                if (top <= vnMouseY && vnMouseY <= bottom) {
                    emit LetterClick(r, i);
                    return;
                }
            }
        }
    }
}

double CPoster::getProgressionItemVisus(int32_t vnRow) const {
    if (rows_->count() == 0) {
        return 0;
    }
    return vb::Round(rows_->item(vnRow)->Visus(), 2);
}

double CPoster::getProgressionItemVisusLogMarForETDRS(int32_t vnRow) const {
    if (rows_->count() == 0 || vnRow < 1) {
        return 0;
    }
    return vb::Round(rows_->item(vnRow)->LeftScaleValue(), 2);
}

double CPoster::getProgressionItemContrastPercent(int32_t vnRow, int32_t vnCol) const {
    if (rows_->count() == 0) {
        return 0;
    }
    return vb::Round(rows_->item(vnRow)->Letters()->item(vnCol)->ContrastPercent(), 2);
}

// EyeType 1 moves the target left from the fixation point, other values move it right, and at the
// margin it starts again. With the fixation at 5000 the leftward positions run 5000, 4900, 4800. A
// position of 0 means not started; the rightward branch tests for it because 0 lies short of the
// right margin.
void CPoster::BlindTestMoveCursor() {
    double x = BlindTestCurrentXTwips();
    if (EyeType() == 1) {
        x = x <= PosterLeftMargin() ? blindTestFixationX_ : x - kTargetStepTwips;
    } else if (x >= PosterWidth() - PosterRightMargin() || x == 0) {
        x = blindTestFixationX_;
    } else {
        x += kTargetStepTwips;
    }
    setBlindTestCurrentXTwips(x);
    const double d = MmToTwipsY(4);
    const double r = blindTestTargetRadius_;
    PictureSurface& picture = requireSurface().picture();
    // Outlined in the fill colour, as the fixation ring is.
    picture.setFillColor(LetterForeColor());
    picture.setFillStyle(PictureSurface::FillStyle::Solid);
    // The centres lie d + 2r apart, which leaves a gap of d, 4 mm, between the edges of
    // neighbouring circles.
    for (const double y :
         {blindTestFixationY_ - d - 2 * r, blindTestFixationY_, blindTestFixationY_ + d + 2 * r}) {
        picture.Circle(x, y, r, LetterForeColor());
    }
}

bool CPoster::blindSpotCalibrated() {
    const CCalibrationOptions& calibration = gAppOptions->Calibration();
    return calibration.BoxWidthTwips() != 0 && calibration.BoxWidthMm() != 0;
}

// vdXTwips is the saved mark and gives the first angle; the target's present position gives the
// second. Distances are held as whole millimetres, and the mean is the angle of the mean distance,
// not the mean of the angles: 130 and 141 mm give 135.5 mm, hence the divisor 2.0.
CPoster::BlindSpotAngles CPoster::measureBlindSpot(double vdXTwips) const {
    if (!blindSpotCalibrated()) {
        throw VbError(VbError::InvalidProcedureCall,
                      QStringLiteral("The screen is not calibrated: the blind spot cannot be measured."));
    }
    const int32_t current = std::abs(TwipsToMmX(std::abs(blindTestFixationX_ - BlindTestCurrentXTwips())));
    const int32_t saved = std::abs(TwipsToMmX(std::abs(blindTestFixationX_ - vdXTwips)));
    BlindSpotAngles angles;
    angles.first = AngleDegrees(saved, kBlindSpotDistanceMm);
    angles.second = AngleDegrees(current, kBlindSpotDistanceMm);
    angles.mean = std::abs(AngleDegrees((current + saved) / 2.0, kBlindSpotDistanceMm));
    return angles;
}

QString CPoster::blindSpotAnglesText(const BlindSpotAngles& angles) {
    const auto line = [](int32_t label, double angle) {
        return GetLabel(label) + QLatin1Char(' ') + vb::CStr(vb::Round(angle, 2)) + QStringLiteral(" °\n");
    };
    return line(kLabelFirstMark, angles.first) + line(kLabelSecondMark, angles.second) +
           line(kLabelMeanDistance, angles.mean);
}

// Measuring comes first because it reads the present position, which is then reset to 0 so that
// the next run starts at the fixation point. If the measurement throws, the position and the chart
// stay as they were.
void CPoster::BlindTestStopCursor(int32_t vnScrollIndex, double vdXTwips) {
    MsgBox(blindSpotAnglesText(measureBlindSpot(vdXTwips)), vbmsg::vbOKOnly | vbmsg::vbInformation);
    setBlindTestCurrentXTwips(0);
    DrawBlindSpotChart(vnScrollIndex, -1, -1);
}
