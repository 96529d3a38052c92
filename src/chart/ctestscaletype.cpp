/*
 * Builds chart rows by turning scale values into acuities and acuities into optotype sizes.
 * prepareProgressionItems takes its rows from the table of the left scale type, while the
 * contrast, binocular and near charts start from an acuity given by the caller. Each row passes
 * through fillSizes, which rejects an acuity without a size, before it joins the shared
 * collection. Building appends to what is already there, so a fresh chart needs Clear first, and
 * trimming comes after building.
 */
#include "chart/ctestscaletype.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/utility.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

// Source values as the scales hold them: read with a point whatever the locale, and the Snellen labels
// repeat the text as written ("6/7.5").
const char* const kSnellenMetres = "60;36;24;18;12;9;7.5;6;5;4";
const char* const kSnellenFeet = "200;120;80;60;40;30;25;20;17;13";
const char* const kDecimal = "0.02;0.05;0.08;0.1;0.2;0.3;0.4;0.5;0.6;0.7;0.8;0.9;1;1.1;1.2";

void requireSizedAcuity(double visus) {
    // Written as a negated comparison so that NaN is refused too; visus <= 0 would let it through.
    if (!(visus > 0)) {
        throw VbError(VbError::InvalidProcedureCall,
                      QStringLiteral("An optotype for an acuity of %1 has no size").arg(vb::CStr(visus)));
    }
}

double optotypeSizeMm(double distance, double visus) {
    requireSizedAcuity(visus);
    // At 5 m an acuity of 0.5 gives 5 / 0.5 x 1.46 = 14.6 mm; halving the acuity doubles the size.
    return distance / visus * 1.46;
}

// Acuity and every size of a row; nothing of the row is set when the acuity has no size.
void fillSizes(CTestScaleItem& row, double visus, double distance) {
    const double mm = optotypeSizeMm(distance, visus);
    row.setVisus(visus);
    row.setCharSizeMm(mm);
    row.setLetterSizeHeightPixel(MmToLetterHeightPx(mm));
    row.setLetterSizeWidthPixel(MmToLetterWidthPx(mm));
    row.setBoxSizeHeightTwips(MmToTwipsY(mm));
    row.setBoxSizeWidthTwips(MmToTwipsX(mm));
}

// visus sizes the optotype and leftValue is what the scale column holds. They differ only for
// LogMAR.
struct ScaleRow {
    double visus;
    double leftValue;
    QString leftLabel;
};

std::vector<ScaleRow> scaleRows(int32_t scaleType) {
    std::vector<ScaleRow> rows;
    const auto snellen = [&rows](const char* denominators, double numerator, const QString& prefix) {
        for (const QString& d : QString::fromLatin1(denominators).split(u';')) {
            // The acuity is rounded before it is used, so the sizes follow the rounded value: 6/36
            // counts as 0.17, not 0.1667.
            const double visus = vb::Round(numerator / d.toDouble(), 2);
            rows.push_back({visus, visus, prefix + d});
        }
    };
    switch (scaleType) {
        case 0:
            snellen(kSnellenMetres, 6, QStringLiteral("6/"));
            break;
        case 1:
            snellen(kSnellenFeet, 20, QStringLiteral("20/"));
            break;
        case 2:
            for (const QString& v : QString::fromLatin1(kDecimal).split(u';')) {
                const double visus = vb::Round(v.toDouble(), 2);
                rows.push_back({visus, visus, vb::FormatGrouped0_00(visus)});
            }
            break;
        case 3:
            // The running value drifts from the tenths; rounding each row to two places takes the
            // drift out, and the limit below -0.2 lets the last row through.
            for (double logMar = 1.4; logMar >= -0.201; logMar -= 0.1) {
                const double value = vb::Round(logMar, 2);
                // The acuity itself is not rounded here: LogMAR 0.3 gives about 0.501. The loop
                // yields 17 rows, from 1.4 down to -0.2.
                rows.push_back({std::pow(10.0, -value), value, vb::FormatGrouped0_00(value)});
            }
            break;
        default:
            break;
    }
    return rows;
}

}  // namespace

