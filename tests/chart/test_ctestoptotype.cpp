#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

#include "chart/ctestoptotype.h"
#include "platform/random.h"
#include "platform/vberror.h"
#include "support/fakesources.h"

namespace {

CTestOptotype optotype(int32_t type, const QString& exclude = {}) {
    CTestOptotype o;
    o.setOptoType(type);
    o.setExcludeLetterList(exclude);
    return o;
}

int groupOf(const QString& letter) {
    if (QStringLiteral("OV").contains(letter)) {
        return 0;
    }
    if (QStringLiteral("NRZDC").contains(letter)) {
        return 1;
    }
    return QStringLiteral("HKS").contains(letter) ? 2 : -1;
}

}  // namespace

// Each draw takes the integer part of r x k over the glyphs left; a row without repeats draws again on a
// glyph it holds already.
TEST(CTestOptotype, RowsFromScriptedDraws) {
    const struct {
        int32_t type;
        const char* exclude;
        int32_t count;
        std::vector<double> draws;
        const char* row;
    } cases[] = {
        // Sheridan has 6 glyphs: 5 letters (6 is not above 5 + 1) repeat, 4 letters do not.
        {3, "", 5, {0, 0, 0.2, 0, 0.2, 0.4, 0.9}, "H;H;O;H;O"},
        {3, "", 4, {0, 0, 0.2, 0, 0.2, 0.4, 0.9}, "H;O;T;X"},
        // Sloan without C and O keeps H;K;N;R;S;V;Z;D: 8 letters repeat, 6 do not.
        {2, "C;O", 8, {0.99, 0, 0.5}, "D;H;S;D;H;S;D;H"},
        {2, "C;O", 6, {0.99, 0, 0.5, 0, 0.3, 0.6, 0.13, 0.26, 0.7}, "D;H;S;N;K;V"},
        // The exclusion is case-sensitive, and separators in it do not matter.
        {2, "c", 5, {0.95, 0.95, 0, 0.1, 0.2, 0.3}, "C;H;K;N;O"},
        {2, "HKNORSVZD", 3, {0.7}, "C;C;C"},
        {1, "", 3, {0, 0.5, 0.999}, "A;N;Z"},
        {4, "", 1, {0.5}, "3"},
        {6, "", 3, {0.5}, "C;C;C"},
        {7, "", 2, {0.9, 0.9, 0.1}, "H;A"},
        {5, "A;B", 2, {0, 0.5, 0.99}, "C;F"},
    };
    for (const auto& c : cases) {
        ScopedRandom random(std::make_unique<SequenceRandom>(c.draws));
        EXPECT_EQ(optotype(c.type, c.exclude).getDistinctLetterRowSet(c.count), c.row)
            << c.type << " " << c.exclude << " " << c.count;
    }
}

TEST(CTestOptotype, NoGlyphToDrawFromGivesARowWithoutLetters) {
    const struct {
        int32_t type;
        const char* exclude;
        int32_t count;
    } cases[] = {
        {0, "", 5}, {8, "", 5},  {9, "", 1}, {10, "", 3}, {-1, "", 3}, {3, "H;O;T;U;V;X", 5},
        {2, "", 0}, {2, "", -2},
    };
    // Any draw would come from here; none is taken.
    ScopedRandom random(std::make_unique<SequenceRandom>(std::vector<double>{0.5}));
    for (const auto& c : cases) {
        const QString row = optotype(c.type, c.exclude).getDistinctLetterRowSet(c.count);
        EXPECT_TRUE(row.isEmpty()) << c.type << " " << c.exclude << " " << c.count;
        EXPECT_TRUE(CTestOptotype::splitLetterRow(row).isEmpty());
    }
}

