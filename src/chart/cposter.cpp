/*
 * Turns the settings of a vision test into rows, letters and pages, and searches for viewing
 * distances at which a chart fits. The picture size must be set first, since letter counts and
 * page tops are worked out from it and do not follow a later resize until the test is prepared
 * again. A paged preparation empties the old chart, takes sized rows from CTestScaleType and
 * glyphs from CTestOptotype, places the letters, groups the rows into pages and ends by setting
 * the scroll range. Rows, letters and pages are numbered from 1. The blind-spot and dial
 * preparations only set control values, and the distance searches leave the chart unchanged.
 */
#include "chart/cposter.h"

#include "chart/postersurface.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "chart/ccolor.h"
#include "chart/ctestoptotype.h"
#include "chart/ctestscaletype.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/vb.h"
#include "platform/vberror.h"

// The surface is kept as a plain pointer and not owned, so it must outlive its use by the chart.
// Only the size is stored here; rows and pages already built keep their old places.
void CPoster::setPosterSize(PosterSurface& surface) {
    surface_ = &surface;
    setPosterWidth(surface.pictureWidth());
    setPosterHeight(surface.pictureHeight());
}

// Type 9 has no case because its rows depend on an acuity passed as an argument:
// ComposedChart::prepare builds them and enters through layOutSpacedLetterRows.
void CPoster::PrepareTest() {
    switch (TestType()) {
        case 1:
            prepareLogMarTest();
            break;
        case 2:
            prepareEtdrsTest();
            break;
        case 3:
            prepareFlagTest();
            break;
        case 4:
            prepareDualColorTest();
            break;
        case 5:
            preparePelliRobsonTest();
            break;
        case 6:
            prepareMarsTest();
            break;
        case 7:
            prepareBinocularTest();
            break;
        case 8:
            prepareBlindSpotTest();
            break;
        case 10:
            prepareAstigmaticTest();
            break;
        default:
            break;
    }
}

// Empties the collections in place, so whoever shares the row collection sees it emptied too.
void CPoster::dropChart() {
    rows_->clear();
    pages_->clear();
}

// A chart without pages gets the range 1 to 0, a maximum below the minimum.
void CPoster::setScrollRangeToPages() {
    setScrollMin(1);
    setScrollMax(pages_->count());
}

namespace {

// Tried distances are computed from the start rather than by repeated subtraction, so that a start
// such as 4.2 m gives 3.7 m and not an accumulated error.
constexpr double kDistanceStep = 0.5;

// The Pelli-Robson percentages, 100 x 10^(-0.15 k) for k = 0 to 15 at two decimals.
constexpr std::array<double, 16> kPelliRobson = {100.00, 70.79, 50.12, 35.48, 25.12, 17.78, 12.59, 8.91,
                                                 6.31,   4.47,  3.16,  2.24,  1.58,  1.12,  0.79,  0.56};

// The MARS percentages, 100 x 10^(-0.04 k) for k = 1 to 48 at two decimals (91.20 down to 1.20).
std::vector<double> marsContrasts() {
    std::vector<double> values;
    for (int k = 1; k <= 48; ++k) {
        // Two decimals make each percentage a whole number of hundredths, so it names one gradient
        // step: k = 1 gives 91.20 and step 9120.
        values.push_back(vb::Round(100.0 * std::pow(10.0, -0.04 * k), 2));
    }
    return values;
}

// One gradient step for each hundredth of a percent of contrast.
constexpr int32_t kGradientSteps = 10000;
constexpr int32_t kEtdrsRows = 14;
constexpr int32_t kEtdrsMaxLetters = 5;

// Width of n boxes with a blank of one box between neighbours: 3 boxes of 200 need 5 x 200 = 1000.
// The product is formed in 64 bits so that a large box cannot overflow it.
int64_t rowWidth(int32_t n, int32_t w) {
    return int64_t(2 * int64_t(n) - 1) * w;
}

// A glyph list shorter than the row yields an empty glyph, so the row still gets its full number
// of letters.
QString glyphAt(const QStringList& glyphs, int32_t index) {
    return index < glyphs.size() ? glyphs[index] : QString();
}

// Each row but the last counts twice, once for itself and once for the blank below it. Heights
// 400, 300 and 200 give 800 + 600 + 200 = 1600, where getRowsHeightNextGap gives 1400; the
// difference is the first height less the last. It takes the rows as an argument so that the
// distance search can measure rows that are not on the chart.
double ownGapHeight(const Collection<CTestScaleItem>& rows, int32_t a, int32_t b) {
    double h = 0;
    for (int32_t r = a; r < b; ++r) {
        h += 2 * rows.item(r)->BoxSizeHeightTwips();
    }
    // With a after b, as for an empty collection, row b is not read at all.
    return a > b ? 0 : h + rows.item(b)->BoxSizeHeightTwips();
}

}  // namespace