double CTestScaleType::getSnellenOptoSizeTwips(double distance, double visus) const {
    return MmToTwipsX(optotypeSizeMm(distance, visus));
}

double CTestScaleType::getSnellenOptoSizeMm(double distance, double visus) const {
    return optotypeSizeMm(distance, visus);
}

void CTestScaleType::prepareProgressionItemsForContrastTest(int32_t count, double visus, double distance) {
    for (int32_t i = 0; i < count; ++i) {
        // The rows have equal sizes but are separate objects, because each owns its collection of
        // letters.
        auto row = std::make_shared<CTestScaleItem>();
        fillSizes(*row, visus, distance);
        items_->add(std::move(row));
    }
}

void CTestScaleType::prepareProgressionItemsForBinocularTest(int32_t count, double visus, double distance) {
    prepareProgressionItemsForContrastTest(count, visus, distance);
}

void CTestScaleType::prepareProgressionItemsForLogMarTestCustom(double startVisus, double distance) {
    // Rounding comes before the check, so a start of 0.004 becomes 0 and is refused.
    const double start = vb::Round(startVisus, 2);
    requireSizedAcuity(start);
    // Repeated subtraction leaves a residue of about 1e-17 where some starts (0.27, 0.30, 0.33) are due
    // to reach 0; judged at two decimals it is 0 and no row.
    std::vector<double> values;
    double value = start;
    // A start of 0.09 gives 0.09, 0.06 and 0.03; a start of 0.5 is stopped by the limit of 12 at
    // 0.17.
    while (values.size() < 12 && vb::Round(value, 2) > 0) {
        values.push_back(value);
        value -= 0.03;
    }
    // The values were collected downwards and are added in reverse, so the lowest acuity, which
    // has the largest optotype, comes first. The stored value keeps its subtraction residue, while
    // the label shows two decimals.
    std::for_each(values.rbegin(), values.rend(), [&](double v) {
        auto row = std::make_shared<CTestScaleItem>();
        fillSizes(*row, v, distance);
        row->setLeftScaleValue(v);
        row->setLeftScaleLabelValue(vb::FormatGrouped0_00(v));
        items_->add(std::move(row));
    });
}

void CTestScaleType::prepareProgressionItems(double distance) {
    for (const ScaleRow& source : scaleRows(LeftScaleType())) {
        auto row = std::make_shared<CTestScaleItem>();
        row->setLeftScaleValue(source.leftValue);
        row->setLeftScaleLabelValue(source.leftLabel);
        // Equal types copy the left column, which keeps labels as written: 6/7.5 would come back
        // from the conversion as 6/8. With different types the right column gets a label and its
        // value stays 0.
        if (RightScaleType() == LeftScaleType()) {
            row->setRightScaleValue(source.leftValue);
            row->setRightScaleLabelValue(source.leftLabel);
        } else {
            row->setRightScaleLabelValue(
                getRightScaleLabelValue(source.visus, LeftScaleType(), RightScaleType()));
        }
        fillSizes(*row, source.visus, distance);
        items_->add(std::move(row));
    }
}

// Rows leave from the front, where the largest optotypes are: ten rows cut to four lose the first
// six. A negative count empties the collection.
void CTestScaleType::ResizeProgressionItemsFromTop(int32_t count) {
    while (items_->count() > std::max(count, 0)) {
        items_->remove(1);
    }
}

void CTestScaleType::Clear() {
    // Empties the collection in place, so holders of ProgressionItems see it empty as well.
    items_->clear();
}

// The left type has no influence. Snellen denominators are rounded to whole numbers, so an acuity
// of 0.67 gives 6/9 or 20/30. visus must be above 0 for the divisions and the logarithm, which
// holds for the acuities that scaleRows produces.
QString CTestScaleType::getRightScaleLabelValue(double visus, int32_t, int32_t rightScaleType) {
    switch (rightScaleType) {
        case 0:
            return QStringLiteral("6/") + QString::number(vb::CLng(6 / visus));
        case 1:
            return QStringLiteral("20/") + QString::number(vb::CLng(20 / visus));
        case 2:
            return vb::FormatGrouped0_00(visus);
        case 3:
            return vb::FormatGrouped0_00(-std::log10(visus));
        default:
            return {};
    }
}
