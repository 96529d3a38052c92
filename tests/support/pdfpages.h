#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

// Reads a written PDF file back as a person sees it, through the poppler tools.
namespace PdfPages {

// The text of each page in reading order, lines kept as laid out; empty when the file is no PDF.
QStringList text(const QString& pdf);
// One page (from 1) drawn at that resolution; null when it cannot be drawn.
QImage image(const QString& pdf, int page, int dpi);

// A word as the reader finds it on the page, with the box of its glyphs in millimetres from the page's top
// left corner.
struct Word {
    QString text;
    QRectF box;
};
// The words of each page; empty when the file is no PDF.
std::vector<std::vector<Word>> words(const QString& pdf);

}  // namespace PdfPages