double CPoster::freeWidth() const {
    return PosterWidth() - PosterLeftMargin() - PosterRightMargin();
}

double CPoster::freeHeight() const {
    return PosterHeight() - PosterTopMargin() - PosterBottomMargin();
}

// A row that exactly fills the free width still counts: boxes of 200 in a width of 1000 give 3. A
// box wider than the free width gives 0.
int32_t CPoster::getNumLettersForRow(int32_t w) const {
    int32_t n = 0;
    while (n < NumMaxLettersForRow() && double(rowWidth(n + 1, w)) <= freeWidth()) {
        ++n;
    }
    return n;
}

// Steps down from the maximum by two, so the result keeps the parity of NumMaxLettersForRow, and
// an exact fit is refused. Once n is below 2 it is returned without a width test.
int32_t CPoster::getNumLettersForRowPairs(int32_t w) const {
    int32_t n = NumMaxLettersForRow();
    while (n >= 2 && !(double(rowWidth(n, w)) < freeWidth())) {
        n -= 2;
    }
    return n;
}

int32_t CPoster::getNumLettersForRowTriplets(int32_t w) const {
    int32_t n = NumMaxLettersForRow();
    while (n >= 3 && !(double(rowWidth(n, w)) < freeWidth())) {
        n -= 3;
    }
    return n;
}

// Ignores NumMaxLettersForRow. The bound of 40 also ends the loop for a box width of 0, which
// would fit any number of times.
int32_t CPoster::getMaxNumLettersForRow(int32_t w) const {
    int32_t n = 0;
    while (n < 40 && double(rowWidth(n + 1, w)) <= freeWidth()) {
        ++n;
    }
    return n;
}

double CPoster::getRowsHeightNextGap(int32_t a, int32_t b) const {
    if (a > b) {
        return 0;
    }
    double h = rows_->item(a)->BoxSizeHeightTwips();
    for (int32_t r = a + 1; r <= b; ++r) {
        h += 2 * rows_->item(r)->BoxSizeHeightTwips();
    }
    return h;
}

double CPoster::getRowsHeightOwnGap(int32_t a, int32_t b) const {
    return ownGapHeight(*rows_, a, b);
}

// The block is centred in the whole picture height; the margins only decide how many rows a page
// may hold.
void CPoster::addPage(int32_t start, int32_t end, double blockHeight) {
    auto page = std::make_shared<CScrollItem>();
    page->setStartIndex(start);
    page->setEndIndex(end);
    page->setScrollTop((PosterHeight() - blockHeight) / 2);
    pages_->add(std::move(page));
}

// A block that exactly fills the free height fits here; the first page ends with the last row.
void CPoster::buildBackwardPages(RowGap gap) {
    double kept = 0;
    // One page for each row, so neighbouring pages overlap. With heights 400, 300 and 200, a free
    // height of 1000 and RowGap::Lower, page 1 holds rows 2 to 3 (700), page 2 rows 1 to 2
    // (exactly 1000) and page 3 row 1.
    for (int32_t k = rows_->count(); k >= 1; --k) {
        int32_t j = k;
        while (j >= 1) {
            const double h = gap == RowGap::Lower ? getRowsHeightNextGap(j, k) : getRowsHeightOwnGap(j, k);
            if (h > freeHeight()) {
                break;
            }
            // The height that ends the loop belongs to a block that is too tall, so the last one
            // that fitted is remembered for centring.
            kept = h;
            --j;
        }
        // Row 1 gets its page even when it is taller than the free height.
        if (k == 1) {
            addPage(1, 1, rows_->item(1)->BoxSizeHeightTwips());
        } else {
            addPage(j + 1, k, kept);
        }
    }
}

