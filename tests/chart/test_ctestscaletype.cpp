/*
 * Checks the builder that turns a scale type and a viewing distance into chart rows with an
 * acuity, a left and a right label, and an optotype size in millimetres, pixels and twips. The
 * fixture gives each test fresh global options with a known calibration, and the expected sizes
 * hold only for that calibration. Constant tables carry the expected values, and the tests find
 * the matching rows by position, counted from 1. Ordinary charts, near charts and the uniform
 * contrast and binocular rows are built in turn; further tests cover refused acuities, appending,
 * trimming and rows that outlive their builder.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "chart/ctestscaletype.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/vberror.h"
#include "support/fakesources.h"
#include "support/vberrorof.h"

namespace {

// A 1920 x 1080 monitor of about 0.277 mm a pixel: the font cell of a 70 mm letter and the measured box.
class ScaleBuilder : public ::testing::Test {
protected:
    // The options must exist before calibrate, which dereferences them. 14400 twips over 265.6 mm
    // is about 54.22 twips a millimetre across, and 8100 over 152.4 about 53.15 down. The two
    // differ on purpose for the checks: a size computed with the wrong direction gives another
    // number.
    void SetUp() override {
        gAppOptions = std::make_unique<CAppOptions>();
        calibrate(253, 251, 14400, 265.6, 8100, 152.4);
    }
    // The options are global, so dropping them here keeps a calibration changed inside one test,
    // as in SizesOnExactHalves, out of the next.
    void TearDown() override { gAppOptions.reset(); }

    // A letter of m millimetres is expected to take m / 70 of the given font cell, and m times
    // twips over millimetres of the box. The values are stored first, then mode 0 is selected and
    // SwapOptions called. A test may call this again to replace what SetUp stored.
    static void calibrate(double letterHeightPx, double letterWidthPx, double boxWidthTwips,
                          double boxWidthMm, double boxHeightTwips, double boxHeightMm) {
        auto& c = gAppOptions->Calibration();
        c.setLetterHeightPixelHorrizontal(letterHeightPx);
        c.setLetterWidthPixelHorrizontal(letterWidthPx);
        c.setBoxWidthTwipsHorrizontal(boxWidthTwips);
        c.setBoxWidthMmHorrizontal(boxWidthMm);
        c.setBoxHeightTwipsHorrizontal(boxHeightTwips);
        c.setBoxHeightMmHorrizontal(boxHeightMm);
        c.setSelectedTestResolutionMode(0);
        c.SwapOptions();
    }

    // Uses a new builder for each call, because rows append and a reused one would still hold the
    // earlier ones. The builder is gone on return; the shared pointer keeps the rows alive.
    static std::shared_ptr<Collection<CTestScaleItem>> build(int32_t left, int32_t right, double distance) {
        CTestScaleType builder;
        builder.setLeftScaleType(left);
        builder.setRightScaleType(right);
        builder.prepareProgressionItems(distance);
        return builder.ProgressionItems();
    }
};

// One expected row of a scale. Its row number is not stored but follows from its place among the
// entries of the same type, so the entries must stay in chart order, lowest acuity first.
// leftValue equals visus for types 0 to 2 and is the LogMAR value for type 3.
struct ScaleRowCase {
    int32_t type;
    double visus;
    double leftValue;
    const char* dotLabel;
    const char* commaLabel;
};

// Expected right labels, in row order, for a left scale shown beside another one. Whole Snellen
// denominators have no decimal separator, so both lists are equal when right is 0 or 1.
struct RightLabelCase {
    int32_t left;
    int32_t right;
    QStringList dotLabels;
    QStringList commaLabels;
};

// Expected sizes of one row, with row counted from 1. Pixels and twips are whole numbers held as
// doubles, so they can be compared exactly, while mm is compared with a small tolerance.
struct SizeCase {
    int32_t type;
    double distance;
    int32_t row;
    double mm;
    double heightPx;
    double widthPx;
    double widthTwips;
    double heightTwips;
};

// A near chart's starting acuity and its left labels from the first row to the last; the start
// itself is the last row.
struct NearCase {
    double start;
    QStringList labels;
};

// value is the unrounded acuity of the row, which the size is computed from, and not the two
// decimals its label shows.
struct NearSizeCase {
    double start;
    double distance;
    int32_t row;
    double value;
    double mm;
    double heightPx;
    double widthPx;
    double widthTwips;
    double heightTwips;
};

// Snellen acuities are 6 or 20 over the denominator at two decimals (1.18, not 1.176); the Snellen labels
// keep the denominator as written under every locale; LogMAR rows have 10 to the minus rounded value.
const ScaleRowCase kScaleRows[] = {
    {0, 0.1, 0.1, "6/60", "6/60"},
    {0, 0.17, 0.17, "6/36", "6/36"},
    {0, 0.25, 0.25, "6/24", "6/24"},
    {0, 0.33, 0.33, "6/18", "6/18"},
    {0, 0.5, 0.5, "6/12", "6/12"},
    {0, 0.67, 0.67, "6/9", "6/9"},
    {0, 0.8, 0.8, "6/7.5", "6/7.5"},
    {0, 1.0, 1.0, "6/6", "6/6"},
    {0, 1.2, 1.2, "6/5", "6/5"},
    {0, 1.5, 1.5, "6/4", "6/4"},
    {1, 0.1, 0.1, "20/200", "20/200"},
    {1, 0.17, 0.17, "20/120", "20/120"},
    {1, 0.25, 0.25, "20/80", "20/80"},
    {1, 0.33, 0.33, "20/60", "20/60"},
    {1, 0.5, 0.5, "20/40", "20/40"},
    {1, 0.67, 0.67, "20/30", "20/30"},
    {1, 0.8, 0.8, "20/25", "20/25"},
    {1, 1.0, 1.0, "20/20", "20/20"},
    {1, 1.18, 1.18, "20/17", "20/17"},
    {1, 1.54, 1.54, "20/13", "20/13"},
    {2, 0.02, 0.02, "0.02", "0,02"},
    {2, 0.05, 0.05, "0.05", "0,05"},
    {2, 0.08, 0.08, "0.08", "0,08"},
    {2, 0.1, 0.1, "0.10", "0,10"},
    {2, 0.2, 0.2, "0.20", "0,20"},
    {2, 0.3, 0.3, "0.30", "0,30"},
    {2, 0.4, 0.4, "0.40", "0,40"},
    {2, 0.5, 0.5, "0.50", "0,50"},
    {2, 0.6, 0.6, "0.60", "0,60"},
    {2, 0.7, 0.7, "0.70", "0,70"},
    {2, 0.8, 0.8, "0.80", "0,80"},
    {2, 0.9, 0.9, "0.90", "0,90"},
    {2, 1.0, 1.0, "1.00", "1,00"},
    {2, 1.1, 1.1, "1.10", "1,10"},
    {2, 1.2, 1.2, "1.20", "1,20"},
    {3, 0.039810717055349734, 1.4, "1.40", "1,40"},
    {3, 0.05011872336272722, 1.3, "1.30", "1,30"},
    {3, 0.06309573444801933, 1.2, "1.20", "1,20"},
    {3, 0.07943282347242814, 1.1, "1.10", "1,10"},
    {3, 0.1, 1.0, "1.00", "1,00"},
    {3, 0.12589254117941673, 0.9, "0.90", "0,90"},
    {3, 0.15848931924611134, 0.8, "0.80", "0,80"},
    {3, 0.19952623149688797, 0.7, "0.70", "0,70"},
    {3, 0.251188643150958, 0.6, "0.60", "0,60"},
    {3, 0.31622776601683794, 0.5, "0.50", "0,50"},
    {3, 0.3981071705534972, 0.4, "0.40", "0,40"},
    {3, 0.5011872336272722, 0.3, "0.30", "0,30"},
    {3, 0.6309573444801932, 0.2, "0.20", "0,20"},
    {3, 0.7943282347242815, 0.1, "0.10", "0,10"},
    {3, 1.0, 0.0, "0.00", "0,00"},
    {3, 1.2589254117941673, -0.1, "-0.10", "-0,10"},
    {3, 1.5848931924611136, -0.2, "-0.20", "-0,20"},
};

// Right labels are worked out from the rounded acuity of the row. For 6/36 that is 0.17, whose
// LogMAR is 0.7696, hence 0.77; the exact sixth would give 0.78. Snellen denominators are rounded
// to whole numbers, so neighbouring rows can share a label: 6 / 1.1 is 5.45 and 6 / 1.2 is 5, both
// shown as 6/5.
const RightLabelCase kRightLabels[] = {
    {2,
     0,
     {"6/300", "6/120", "6/75", "6/60", "6/30", "6/20", "6/15", "6/12", "6/10", "6/9", "6/8", "6/7", "6/6",
      "6/5", "6/5"},
     {"6/300", "6/120", "6/75", "6/60", "6/30", "6/20", "6/15", "6/12", "6/10", "6/9", "6/8", "6/7", "6/6",
      "6/5", "6/5"}},
    {2,
     1,
     {"20/1000", "20/400", "20/250", "20/200", "20/100", "20/67", "20/50", "20/40", "20/33", "20/29", "20/25",
      "20/22", "20/20", "20/18", "20/17"},
     {"20/1000", "20/400", "20/250", "20/200", "20/100", "20/67", "20/50", "20/40", "20/33", "20/29", "20/25",
      "20/22", "20/20", "20/18", "20/17"}},
    {3,
     0,
     {"6/151", "6/120", "6/95", "6/76", "6/60", "6/48", "6/38", "6/30", "6/24", "6/19", "6/15", "6/12",
      "6/10", "6/8", "6/6", "6/5", "6/4"},
     {"6/151", "6/120", "6/95", "6/76", "6/60", "6/48", "6/38", "6/30", "6/24", "6/19", "6/15", "6/12",
      "6/10", "6/8", "6/6", "6/5", "6/4"}},
    {3,
     1,
     {"20/502", "20/399", "20/317", "20/252", "20/200", "20/159", "20/126", "20/100", "20/80", "20/63",
      "20/50", "20/40", "20/32", "20/25", "20/20", "20/16", "20/13"},
     {"20/502", "20/399", "20/317", "20/252", "20/200", "20/159", "20/126", "20/100", "20/80", "20/63",
      "20/50", "20/40", "20/32", "20/25", "20/20", "20/16", "20/13"}},
    {3,
     2,
     {"0.04", "0.05", "0.06", "0.08", "0.10", "0.13", "0.16", "0.20", "0.25", "0.32", "0.40", "0.50", "0.63",
      "0.79", "1.00", "1.26", "1.58"},
     {"0,04", "0,05", "0,06", "0,08", "0,10", "0,13", "0,16", "0,20", "0,25", "0,32", "0,40", "0,50", "0,63",
      "0,79", "1,00", "1,26", "1,58"}},
    {2,
     3,
     {"1.70", "1.30", "1.10", "1.00", "0.70", "0.52", "0.40", "0.30", "0.22", "0.15", "0.10", "0.05", "0.00",
      "-0.04", "-0.08"},
     {"1,70", "1,30", "1,10", "1,00", "0,70", "0,52", "0,40", "0,30", "0,22", "0,15", "0,10", "0,05", "0,00",
      "-0,04", "-0,08"}},
    {0,
     3,
     {"1.00", "0.77", "0.60", "0.48", "0.30", "0.17", "0.10", "0.00", "-0.08", "-0.18"},
     {"1,00", "0,77", "0,60", "0,48", "0,30", "0,17", "0,10", "0,00", "-0,08", "-0,18"}},
    {1,
     2,
     {"0.10", "0.17", "0.25", "0.33", "0.50", "0.67", "0.80", "1.00", "1.18", "1.54"},
     {"0,10", "0,17", "0,25", "0,33", "0,50", "0,67", "0,80", "1,00", "1,18", "1,54"}},
};

const SizeCase kSizes[] = {
    {0, 6.0, 1, 87.6, 317, 314, 4749, 4656},
    {0, 6.0, 6, 13.07462686567164, 47, 47, 709, 695},
    {0, 6.0, 10, 5.84, 21, 21, 317, 310},
    {0, 4.0, 1, 58.4, 211, 209, 3166, 3104},
    {0, 4.0, 6, 8.71641791044776, 32, 31, 473, 463},
    {0, 4.0, 10, 3.893333333333333, 14, 14, 211, 207},
    {0, 2.5, 1, 36.5, 132, 131, 1979, 1940},
    {0, 2.5, 6, 5.44776119402985, 20, 20, 295, 290},
    {0, 2.5, 10, 2.4333333333333336, 9, 9, 132, 129},
    {1, 6.0, 1, 87.6, 317, 314, 4749, 4656},
    {1, 6.0, 6, 13.07462686567164, 47, 47, 709, 695},
    {1, 6.0, 10, 5.688311688311688, 21, 20, 308, 302},
    {1, 4.0, 1, 58.4, 211, 209, 3166, 3104},
    {1, 4.0, 6, 8.71641791044776, 32, 31, 473, 463},
    {1, 4.0, 10, 3.792207792207792, 14, 14, 206, 202},
    {1, 2.5, 1, 36.5, 132, 131, 1979, 1940},
    {1, 2.5, 6, 5.44776119402985, 20, 20, 295, 290},
    {1, 2.5, 10, 2.37012987012987, 9, 8, 129, 126},
    {2, 6.0, 1, 438.0, 1583, 1571, 23747, 23280},
    {2, 6.0, 8, 17.52, 63, 63, 950, 931},
    {2, 6.0, 15, 7.3, 26, 26, 396, 388},
    {2, 4.0, 1, 292.0, 1055, 1047, 15831, 15520},
    {2, 4.0, 8, 11.68, 42, 42, 633, 621},
    {2, 4.0, 15, 4.866666666666667, 18, 17, 264, 259},
    {2, 2.5, 1, 182.5, 660, 654, 9895, 9700},
    {2, 2.5, 8, 7.3, 26, 26, 396, 388},
    {2, 2.5, 15, 3.041666666666667, 11, 11, 165, 162},
    {3, 6.0, 1, 220.04125140023916, 795, 789, 11930, 11695},
    {3, 6.0, 9, 34.87418814048636, 126, 125, 1891, 1854},
    {3, 6.0, 17, 5.5271863376464925, 20, 20, 300, 294},
    {3, 4.0, 1, 146.69416760015943, 530, 526, 7953, 7797},
    {3, 4.0, 9, 23.24945876032424, 84, 83, 1261, 1236},
    {3, 4.0, 17, 3.6847908917643286, 13, 13, 200, 196},
    {3, 2.5, 1, 91.68385475009964, 331, 329, 4971, 4873},
    {3, 2.5, 9, 14.53091172520265, 53, 52, 788, 772},
    {3, 2.5, 17, 2.302994307352705, 8, 8, 125, 122},
};

const NearCase kNearRows[] = {
    {0.5, {"0.17", "0.20", "0.23", "0.26", "0.29", "0.32", "0.35", "0.38", "0.41", "0.44", "0.47", "0.50"}},
    {1.0, {"0.67", "0.70", "0.73", "0.76", "0.79", "0.82", "0.85", "0.88", "0.91", "0.94", "0.97", "1.00"}},
    {0.1, {"0.01", "0.04", "0.07", "0.10"}},
    {0.24, {"0.03", "0.06", "0.09", "0.12", "0.15", "0.18", "0.21", "0.24"}},
    {0.27, {"0.03", "0.06", "0.09", "0.12", "0.15", "0.18", "0.21", "0.24", "0.27"}},
    {0.3, {"0.03", "0.06", "0.09", "0.12", "0.15", "0.18", "0.21", "0.24", "0.27", "0.30"}},
    {0.33, {"0.03", "0.06", "0.09", "0.12", "0.15", "0.18", "0.21", "0.24", "0.27", "0.30", "0.33"}},
    {0.02, {"0.02"}},
    {0.04, {"0.01", "0.04"}},
    {0.013, {"0.01"}},
    {0.034, {"0.03"}},
};

// For the first entry 1.46 x 0.4 / 0.1699999999999998 gives 3.4352941176470635, while 0.17 would
// give 3.4352941176470586. The gap is wider than EXPECT_DOUBLE_EQ tolerates, so rounding the
// acuity first would fail the test.
const NearSizeCase kNearSizes[] = {
    {0.5, 0.4, 1, 0.1699999999999998, 3.4352941176470635, 12, 12, 186, 183},
    {0.5, 0.4, 12, 0.5, 1.168, 4, 4, 63, 62},
    {1.0, 0.33, 1, 0.6699999999999997, 0.7191044776119406, 3, 3, 39, 38},
    {1.0, 0.33, 12, 1.0, 0.4818, 2, 2, 26, 26},
};

// Keeps the order of the table, so entry i of the result belongs to row i + 1 of the chart.
std::vector<ScaleRowCase> rowsOfType(int32_t type) {
    std::vector<ScaleRowCase> rows;
    for (const auto& c : kScaleRows) {
        if (c.type == type) {
            rows.push_back(c);
        }
    }
    return rows;
}

// Collects one column of labels in row order, so that a single comparison covers the number of
// rows, their order and their text.
QStringList labels(const Collection<CTestScaleItem>& rows, bool right) {
    QStringList out;
    for (const auto& row : rows) {
        out << (right ? row->RightScaleLabelValue() : row->LeftScaleLabelValue());
    }
    return out;
}

}  // namespace

// The right scale type is 4 throughout, which leaves the right column empty, so only the left side
// is filled in.
TEST_F(ScaleBuilder, RowsOfEachScaleTypeWithTheirLeftLabels) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        const bool comma = locale == commaLocale();
        for (int32_t type = 0; type <= 3; ++type) {
            const auto rows = build(type, 4, 6);
            const auto expected = rowsOfType(type);
            // Stops the test on a mismatch, since the loop below uses the expected count to index
            // the rows.
            ASSERT_EQ(rows->count(), int32_t(expected.size())) << type;
            for (size_t i = 0; i < expected.size(); ++i) {
                const CTestScaleItem& row = *rows->item(int32_t(i + 1));
                const auto& e = expected[i];
                EXPECT_DOUBLE_EQ(row.Visus(), e.visus) << type << " row " << i + 1;
                EXPECT_DOUBLE_EQ(row.LeftScaleValue(), e.leftValue) << type << " row " << i + 1;
                EXPECT_EQ(row.LeftScaleLabelValue(), comma ? e.commaLabel : e.dotLabel);
                EXPECT_EQ(row.RightScaleLabelValue(), QString());
                EXPECT_EQ(row.RightScaleValue(), 0);
                // Building the rows creates an empty letter collection for each of them; no
                // letters are chosen at this stage.
                EXPECT_TRUE(row.Letters()->count() == 0);
            }
        }
    }
}

// Row 15 is fourteen steps of 0.1 below 1.40. The expected label has a decimal point and no locale
// is set here, so the test relies on the locale already in force.
TEST_F(ScaleBuilder, LogMarZeroRowIsPositiveZero) {
    const auto rows = build(3, 3, 6);
    const CTestScaleItem& zero = *rows->item(15);
    EXPECT_EQ(zero.LeftScaleValue(), 0);
    // Minus zero compares equal to 0, so the check above cannot tell them apart; only the sign bit
    // can.
    EXPECT_FALSE(std::signbit(zero.LeftScaleValue()));
    EXPECT_EQ(zero.Visus(), 1);
    EXPECT_EQ(zero.LeftScaleLabelValue(), "0.00");
}

TEST_F(ScaleBuilder, RightColumnInAnotherScale) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        for (const auto& c : kRightLabels) {
            const auto rows = build(c.left, c.right, 4);
            EXPECT_EQ(labels(*rows, true), locale == commaLocale() ? c.commaLabels : c.dotLabels)
                << c.left << " " << c.right;
            // With a different right scale only the label is filled in; the numeric value stays 0.
            for (const auto& row : *rows) {
                EXPECT_EQ(row->RightScaleValue(), 0);
            }
        }
    }
}

// When both sides use one scale the number is copied along with the label, unlike the case of two
// different scales, where the number stays 0.
TEST_F(ScaleBuilder, RightColumnOfTheSameScaleCopiesTheLeft) {
    for (int32_t type = 0; type <= 3; ++type) {
        const auto same = build(type, type, 3);
        for (const auto& row : *same) {
            EXPECT_EQ(row->RightScaleValue(), row->LeftScaleValue());
            EXPECT_EQ(row->RightScaleLabelValue(), row->LeftScaleLabelValue());
        }
        const auto none = build(type, 4, 3);
        for (const auto& row : *none) {
            EXPECT_EQ(row->RightScaleLabelValue(), QString());
        }
    }
}

// Rows exist for the left types 0 to 3 only. Type 4, which is valid on the right as the empty
// column, gives no rows on the left, and neither do 5 and -1; none of them raises an error.
TEST_F(ScaleBuilder, ScaleTypesWithoutRowsBuildNothing) {
    for (int32_t type : {4, 5, -1}) {
        EXPECT_EQ(build(type, 0, 6)->count(), 0) << type;
    }
}

// Millimetres from the rounded acuity; font cells half up from LetterHeightPixel and LetterWidthPixel;
// box width and height, ties to even, from the box calibrations of their own direction.
TEST_F(ScaleBuilder, OptotypeSizesAtSeveralDistances) {
    for (const auto& c : kSizes) {
        // The right type is the next one up, so it differs from the left in each case and runs
        // from 1 to 4. The sizes are expected to depend on the left scale alone.
        const auto rows = build(c.type, (c.type + 1) % 5, c.distance);
        const CTestScaleItem& row = *rows->item(c.row);
        EXPECT_DOUBLE_EQ(row.CharSizeMm(), c.mm) << c.type << " at " << c.distance << " row " << c.row;
        EXPECT_EQ(row.LetterSizeHeightPixel(), c.heightPx)
            << c.type << " at " << c.distance << " row " << c.row;
        EXPECT_EQ(row.LetterSizeWidthPixel(), c.widthPx)
            << c.type << " at " << c.distance << " row " << c.row;
        EXPECT_EQ(row.BoxSizeWidthTwips(), c.widthTwips)
            << c.type << " at " << c.distance << " row " << c.row;
        EXPECT_EQ(row.BoxSizeHeightTwips(), c.heightTwips)
            << c.type << " at " << c.distance << " row " << c.row;
    }
}

// Sizes that fall on exact halves: font cells go up, twips go to the even neighbour.
TEST_F(ScaleBuilder, SizesOnExactHalves) {
    // With these numbers the cell is 1 pixel high and 2 wide per millimetre, and the box 1 twip
    // wide and 3 high. The first case is 1.46 x 5 / 2.92 = 2.5 mm: the height of 2.5 pixels goes
    // up to 3, the width of 2.5 twips goes to the even 2, and the height of 7.5 twips to the even
    // 8.
    calibrate(70, 140, 1, 1, 3, 1);
    const struct {
        double visus;
        double distance;
        double mm;
        double heightPx;
        double widthPx;
        double widthTwips;
        double heightTwips;
    } cases[] = {
        {2.92, 5, 2.5, 3, 5, 2, 8},
        {2.92, 2.5, 1.25, 1, 3, 1, 4},
    };
    for (const auto& c : cases) {
        CTestScaleType builder;
        builder.prepareProgressionItemsForContrastTest(1, c.visus, c.distance);
        const CTestScaleItem& row = *builder.ProgressionItems()->item(1);
        // Compared exactly and fatally: if the millimetres were off by the last bit, the products
        // would no longer be halves and the checks below would say nothing about ties.
        ASSERT_EQ(row.CharSizeMm(), c.mm);
        EXPECT_EQ(row.LetterSizeHeightPixel(), c.heightPx) << c.mm;
        EXPECT_EQ(row.LetterSizeWidthPixel(), c.widthPx) << c.mm;
        EXPECT_EQ(row.BoxSizeWidthTwips(), c.widthTwips) << c.mm;
        EXPECT_EQ(row.BoxSizeHeightTwips(), c.heightTwips) << c.mm;
    }
}

// The distance comes first and the acuity second: 1.46 x 0.6 / 0.5 is 1.752. The twips use the
// calibration of the box width, so 8.76 mm gives 474.9, rounded to 475, where the height
// calibration would give 466.
TEST_F(ScaleBuilder, SizeQuestions) {
    CTestScaleType builder;
    EXPECT_DOUBLE_EQ(builder.getSnellenOptoSizeMm(6, 1), 8.76);
    EXPECT_DOUBLE_EQ(builder.getSnellenOptoSizeMm(0.6, 0.5), 1.752);
    EXPECT_EQ(builder.getSnellenOptoSizeTwips(6, 1), 475);
    EXPECT_EQ(builder.getSnellenOptoSizeTwips(1, 0.04), 1979);
}

// The same rows under either locale: the near rows' labels carry the locale's separator.
TEST_F(ScaleBuilder, NearRowsAreThePositiveStepsOfThreeHundredths) {
    for (const auto& c : kNearRows) {
        CTestScaleType builder;
        // Set to show that the near builder ignores it: the right label and value stay empty and 0
        // in the loop below.
        builder.setRightScaleType(2);
        builder.prepareProgressionItemsForLogMarTestCustom(c.start, 0.4);
        const auto& rows = *builder.ProgressionItems();
        EXPECT_EQ(labels(rows, false), c.labels) << c.start;
        for (const auto& row : rows) {
            // In a near chart the left value is the acuity itself, with both carrying the same
            // unrounded number, so exact equality is right here.
            EXPECT_EQ(row->Visus(), row->LeftScaleValue());
            EXPECT_EQ(row->RightScaleLabelValue(), QString());
            EXPECT_EQ(row->RightScaleValue(), 0);
        }
    }
    // Stays in force to the end of the test; the loop above ran before it and expects decimal
    // points.
    ScopedLocale comma(commaLocale());
    CTestScaleType builder;
    builder.prepareProgressionItemsForLogMarTestCustom(0.1, 0.4);
    EXPECT_EQ(labels(*builder.ProgressionItems(), false), QStringList({"0,01", "0,04", "0,07", "0,10"}));
}

// The values come from repeated subtraction and are kept as they come (0.5 - 11 x 0.03 is 0.1699...98).
TEST_F(ScaleBuilder, NearRowSizes) {
    // Sizes are read at the first and the last row: row 1 has gone through all eleven subtractions
    // and row 12 is the untouched start.
    for (const auto& c : kNearSizes) {
        CTestScaleType builder;
        builder.prepareProgressionItemsForLogMarTestCustom(c.start, c.distance);
        const CTestScaleItem& row = *builder.ProgressionItems()->item(c.row);
        EXPECT_DOUBLE_EQ(row.LeftScaleValue(), c.value) << c.start << " row " << c.row;
        EXPECT_DOUBLE_EQ(row.CharSizeMm(), c.mm) << c.start << " row " << c.row;
        EXPECT_EQ(row.LetterSizeHeightPixel(), c.heightPx) << c.start << " row " << c.row;
        EXPECT_EQ(row.LetterSizeWidthPixel(), c.widthPx) << c.start << " row " << c.row;
        EXPECT_EQ(row.BoxSizeWidthTwips(), c.widthTwips) << c.start << " row " << c.row;
        EXPECT_EQ(row.BoxSizeHeightTwips(), c.heightTwips) << c.start << " row " << c.row;
    }
}

// Each call appends as many equal rows as its first argument says: 3 + 2 make five, and the counts
// 0 and -1 add none without an error. An acuity of 0.04 at 1 m gives 1.46 / 0.04 = 36.5 mm.
TEST_F(ScaleBuilder, UniformRowsOfTheContrastAndBinocularCharts) {
    CTestScaleType builder;
    builder.setLeftScaleType(3);
    builder.setRightScaleType(3);
    builder.prepareProgressionItemsForContrastTest(3, 0.04, 1);
    builder.prepareProgressionItemsForBinocularTest(2, 0.04, 1);
    builder.prepareProgressionItemsForContrastTest(0, 0.04, 1);
    builder.prepareProgressionItemsForBinocularTest(-1, 0.04, 1);
    const auto& rows = *builder.ProgressionItems();
    ASSERT_EQ(rows.count(), 5);
    for (const auto& row : rows) {
        EXPECT_EQ(row->Visus(), 0.04);
        EXPECT_DOUBLE_EQ(row->CharSizeMm(), 36.5);
        EXPECT_EQ(row->LetterSizeHeightPixel(), 132);
        EXPECT_EQ(row->LetterSizeWidthPixel(), 131);
        EXPECT_EQ(row->BoxSizeWidthTwips(), 1979);
        EXPECT_EQ(row->BoxSizeHeightTwips(), 1940);
        // The labels stay empty and the values 0 although both scale types were set to 3 above,
        // because these rows do not use the scales.
        EXPECT_EQ(row->LeftScaleLabelValue(), QString());
        EXPECT_EQ(row->RightScaleLabelValue(), QString());
        EXPECT_EQ(row->LeftScaleValue(), 0);
        EXPECT_EQ(row->RightScaleValue(), 0);
    }
}

// No optotype has a size for an acuity of 0 or less: the builder refuses instead of dividing, and adds no
// row.
TEST_F(ScaleBuilder, AcuityOfZeroOrLessIsRefused) {
    // One builder serves all the calls, so the count at the end also shows that no refused call
    // left a row behind.
    CTestScaleType builder;
    const std::vector<std::function<void()>> calls = {
        [&] { builder.getSnellenOptoSizeMm(6, 0); },
        [&] { builder.getSnellenOptoSizeMm(6, -0.5); },
        [&] { builder.getSnellenOptoSizeTwips(6, 0); },
        [&] { builder.prepareProgressionItemsForContrastTest(2, 0, 1); },
        [&] { builder.prepareProgressionItemsForBinocularTest(1, -0.04, 1); },
        [&] { builder.prepareProgressionItemsForLogMarTestCustom(0, 0.4); },
        [&] { builder.prepareProgressionItemsForLogMarTestCustom(0.004, 0.4); },  // 0.00 at two places
        [&] { builder.prepareProgressionItemsForLogMarTestCustom(-0.3, 0.4); },
    };
    // The index is printed on failure, because the entries of the list have no other name.
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(vbErrorOf(calls[i]), VbError::InvalidProcedureCall) << i;
    }
    EXPECT_EQ(builder.ProgressionItems()->count(), 0);
}

TEST_F(ScaleBuilder, BuildersAppendAndResizeKeepsTheBottomRows) {
    CTestScaleType builder;
    builder.setLeftScaleType(3);
    builder.prepareProgressionItems(6);
    builder.prepareProgressionItems(6);
    // Taken once and used to the end, so the checks after Clear and the resizes also show that the
    // builder goes on using the same collection.
    const auto rows = builder.ProgressionItems();
    ASSERT_EQ(rows->count(), 34);
    EXPECT_EQ(rows->item(18)->LeftScaleLabelValue(), "1.40");

    // Without this the next build would append to the 34 rows and the count of 17 below would
    // fail.
    builder.Clear();
    builder.prepareProgressionItems(6);
    const struct {
        int32_t keep;
        QStringList labels;
    } resizes[] = {
        {20, {}},  // at least as many as there are: nothing removed
        {5, {"0.20", "0.10", "0.00", "-0.10", "-0.20"}},
        {1, {"-0.20"}},
        {0, {}},
        {-1, {}},
    };
    // The cases run on the same rows one after another, so their order matters: 17 rows stay 17,
    // then become 5, 1 and 0, and -1 meets an already empty collection.
    for (const auto& r : resizes) {
        builder.ResizeProgressionItemsFromTop(r.keep);
        // The case of 20 has no label list of its own, so only its row count is checked.
        if (r.keep <= 5) {
            EXPECT_EQ(labels(*rows, false), r.labels) << r.keep;
        } else {
            EXPECT_EQ(rows->count(), 17);
        }
    }
}

// Whoever took the rows keeps them after the builder has gone and sees what the builder did to them.
TEST_F(ScaleBuilder, RowsAreSharedWithTheirHolders) {
    // Declared outside the inner block so that both collections are examined after their builders
    // have been destroyed.
    std::shared_ptr<Collection<CTestScaleItem>> taken;
    std::shared_ptr<Collection<CTestScaleItem>> cleared;
    {
        CTestScaleType builder;
        // No scale type is set, so this also pins the default: the ten rows ending in 6/4 belong
        // to type 0.
        builder.prepareProgressionItems(6);
        taken = builder.ProgressionItems();
        CTestScaleType other;
        other.prepareProgressionItems(6);
        cleared = other.ProgressionItems();
        // Cleared after its rows were taken: the holder sees an empty collection, which a private
        // copy would not show.
        other.Clear();
    }
    EXPECT_EQ(taken->count(), 10);
    EXPECT_EQ(taken->item(10)->LeftScaleLabelValue(), "6/4");
    EXPECT_EQ(cleared->count(), 0);
}
