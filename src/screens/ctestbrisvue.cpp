#include "screens/ctestbrisvue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "core/capp.h"
#include "core/generale.h"
#include "core/utility.h"
#include "platform/api.h"
#include "platform/cp1252.h"
#include "platform/picturesurface.h"
#include "screens/readingscreen.h"
#include "screens/wordlisttokenizer.h"

namespace {

constexpr int32_t kLastList = 12;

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
}

void CTestBrisvue::ReadWordFile(int32_t fileIndex) {
    const QString path = wordFilePath(gApp ? gApp->Path() : QString(), gLangCode, fileIndex);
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

void CTestBrisvue::printWord(PictureSurface& picture, int32_t index) {
    if (index < 1 || index > words_.size()) {
        return;
    }
    readingscreen::blackOut(picture);
    DrawTextInPicture(picture, MmToLetterHeightPx(letterSizeMm_), words_.at(index - 1).toUpper(),
                      readingscreen::kWhite, readingscreen::kFace, -1, -1);
}