// A block that exactly fills the free height does not fit here; the first page begins with row 1.
void CPoster::buildForwardPages(bool firstRowAlone) {
    const int32_t count = rows_->count();
    double kept = 0;
    // Page s begins with row s. Heights 400, 300 and 200 in a free height of 1000 give rows 1 to
    // 1, 2 to 3 and 3 to 3, because rows 1 and 2 together reach 1000 and an exact fit is refused.
    for (int32_t s = 1; s <= count; ++s) {
        if (firstRowAlone && s == 1) {
            addPage(1, 1, rows_->item(1)->BoxSizeHeightTwips());
            continue;
        }
        int32_t e = s;
        while (e <= count) {
            const double h = getRowsHeightNextGap(s, e);
            if (!(h < freeHeight())) {
                break;
            }
            kept = h;
            ++e;
        }
        addPage(s, s < count ? e - 1 : s, kept);
    }
    // An empty chart still gets one page, whose end lies before its start, so the scroll range
    // stays 1 to 1.
    if (count == 0) {
        addPage(1, 0, 0);
    }
}

// No height is tested here. With lastRowFirst, page 1 shows the last row, the same numbering as
// buildBackwardPages, so page numbers run in the same direction whichever way the chart is paged.
void CPoster::buildSingleRowPages(bool lastRowFirst) {
    const int32_t count = rows_->count();
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t r = lastRowFirst ? count + 1 - i : i;
        addPage(r, r, rows_->item(r)->BoxSizeHeightTwips());
    }
}

// The collection is shared, not copied, and outlives the local builder that made it. A reference
// obtained earlier from rows() does not follow the change.
void CPoster::takeRows(const std::shared_ptr<Collection<CTestScaleItem>>& rows) {
    rows_ = rows;
}

void CPoster::placeSpacedLetters(CTestScaleItem& row, const QStringList& glyphs, int32_t n) const {
    const double w = row.BoxSizeWidthTwips();
    // Centres the row in the picture, not between the scale columns, and rounds to whole twips. A
    // width of 10000 with 3 boxes of 1000 starts at (10000 - 5000) / 2 = 2500 and puts the letters
    // at 2500, 4500 and 6500. Whether the row fits is for the caller to check.
    double x = vb::CLng((PosterWidth() - vb::CLng((2.0 * n - 1) * w)) / 2);
    for (int32_t j = 0; j < n; ++j) {
        auto letter = std::make_shared<CLetter>();
        letter->setLetter(glyphAt(glyphs, j));
        letter->setLeft(x);
        row.Letters()->add(std::move(letter));
        x = vb::CLng(x + 2 * w);
    }
}

void CPoster::prepareSpacedLetterChart(double distance, bool pairs) {
    dropChart();
    CTestScaleType builder;
    builder.setLeftScaleType(LeftScaleType());
    builder.setRightScaleType(RightScaleType());
    builder.prepareProgressionItems(distance);
    layOutSpacedLetterRows(builder.ProgressionItems(), pairs, RowGap::Lower);
}

void CPoster::layOutSpacedLetterRows(const std::shared_ptr<Collection<CTestScaleItem>>& rows, bool pairs,
                                     RowGap gap) {
    // The chart is emptied before the new rows are taken, so rows must not be the collection the
    // chart already holds.
    dropChart();
    takeRows(rows);
    CTestOptotype generator;
    generator.setOptoType(OptoType());
    generator.setExcludeLetterList(ExcludeLetterList());
    for (const auto& row : *rows_) {
        const int32_t w = vb::CLng(row->BoxSizeWidthTwips());
        // Each row is counted by its own box width, so smaller rows can hold more letters. An even
        // count leaves a blank across the centre of the picture, so no letter crosses it.
        const int32_t n = pairs ? getNumLettersForRowPairs(w) : getNumLettersForRow(w);
        placeSpacedLetters(*row, CTestOptotype::splitLetterRow(generator.getDistinctLetterRowSet(n)), n);
    }
    if (NumRows() == 0) {
        buildBackwardPages(gap);
    } else {
        buildSingleRowPages(true);
    }
    setScrollRangeToPages();
}

