/*
 * Makes the glyph rows of a chart, each returned as one text joined by ";". The plain route takes
 * the set chosen by OptoType, removes the excluded glyphs and draws with or without repeats,
 * depending on how many are left. The ETDRS route uses neither property: it draws patterns of five
 * difficulty groups until one adds up to the level, then a letter for each group. The binocular
 * route involves no chance and repeats a single glyph.
 */
#include "chart/ctestoptotype.h"

#include <algorithm>

#include "platform/random.h"
#include "platform/vberror.h"

namespace {

QStringList glyphsOfSet(int32_t optoType) {
    switch (optoType) {
        case 1:
            return QStringLiteral("A;B;C;D;E;F;G;H;I;J;K;L;M;N;O;P;Q;R;S;T;U;V;W;X;Y;Z").split(u';');
        case 2:
            return QStringLiteral("H;K;N;O;R;S;V;Z;D;C").split(u';');
        case 3:
            return QStringLiteral("H;O;T;U;V;X").split(u';');
        case 4:
            return QStringLiteral("5;6;9;8;3;2;4;0;7").split(u';');
        case 5:
        case 7:
            return QStringLiteral("A;B;C;D;E;F;G;H").split(u';');
        case 6:
            return QStringLiteral("A;B;C;D").split(u';');
        // Sets 8 and 9 end here too; getBinocularWorkingSet supplies their glyphs.
        default:
            return {};
    }
}

// The letters of the ETDRS difficulty groups 0, 1 and 2: together the ten Sloan letters.
const QStringList& etdrsGroup(int32_t group) {
    static const QStringList groups[] = {
        QStringLiteral("O;V").split(u';'),
        QStringLiteral("N;R;Z;D;C").split(u';'),
        QStringLiteral("H;K;S").split(u';'),
    };
    return groups[group];
}

// An index into k elements from one draw; a source at the very edge of its range still lands on one.
int32_t drawIndex(int32_t k) {
    // With k = 10 a draw of 0.37 gives 3, and a draw of 1 would give 10 and is brought back to 9.
    // k must be at least 1, or the clamp has no valid range.
    return std::clamp(int32_t(randomSource().next() * k), 0, k - 1);
}

}  // namespace

QStringList CTestOptotype::keptGlyphs() const {
    QStringList kept;
    for (const QString& glyph : glyphsOfSet(OptoType())) {
        if (!ExcludeLetterList().contains(glyph, Qt::CaseSensitive)) {
            kept.append(glyph);
        }
    }
    return kept;
}

bool CTestOptotype::excludesEveryGlyph() const {
    // Without the first test, a set that has no glyphs to begin with would count as fully
    // excluded.
    return !glyphsOfSet(OptoType()).isEmpty() && keptGlyphs().isEmpty();
}

QString CTestOptotype::getDistinctLetterRowSet(int32_t vnNumLettersForRow) const {
    const QStringList kept = keptGlyphs();
    if (vnNumLettersForRow < 1 || kept.isEmpty()) {
        return {};
    }
    // A row without repeats keeps at least two unused glyphs to choose from at its last place.
    if (kept.size() > vnNumLettersForRow + 1) {
        // Five letters need at least seven glyphs: the ten of set 2 qualify, while the six of set
        // 3 lead to a row with repeats.
        return getLetterRowWithoutRepeats(vnNumLettersForRow, kept);
    }
    return getLetterRowWithRepeats(vnNumLettersForRow, kept);
}

QString CTestOptotype::getBinocularWorkingSet(int32_t count) const {
    QString glyph;
    if (OptoType() == 8) {
        glyph = QStringLiteral("A");
    } else if (OptoType() == 9) {
        glyph = QStringLiteral("B");
    }
    QStringList row;
    for (int32_t i = 0; i < count; ++i) {
        row.append(glyph);
    }
    return row.join(u';');
}

QString CTestOptotype::getEtdrsWorkingSet(int32_t vnDifficultyLevel) const {
    if (vnDifficultyLevel < 0 || vnDifficultyLevel > 10) {
        throw VbError(VbError::InvalidProcedureCall);
    }
    QList<int32_t> groups;
    // Patterns are drawn until one fits, and the range check above is what guarantees that one
    // exists. Levels 0 and 10 fit just one of the 243 patterns and take the most turns; level 5
    // fits 51.
    do {
        groups = getEtdrsGroupPattern(vnDifficultyLevel);
    } while (getEtdrsGroupSum(groups) != vnDifficultyLevel);
    return getEtdrsLettersForGroups(groups);
}

QStringList CTestOptotype::splitLetterRow(const QString& row) {
    return row.isEmpty() ? QStringList() : row.split(u';');
}

bool CTestOptotype::isInLetterList(const QStringList& list, const QString& glyph) {
    return list.contains(glyph, Qt::CaseSensitive);
}

QString CTestOptotype::getLetterRowWithRepeats(int32_t count, const QStringList& glyphs) {
    QStringList row;
    for (int32_t i = 0; i < count; ++i) {
        row.append(glyphs[drawIndex(int32_t(glyphs.size()))]);
    }
    return row.join(u';');
}

QString CTestOptotype::getLetterRowWithoutRepeats(int32_t count, const QStringList& glyphs) {
    QStringList row;
    for (int32_t i = 0; i < count; ++i) {
        QString glyph;
        // Ends only if glyphs holds at least count different entries, which the caller's size test
        // ensures.
        do {
            glyph = glyphs[drawIndex(int32_t(glyphs.size()))];
        } while (isInLetterList(row, glyph));
        row.append(glyph);
    }
    return row.join(u';');
}

QString CTestOptotype::getEtdrsLettersForGroups(const QList<int32_t>& groups) {
    QStringList row;
    for (int32_t group : groups) {
        QString letter;
        // Only the letter just before is compared, so a letter may return later in the row. Group
        // 0 has two letters, so level 0 gives O;V;O;V;O or V;O;V;O;V.
        do {
            letter = getEtdrsLetterOfGroup(group);
        } while (!row.isEmpty() && letter == row.last());
        row.append(letter);
    }
    return row.join(u';');
}

QString CTestOptotype::getEtdrsLetterOfGroup(int32_t group) {
    const QStringList& letters = etdrsGroup(group);
    return letters[drawIndex(int32_t(letters.size()))];
}

int32_t CTestOptotype::getEtdrsGroupSum(const QList<int32_t>& groups) {
    int32_t sum = 0;
    for (int32_t group : groups) {
        sum += group;
    }
    return sum;
}

QList<int32_t> CTestOptotype::getEtdrsGroupPattern(int32_t) {
    QList<int32_t> groups;
    for (int i = 0; i < 5; ++i) {
        groups.append(drawIndex(3));
    }
    return groups;
}
