#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/property.h"

// The optotype sets and the random rows drawn from them. Every row is its glyphs joined by ";". The
// draws come from the program's one random source.
class CTestOptotype {
    // 1 generic letters, 2 Sloan, 3 Sheridan, 4 digits, 5 Landolt rings, 6 Albini E, 7 pictures,
    // 8 and 9 the two binocular glyphs; any other value has no glyphs.
    VELTRIX_PROPERTY(int32_t, OptoType, 0)
    // A glyph that occurs anywhere in this text (case-sensitive) is never drawn.
    VELTRIX_PROPERTY(QString, ExcludeLetterList, {})

public:
    // n glyphs of the set without the excluded ones; no glyph twice when at least n + 2 are left to draw
    // from. Empty for n below 1, and when no glyph is left: the row then has no letters.
    QString getDistinctLetterRowSet(int32_t vnNumLettersForRow) const;
    // Whether the exclusions leave out every glyph of a set that has glyphs, so that its rows would be
    // empty.
    bool excludesEveryGlyph() const;
    // count copies of the binocular glyph ("A" for set 8, "B" for set 9, empty for any other set).
    QString getBinocularWorkingSet(int32_t count) const;
    // Five ETDRS letters whose difficulty groups add up to the level, no letter equal to the one before
    // it. VbError InvalidProcedureCall for a level outside 0 to 10, which no five letters reach.
    QString getEtdrsWorkingSet(int32_t vnDifficultyLevel) const;

    // The glyphs of a row text: none for an empty row, otherwise every ";"-separated element, empty ones
    // included (a binocular row of a set without glyph still has its places).
    static QStringList splitLetterRow(const QString& row);

private:
    // The glyphs of the set that the exclusions leave.
    QStringList keptGlyphs() const;
    static bool isInLetterList(const QStringList& list, const QString& glyph);
    static QString getLetterRowWithRepeats(int32_t count, const QStringList& glyphs);
    static QString getLetterRowWithoutRepeats(int32_t count, const QStringList& glyphs);
    static QString getEtdrsLettersForGroups(const QList<int32_t>& groups);
    static QString getEtdrsLetterOfGroup(int32_t group);
    static int32_t getEtdrsGroupSum(const QList<int32_t>& groups);
    static QList<int32_t> getEtdrsGroupPattern(int32_t level);
};