void CPoster::prepareLogMarTest() {
    prepareSpacedLetterChart(gAppOptions->TestDistanceMeter(), false);
}

void CPoster::prepareDualColorTest() {
    prepareSpacedLetterChart(DualColorTestDistance(), true);
}

void CPoster::prepareFlagTest() {
    dropChart();
    CTestOptotype generator;
    generator.setOptoType(OptoType());
    generator.setExcludeLetterList(ExcludeLetterList());
    CTestScaleType builder;
    builder.setLeftScaleType(LeftScaleType());
    builder.setRightScaleType(RightScaleType());
    builder.prepareProgressionItems(gAppOptions->TestDistanceMeter());
    takeRows(builder.ProgressionItems());
    // Every row from the third is spread to the width of row 2, two boxes half a box apart.
    double rowTwoWidth = 0;
    // The rows must be walked in order, since row 2 sets the width that later rows are spread to.
    for (int32_t i = 1; i <= rows_->count(); ++i) {
        CTestScaleItem& row = *rows_->item(i);
        const double w = row.BoxSizeWidthTwips();
        int32_t n = 1;
        double gap = 0;
        if (i == 2) {
            n = 2;
            gap = w / 2;
        } else if (i > 2) {
            // A later row has at most as many letters as its row number. If row 2 is 2500 wide and
            // row 3 has boxes of 700, three letters leave gaps of (2500 - 2100) / 2 = 200. A
            // single letter has no gap, which also avoids dividing by zero.
            n = std::min(getMaxNumLettersForRow(vb::CLng(w)), i);
            gap = n > 1 ? (rowTwoWidth - n * w) / (n - 1) : 0;
        }
        const double width = vb::CLng(n * w + (n - 1) * gap);
        if (i == 2) {
            rowTwoWidth = width;
        }
        double x = vb::CLng((PosterWidth() - width) / 2);
        const QStringList glyphs = CTestOptotype::splitLetterRow(generator.getDistinctLetterRowSet(n));
        for (int32_t j = 0; j < n; ++j) {
            auto letter = std::make_shared<CLetter>();
            letter->setLetter(glyphAt(glyphs, j));
            letter->setLeft(x);
            row.Letters()->add(std::move(letter));
            x = vb::CLng(x + w + gap);
        }
    }
    if (NumRows() == 0) {
        buildForwardPages(true);
    } else {
        buildSingleRowPages(false);
    }
    setScrollRangeToPages();
}

void CPoster::prepareEtdrsTest() {
    dropChart();
    // Cleared first so that a one-page chart, or a failed preparation, does not keep the flag of
    // an earlier one.
    setEtdrsScrollEnabled(false);
    CTestScaleType builder;
    builder.setLeftScaleType(LeftScaleType());
    builder.setRightScaleType(RightScaleType());
    builder.prepareProgressionItems(EtdrsTestDistance());
    builder.ResizeProgressionItemsFromTop(kEtdrsRows);
    const int32_t n = NumMaxLettersForRow();
    // Row 14 and the five letters of the working set are all the chart can have.
    if (builder.ProgressionItems()->count() < kEtdrsRows || n < 0 || n > kEtdrsMaxLetters) {
        // The chart is already empty here; the range is set before the throw so that it agrees
        // with that.
        setScrollRangeToPages();
        throw VbError(VbError::InvalidProcedureCall,
                      QStringLiteral("The ETDRS chart needs 14 rows and 0 to 5 letters a row"));
    }
    CTestOptotype generator;
    generator.setOptoType(OptoType());
    generator.setExcludeLetterList(ExcludeLetterList());
    takeRows(builder.ProgressionItems());
    int32_t level = 0;
    for (const auto& row : *rows_) {
        // The set asked for alternates between n + 1 and n from row to row: with 5 letters the
        // levels run 6, 5, 6, 5. Only the first n glyphs are placed.
        level = level == n + 1 ? n : n + 1;
        placeSpacedLetters(*row, CTestOptotype::splitLetterRow(generator.getEtdrsWorkingSet(level)), n);
    }
    const double h = getRowsHeightNextGap(1, kEtdrsRows);
    // An exact fit counts as one page here, although buildForwardPages would refuse it. NumRows
    // plays no part in this chart.
    if (h <= freeHeight()) {
        addPage(1, kEtdrsRows, h);
    } else {
        setEtdrsScrollEnabled(true);
        buildForwardPages(false);
    }
    setScrollRangeToPages();
}

