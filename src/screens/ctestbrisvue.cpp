#include "screens/ctestbrisvue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/capp.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/utility.h"
#include "platform/api.h"
#include "platform/codepagecheck.h"
#include "platform/cp1252.h"
#include "platform/picturesurface.h"
#include "screens/readingscreen.h"
#include "screens/wordlisttokenizer.h"

namespace {

constexpr int32_t kLastList = 12;
constexpr int kNotInCodePage = 2151;
constexpr int kWordTooWide = 2152;
// Of a word too wide, the message shows its start.
constexpr qsizetype kWordShown = 40;

}  // namespace

double CTestBrisvue::CalcCharSizeMm(double distance, double visus) {
    return distance / visus * readingscreen::kLetterSizeFactor;
}

QString CTestBrisvue::wordFilePath(const QString& programFolder, const QString& languageCode,
                                   int32_t fileIndex) {
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{2,3}$"));
    if (!letters.match(languageCode).hasMatch() || fileIndex < 1 || fileIndex > kLastList) {
        return {};
    }
    const QDir folder(QDir(programFolder).filePath(QStringLiteral("brisvuedata")));
    return folder.filePath(QStringLiteral("BV_TEST_%1_%2.txt").arg(languageCode).arg(fileIndex));
}

void CTestBrisvue::PrepareTest(PictureSurface& picture, int32_t fileIndex) {
    readingscreen::blackOut(picture);
    letterSizeMm_ = CalcCharSizeMm(readingscreen::kReadingDistanceM, TargetVisus());
    ReadWordFile(fileIndex);
    // Without a target there is no letter size, and the screen starts no test.
    if (refusal_.isEmpty() && TargetVisus() > 0) {
        refuseWordsWiderThan(picture, fileIndex);
    }
}

QString CTestBrisvue::listPath(int32_t fileIndex) const {
    return wordFilePath(gApp ? gApp->Path() : QString(), gLangCode, fileIndex);
}

void CTestBrisvue::ReadWordFile(int32_t fileIndex) {
    const QString path = listPath(fileIndex);
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // The Turkish lists are written in the Turkish code page, every other one in the Western.
    const bool turkish = gLangCode.compare(QLatin1String("TR"), Qt::CaseInsensitive) == 0;
    WordListTokenizer tokenizer;
    CodePageCheck codePage;
    char buffer[4096];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            // The item the failure cut off is not taken.
            break;
        }
        if (n == 0) {
            tokenizer.finish();
            break;
        }
        const QByteArray bytes(buffer, qsizetype(n));
        codePage.feed(bytes);
        if (!codePage.isCodePageText()) {
            // Read in the code page, a list in another encoding shows other letters than it holds.
            refuse(GetLabel(kNotInCodePage)
                       .arg(QDir::toNativeSeparators(path),
                            turkish ? QStringLiteral("Windows-1254") : QStringLiteral("Windows-1252")));
            return;
        }
        tokenizer.feed(turkish ? Cp1254::decode(bytes) : Cp1252::decode(bytes));
        for (const QString& item : tokenizer.takeItems()) {
            AddItemWords(item);
        }
    }
    for (const QString& item : tokenizer.takeItems()) {
        AddItemWords(item);
    }
}

void CTestBrisvue::AddItemWords(const QString& item) {
    for (const QString& part : item.split(u'\t')) {
        if (!part.isEmpty()) {
            words_.append(part);
        }
    }
}

void CTestBrisvue::refuseWordsWiderThan(PictureSurface& picture, int32_t fileIndex) {
    // A word wider than the picture is never seen whole. Drawing fills the outline of the whole word at
    // once, which for thousands of letters takes minutes; measuring it takes no longer than reading it.
    const FontCell previous = picture.currentFont();
    picture.setFont(
        CreateFontWrapper(MmToLetterHeightPx(letterSizeMm_), 0, 0, 0, 0, 0, 0, 0, readingscreen::kFace));
    const auto tooWide = std::find_if(words_.cbegin(), words_.cend(), [&picture](const QString& word) {
        // Rounded as the centring rounds it, ties to even, without its overflow.
        return std::nearbyint(picture.TextWidth(word.toUpper())) > picture.ScaleWidth();
    });
    picture.setFont(previous);
    if (tooWide == words_.cend()) {
        return;
    }
    const QString shown = tooWide->size() > kWordShown ? tooWide->left(kWordShown) + QChar(0x2026) : *tooWide;
    refuse(GetLabel(kWordTooWide).arg(QDir::toNativeSeparators(listPath(fileIndex)), shown));
}

void CTestBrisvue::refuse(const QString& message) {
    words_.clear();
    refusal_ = message;
}

void CTestBrisvue::printWord(PictureSurface& picture, int32_t index) {
    if (index < 1 || index > words_.size()) {
        return;
    }
    readingscreen::blackOut(picture);
    DrawTextInPicture(picture, MmToLetterHeightPx(letterSizeMm_), words_.at(index - 1).toUpper(),
                      readingscreen::kWhite, readingscreen::kFace, -1, -1);
}
