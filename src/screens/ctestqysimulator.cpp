/*
 * Turns a target acuity into a letter size, picks one sentence that fits across the picture at
 * that size, and shows it at a series of sizes. PrepareTest comes first: it sets the largest size,
 * shuffles the enabled sentences, keeps the first that fits and has buildRows fill the rows.
 * printSentence then only looks up a row by its one-based index and draws the kept sentence at
 * that row's size.
 */
#include "screens/ctestqysimulator.h"

#include <QSqlQuery>
#include <algorithm>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/utility.h"
#include "platform/api.h"
#include "platform/picturesurface.h"
#include "platform/random.h"
#include "screens/readingscreen.h"

namespace {

constexpr double kFirstSizeMm = 3;
constexpr double kSizeStepMm = 2;
// Sizes computed from a typed acuity land a rounding error off a step of the series; they count as on it.
constexpr double kSizeToleranceMm = 1e-9;

}  // namespace

CTestQySimulator::CTestQySimulator() : items_(std::make_shared<Collection<CTestScaleItem>>()) {}

double CTestQySimulator::CalcCharSizeMm(double distance, double visus) {
    return distance / visus * readingscreen::kLetterSizeFactor;
}

// Solves CalcCharSizeMm for the acuity, so the two must change together; half the letter size
// stands for twice the acuity.
double CTestQySimulator::CalcVisusForSize(double distance, double sizeMm) {
    return distance * readingscreen::kLetterSizeFactor / sizeMm;
}

void CTestQySimulator::PrepareTest(PictureSurface& picture) {
    readingscreen::blackOut(picture);
    largestSizeMm_ = CalcCharSizeMm(readingscreen::kReadingDistanceM, TargetVisus());
    const int32_t height = MmToLetterHeightPx(largestSizeMm_);

    // A column name cannot be bound as a query parameter, so it is checked before it goes into the
    // SQL text.
    const QString column = db::checkedColumn(gConnCfg, QStringLiteral("tblLowVisionQySentence"),
                                             QStringLiteral("lvqysentence_") + gLangCode);
    QSqlQuery rows = db::select(gConnCfg, QStringLiteral("SELECT \"%1\" AS DESCR FROM tblLowVisionQySentence "
                                                         "WHERE enabled <> 0 ORDER BY lvqysentence_id")
                                              .arg(column));
    // Each row draws its sort key in turn, as a random order per row would.
    struct Candidate {
        double key;
        QString text;
    };
    std::vector<Candidate> candidates;
    while (rows.next()) {
        candidates.push_back({randomSource().next(), db::text(rows.value(0))});
    }
    // The keys are drawn once, before sorting: drawing them inside the comparison would give it no
    // consistent order. Equal keys keep the order of the query.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.key < b.key; });

    setSentence(QString());
    for (const Candidate& c : candidates) {
        const QString text = c.text.toUpper();
        const bool fits =
            TextFitsInPicture(picture, height, text, readingscreen::kWhite, readingscreen::kFace, -1, -1);
        // The first fit in shuffled order wins, because the sentence is no longer empty for those
        // after it.
        if (fits && Sentence().isEmpty()) {
            setSentence(text);
        }
    }
    buildRows();
}

void CTestQySimulator::buildRows() {
    items_->clear();
    const double largest = largestSizeMm_;
    auto add = [this](double size) {
        auto row = std::make_shared<CTestScaleItem>();
        row->setCharSizeMm(size);
        row->setVisus(CalcVisusForSize(readingscreen::kReadingDistanceM, size));
        items_->add(std::move(row));
    };
    // With a largest size of 8 mm this adds 3, 5 and 7, and the step below adds 8. With 7 mm it
    // adds 3, 5 and 7 and nothing follows. Below 3 mm there are no rows at all.
    for (double size = kFirstSizeMm; size <= largest + kSizeToleranceMm; size += kSizeStepMm) {
        add(size);
    }
    if (items_->count() > 0 && items_->item(items_->count())->CharSizeMm() < largest - kSizeToleranceMm) {
        add(largest);
    }
}

void CTestQySimulator::printSentence(PictureSurface& picture, int32_t index) {
    if (index < 1 || index > items_->count()) {
        return;
    }
    readingscreen::blackOut(picture);
    DrawTextInPicture(picture, MmToLetterHeightPx(items_->item(index)->CharSizeMm()), Sentence(),
                      readingscreen::kWhite, readingscreen::kFace, -1, -1);
}