void CPoster::CalculateDistanceTestEtdrs(double& vdTestDiastanceBestFit,
                                         double& vdTestDistanceNoBestFit) const {
    CTestScaleType builder;
    builder.setLeftScaleType(LeftScaleType());
    double bestFit = 0;
    double widthFit = 0;
    bool widthFound = false;
    const double start = gAppOptions->TestDistanceMeter();
    // A start of 4.2 tries 3.7, 3.2 and so on down to 0.2; 0 itself is tried only when the start
    // is a multiple of the step.
    for (int32_t k = 0; start - kDistanceStep * k >= 0; ++k) {
        const double d = start - kDistanceStep * k;
        builder.prepareProgressionItems(d);
        builder.ResizeProgressionItemsFromTop(kEtdrsRows);
        const auto& rows = *builder.ProgressionItems();
        if (rows.count() > 0) {
            // The first row is the largest, so its width decides for the whole chart.
            const double w = vb::CLng(rows.item(1)->BoxSizeWidthTwips() * (2.0 * NumMaxLettersForRow() - 1));
            if (w < freeWidth()) {
                if (!widthFound) {
                    widthFit = d;
                    widthFound = true;
                }
                // The own-gap height is the taller measure when rows shrink downwards, so this
                // test is stricter than the one-page test in prepareEtdrsTest. The search goes on
                // past the first width fit until the height fits as well.
                if (ownGapHeight(rows, 1, rows.count()) < freeHeight()) {
                    bestFit = d;
                    break;
                }
            }
        }
        builder.Clear();
    }
    vdTestDiastanceBestFit = bestFit;
    vdTestDistanceNoBestFit = widthFit;
}

double CPoster::CalculateDistanceTestDualColor() const {
    CTestScaleType builder;
    builder.setLeftScaleType(LeftScaleType());
    double result = 0;
    const double start = gAppOptions->TestDistanceMeter();
    for (int32_t k = 0; start - kDistanceStep * k >= 0 && !(result > 0); ++k) {
        const double d = start - kDistanceStep * k;
        builder.prepareProgressionItems(d);
        const auto& rows = *builder.ProgressionItems();
        // The first distance at which any of the counts fits is taken, even if only the smallest
        // does. A maximum of 6 tries 6, 4 and 2.
        for (int32_t n = NumMaxLettersForRow(); n >= 2 && rows.count() > 0; n -= 2) {
            if (vb::CLng(rows.item(1)->BoxSizeWidthTwips() * (2.0 * n - 1)) < freeWidth()) {
                result = d;
                break;
            }
        }
        builder.Clear();
    }
    return result;
}