// Only a set that has glyphs can lose them all; one glyph left is enough.
TEST(CTestOptotype, ExclusionsThatLeaveNoGlyphOfTheSet) {
    const struct {
        int32_t type;
        const char* exclude;
        bool every;
    } cases[] = {
        {3, "H;O;T;U;V;X", true},
        {3, "H;O;T;U;V", false},
        {6, "ABCD", true},
        {6, "A;B;C", false},
        {4, "0;2;3;4;5;6;7;8;9", true},
        {4, "0;2;3;4;5;6;7;8", false},
        {2, "h;k;n;o;r;s;v;z;d;c", false},
        {1, "", false},
        {8, "A;B", false},
        {9, "", false},
        {0, "A", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(optotype(c.type, c.exclude).excludesEveryGlyph(), c.every) << c.type << " " << c.exclude;
    }
}

TEST(CTestOptotype, ExcludedGlyphsNeverAppearAndLargeSetsNeverRepeat) {
    ScopedRandom random(std::make_unique<LcgRandom>());
    const CTestOptotype sloan = optotype(2, QStringLiteral("C;O"));
    for (int i = 0; i < 300; ++i) {
        const QStringList distinct = CTestOptotype::splitLetterRow(sloan.getDistinctLetterRowSet(6));
        ASSERT_EQ(distinct.size(), 6);
        EXPECT_EQ(QSet<QString>(distinct.begin(), distinct.end()).size(), 6)
            << distinct.join(u';').toStdString();
        const QStringList repeated = CTestOptotype::splitLetterRow(sloan.getDistinctLetterRowSet(8));
        ASSERT_EQ(repeated.size(), 8);
        for (const QString& glyph : distinct + repeated) {
            EXPECT_TRUE(QStringLiteral("HKNRSVZD").contains(glyph)) << glyph.toStdString();
        }
    }
}

TEST(CTestOptotype, BinocularRowsRepeatTheSetsGlyph) {
    const struct {
        int32_t type;
        int32_t count;
        const char* row;
    } cases[] = {{9, 4, "B;B;B;B"}, {9, 1, "B"}, {8, 3, "A;A;A"}, {8, 0, ""}, {8, -1, ""}, {2, 2, ";"}};
    for (const auto& c : cases) {
        EXPECT_EQ(optotype(c.type).getBinocularWorkingSet(c.count), c.row) << c.type << " " << c.count;
    }
    // A set without binocular glyph still gives its two places, each with an empty glyph.
    EXPECT_EQ(CTestOptotype::splitLetterRow(QStringLiteral(";")), QStringList({"", ""}));
}

TEST(CTestOptotype, EtdrsRowsReachTheirLevelWithoutEqualNeighbours) {
    ScopedRandom random(std::make_unique<LcgRandom>());
    const CTestOptotype o = optotype(2, QStringLiteral("H;K;S"));  // the working set ignores both
    for (int32_t level = 0; level <= 10; ++level) {
        for (int i = 0; i < 40; ++i) {
            const QStringList row = CTestOptotype::splitLetterRow(o.getEtdrsWorkingSet(level));
            ASSERT_EQ(row.size(), 5);
            int sum = 0;
            for (qsizetype j = 0; j < row.size(); ++j) {
                ASSERT_GE(groupOf(row[j]), 0) << row[j].toStdString();
                sum += groupOf(row[j]);
                if (j > 0) {
                    EXPECT_NE(row[j], row[j - 1]) << row.join(u';').toStdString();
                }
            }
            EXPECT_EQ(sum, level) << row.join(u';').toStdString();
            if (level == 0) {
                EXPECT_TRUE(row.join(u';') == "O;V;O;V;O" || row.join(u';') == "V;O;V;O;V");
            }
        }
    }
}

TEST(CTestOptotype, EtdrsRowRejectsPatternsAndRedrawsEqualNeighbours) {
    // A pattern of group 0 letters sums to 0 and is thrown away; five group 1 letters reach level 5. Then
    // N, N again (redrawn), R, C, C again (redrawn), Z, D.
    ScopedRandom random(std::make_unique<SequenceRandom>(
        std::vector<double>{0, 0, 0, 0, 0, 0.4, 0.4, 0.4, 0.4, 0.4, 0, 0, 0.2, 0.9, 0.9, 0.5, 0.7}));
    EXPECT_EQ(optotype(2).getEtdrsWorkingSet(5), "N;R;C;Z;D");
}

TEST(CTestOptotype, EtdrsLevelOutsideZeroToTenIsRefused) {
    for (int32_t level : {-1, 11, 100}) {
        try {
            optotype(2).getEtdrsWorkingSet(level);
            ADD_FAILURE() << level;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), VbError::InvalidProcedureCall);
        }
    }
}

// The program's generator unseeded: it draws these rows in this order every time.
TEST(CTestOptotype, EveryRunDrawsTheSameRows) {
    const auto run = [] {
        // The program's own generator, new as at a start.
        ScopedRandom start{std::unique_ptr<Random>{}};
        QStringList rows;
        for (int i = 0; i < 3; ++i) {
            rows << optotype(2).getDistinctLetterRowSet(5) << optotype(3, "X").getDistinctLetterRowSet(5)
                 << optotype(1).getEtdrsWorkingSet(i * 2);
        }
        return rows.join(u' ').toStdString();
    };
    const std::string rows =
        "Z;S;N;O;H U;V;U;H;T V;O;V;O;V S;C;R;N;O T;V;T;U;H O;K;V;O;V C;Z;O;K;S H;O;O;V;V D;N;V;O;H";
    EXPECT_EQ(run(), rows);
    EXPECT_EQ(run(), rows);
}
