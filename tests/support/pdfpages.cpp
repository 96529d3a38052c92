/*
 * Runs the poppler command line tools on a PDF and turns what they produce into page texts, a page
 * picture or word boxes. Each function starts a process of its own, waits up to a minute for it
 * and returns an empty result when it fails. Texts and words come from the tool's standard output,
 * the picture through a file in a temporary folder.
 */
#include "support/pdfpages.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace PdfPages {

QStringList text(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // The wait also fails when the tool could not be started, so a missing tool gives an empty
    // list as well. The exit code means something only after a normal exit, hence the check before
    // it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, the last one included.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        // Only one entry goes, so a blank last page still counts: "A\f\f" splits into three parts
        // and leaves two pages.
        pages.removeLast();
    }
    return pages;
}

QImage image(const QString& pdf, int page, int dpi) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return {};
    }
    const QString prefix = QDir(dir.path()).filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    QProcess process;
    // The same number as first and last page draws just that page, and -singlefile keeps the page
    // number out of the file name, so the result is known to be the prefix with .png.
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                   number, QStringLiteral("-l"), number, QStringLiteral("-singlefile"), pdf, prefix});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    // The picture is read into memory before the temporary folder goes with its file. An
    // unreadable file gives a null image, which stays null when converted.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

std::vector<std::vector<Word>> words(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // One pattern finds both page starts and words, so the matches come in document order and each
    // word belongs to the page opened last.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    // A PDF point is 1/72 inch: 36 points become 12.7 mm.
    constexpr double kMmPerPoint = 25.4 / 72;
    std::vector<std::vector<Word>> pages;
    for (auto match = tag.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            // Added even if no word follows, so the index stays the page number less one.
            pages.emplace_back();
            continue;
        }
        if (pages.empty()) {
            continue;
        }
        // The ampersand is replaced last: "&amp;lt;" stands for the text "&lt;" and would
        // otherwise end up as "<".
        QString text = m.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const QPointF from(m.captured(1).toDouble() * kMmPerPoint, m.captured(2).toDouble() * kMmPerPoint);
        const QPointF to(m.captured(3).toDouble() * kMmPerPoint, m.captured(4).toDouble() * kMmPerPoint);
        pages.back().push_back({text, QRectF(from, to)});
    }
    return pages;
}

}  // namespace PdfPages