// Only six or three optotypes a row keep the contrast walk inside its table; when neither fits the
// chart has no rows and no pages, so the window can say that it does not fit.
void CPoster::prepareContrastChart(bool mars) {
    dropChart();
    CTestOptotype generator;
    generator.setOptoType(OptoType());
    generator.setExcludeLetterList(ExcludeLetterList());
    CTestScaleType builder;
    const int32_t w = vb::CLng(builder.getSnellenOptoSizeTwips(ContrastTestDistance(), ContrastTestVisus()));
    int32_t n = 0;
    for (int32_t candidate : {6, 3}) {
        // The width must be strictly smaller than the free width, and a maximum below 3 also
        // leaves the chart empty.
        if (candidate <= NumMaxLettersForRow() && double(rowWidth(candidate, w)) < freeWidth()) {
            n = candidate;
            break;
        }
    }
    if (n == 0) {
        setScrollRangeToPages();
        return;
    }
    const std::vector<double> table =
        mars ? marsContrasts() : std::vector<double>(kPelliRobson.begin(), kPelliRobson.end());
    const int32_t last = int32_t(table.size()) - 1;
    // MARS changes contrast with every letter: 47 / 6 rounds to 8 rows, 47 / 3 to 16, 48 letters
    // either way. Pelli-Robson changes it every three letters: 15 / 2 rounds to 8 rows of two
    // triplets, while one triplet a row gives 15 rows and ends at 0.79.
    const int32_t rowCount = mars ? vb::CLng(double(last) / n) : vb::CLng(last / (n / 3.0));
    builder.setLeftScaleType(LeftScaleType());
    builder.setRightScaleType(RightScaleType());
    builder.prepareProgressionItemsForContrastTest(rowCount, ContrastTestVisus(), ContrastTestDistance());
    takeRows(builder.ProgressionItems());
    CColor gradient;
    gradient.setStartColor(PosterBackColor());
    gradient.setEndColor(LetterForeColor());
    gradient.setGradientSteps(kGradientSteps);
    gradient.InizializeGradient();
    for (int32_t r = 0; r < rows_->count(); ++r) {
        CTestScaleItem& row = *rows_->item(r + 1);
        placeSpacedLetters(row, CTestOptotype::splitLetterRow(generator.getDistinctLetterRowSet(n)), n);
        for (int32_t j = 0; j < n; ++j) {
            // With six letters a row, r = 2 and j = 4 give position 16 on MARS (20.89) and 2 x 2 +
            // 1 = 5 on Pelli-Robson (17.78). The bound below keeps the index inside the table
            // whatever number of rows the builder returns.
            const int32_t position = mars ? r * n + j : r * (n / 3) + j / 3;
            const double c = table[size_t(std::min(position, last))];
            CLetter& letter = *row.Letters()->item(j + 1);
            letter.setContrastPercent(c);
            // The percentage in hundredths is the step from background to letter colour, one lower
            // for Pelli-Robson: 100.00 gives step 9999.
            letter.setForeColor(gradient.getColorByStep(vb::CLng(c * 100) - (mars ? 0 : 1)));
        }
    }
    if (NumRows() == 0) {
        buildForwardPages(false);
    } else {
        buildSingleRowPages(false);
    }
    setScrollRangeToPages();
}

void CPoster::preparePelliRobsonTest() {
    prepareContrastChart(false);
}

void CPoster::prepareMarsTest() {
    prepareContrastChart(true);
}

// NumRows is the row count here, so the pages always follow the forward rule.
void CPoster::prepareBinocularTest() {
    dropChart();
    CTestOptotype generator;
    generator.setOptoType(OptoType());
    generator.setExcludeLetterList(ExcludeLetterList());
    CTestScaleType builder;
    builder.setLeftScaleType(LeftScaleType());
    builder.setRightScaleType(RightScaleType());
    builder.prepareProgressionItemsForBinocularTest(NumRows(), ContrastTestVisus(), ContrastTestDistance());
    takeRows(builder.ProgressionItems());
    for (const auto& row : *rows_) {
        // Two symbols are placed on every row without a width test.
        placeSpacedLetters(*row, CTestOptotype::splitLetterRow(generator.getBinocularWorkingSet(2)), 2);
        for (const auto& letter : *row->Letters()) {
            letter->setForeColor(LetterForeColor());
        }
    }
    buildForwardPages(false);
    setScrollRangeToPages();
}

// The blind-spot and dial charts have no rows: the chart of an earlier preparation stays, and the size
// control runs over ten steps. Every set-up of the blind spot starts a new measurement.
void CPoster::prepareBlindSpotTest() {
    // 0 is the target's rest position. ScrollMax is a number of size steps here and need not match
    // pages().
    setBlindTestCurrentXTwips(0);
    setScrollMin(1);
    setScrollMax(10);
}

// Leaves the blind-spot target where it is, unlike prepareBlindSpotTest.
void CPoster::prepareAstigmaticTest() {
    setScrollMin(1);
    setScrollMax(10);
}
