#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/property.h"

class PictureSurface;

// The word-flash test of the low-vision screen: the words of one numbered word list of the current
// language, drawn one at a time centred in upper case, white on black, at the letter size that the target
// acuity resolves at the reading distance of 0.5 m.
class CTestBrisvue {
public:
    VELTRIX_PROPERTY(double, TargetVisus, 0)

public:
    // The words in file order as read (not upper-cased); word i is words()[i - 1].
    const QStringList& words() const { return words_; }

    // Blacks the picture out, sets the letter size and appends the words of list fileIndex.
    void PrepareTest(PictureSurface& picture, int32_t fileIndex);
    // Empty unless PrepareTest refused the list: then what the examiner reads, naming the file. A list
    // not in its code page, or with a word wider than the picture at the letter size, gives no words.
    const QString& refusal() const { return refusal_; }
    // Draws word index; an index outside the words leaves the picture as it is.
    void printWord(PictureSurface& picture, int32_t index);

    double letterSizeMm() const { return letterSizeMm_; }

    // BV_TEST_<code>_<index>.txt in the program folder's brisvuedata; empty when the code is not two or
    // three letters or the index is not 1 to 12, so no other file can be named.
    static QString wordFilePath(const QString& programFolder, const QString& languageCode, int32_t fileIndex);

private:
    static double CalcCharSizeMm(double distance, double visus);
    QString listPath(int32_t fileIndex) const;
    // Reads the list as far as it can be read: a missing file gives no words, a failing read keeps the
    // words of the items read before it.
    void ReadWordFile(int32_t fileIndex);
    void AddItemWords(const QString& item);
    void refuseWordsWiderThan(PictureSurface& picture, int32_t fileIndex);
    void refuse(const QString& message);

    QStringList words_;
    double letterSizeMm_ = 0;
    QString refusal_;
};
