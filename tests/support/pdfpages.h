#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Reads a written PDF file back as a person sees it, through the poppler tools.
namespace PdfPages {

// The text of each page in reading order, lines kept as laid out; empty when the file is no PDF.
QStringList text(const QString& pdf);
// One page (from 1) drawn at that resolution; null when it cannot be drawn.
QImage image(const QString& pdf, int page, int dpi);

}  // namespace PdfPages
