#include "reports/reportdocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

QFont fontOf(const ReportDocument::Item& item) {
    QFont font(item.fontFamily);
    font.setPointSizeF(item.fontSize);
    font.setBold(item.bold);
    font.setItalic(item.italic);
    // Report texts are plain words: drawn glyph by glyph, without the shaping a long list cannot afford.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QString fontKey(const ReportDocument::Item& item) {
    return item.fontFamily + QLatin1Char('/') + QString::number(item.fontSize) + QLatin1Char('/') +
           QLatin1Char(item.bold ? 'b' : '-') + QLatin1Char(item.italic ? 'i' : '-');
}

// The picture as large as its box allows, its proportions kept, in the middle of the box.
QRectF fitted(const QRectF& box, const QSize& picture) {
    if (picture.isEmpty()) {
        return {};
    }
    const double scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// A box lower than two lines takes one line; a higher one wraps its text.
bool oneLineBox(const QRectF& box, const QFontMetricsF& metrics) {
    return box.height() < 2 * metrics.lineSpacing();
}

// Whether a paint draws the text whole inside its box: nothing cut short, nothing clipped.
bool drawnWhole(const QRectF& box, const QFontMetricsF& metrics, const ReportDocument::Item& item) {
    // Floating point measures: a text exactly as wide or high as its box fits.
    constexpr double kTolerance = 1e-6;
    if (oneLineBox(box, metrics)) {
        return !item.text.contains(QLatin1Char('\n')) &&
               metrics.horizontalAdvance(item.text) <= box.width() + kTolerance;
    }
    const QRectF needed = metrics.boundingRect(box, int(item.alignment) | Qt::TextWordWrap, item.text);
    return needed.width() <= box.width() + kTolerance && needed.height() <= box.height() + kTolerance;
}

// A one-line box: a text too long ends in an ellipsis instead of running into the next box. Drawn at its
// baseline, which spares the line breaking of a text laid out in a rectangle: a long list has many.
void drawLine(QPainter& painter, const QFontMetricsF& metrics, const QRectF& box,
              const ReportDocument::Item& item) {
    QString text = item.text;
    // Measured only when it might not fit or must be aligned: shaping a text costs as much as drawing it.
    const bool left = !(item.alignment & (Qt::AlignHCenter | Qt::AlignRight));
    if (!item.brokenLine && (!left || double(text.size()) * metrics.maxWidth() > box.width())) {
        if (metrics.horizontalAdvance(text) > box.width()) {
            text = metrics.elidedText(text, Qt::ElideRight, box.width());
        }
    }
    double x = box.left();
    if (!left) {
        const double width = metrics.horizontalAdvance(text);
        x = item.alignment & Qt::AlignRight ? box.right() - width : x + (box.width() - width) / 2;
    }
    double baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    if (item.alignment & Qt::AlignTop) {
        baseline = box.top() + metrics.ascent();
    } else if (item.alignment & Qt::AlignBottom) {
        baseline = box.bottom() - metrics.descent();
    }
    painter.drawText(QPointF(x, baseline), text);
}

}  // namespace

std::optional<std::vector<ReportDocument::Item>> ReportDocument::brokenLines(const Item& item) {
    if (item.type != Item::Type::Text || item.text.isEmpty()) {
        return std::nullopt;
    }
    // Measured on a device of the outputs' resolution, so the lines are the ones the pages get.
    QImage device(1, 1, QImage::Format_ARGB32);
    const int perMetre = int(std::lround(kResolution / 0.0254));
    device.setDotsPerMeterX(perMetre);
    device.setDotsPerMeterY(perMetre);
    const double perMm = kResolution / 25.4;
    const QFont font = fontOf(item);
    const QFontMetricsF metrics(font, &device);
    const QRectF box(item.box.x() * perMm, item.box.y() * perMm, item.box.width() * perMm,
                     item.box.height() * perMm);
    if (drawnWhole(box, metrics, item)) {
        return std::nullopt;
    }
    QString text = item.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, &device);
    QTextOption option;
    // A word longer than the box breaks inside rather than running out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<Item> lines;
    // Placed as a wrapped box places its lines: each after the font's leading, on a whole device pixel.
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        y = std::ceil(y + metrics.leading());
        Item piece = item;
        piece.text = text.mid(line.textStart(), line.textLength());
        while (!piece.text.isEmpty() &&
               (piece.text.back().isSpace() || piece.text.back() == QChar::LineSeparator)) {
            piece.text.chop(1);
        }
        piece.box = QRectF(item.box.x(), item.box.y() + y / perMm, item.box.width(), line.height() / perMm);
        piece.alignment = (item.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        piece.brokenLine = true;
        lines.push_back(std::move(piece));
        y += line.height();
    }
    layout.endLayout();
    return lines;
}

bool ReportDocument::paint(QPagedPaintDevice& device) const {
    device.setPageLayout(layout_);
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double perMmX = device.logicalDpiX() / 25.4;
    const double perMmY = device.logicalDpiY() / 25.4;
    const auto onDevice = [&](const QRectF& mm) {
        return QRectF(mm.x() * perMmX, mm.y() * perMmY, mm.width() * perMmX, mm.height() * perMmY);
    };
    std::map<QString, std::pair<QFont, QFontMetricsF>> fonts;
    for (size_t p = 0; p < pages_.size(); ++p) {
        if (p > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        for (const Item& item : pages_[p]) {
            const QRectF box = onDevice(item.box);
            if (item.type == Item::Type::Picture) {
                painter.drawImage(fitted(box, item.picture.size()), item.picture);
                continue;
            }
            const QString key = fontKey(item);
            auto font = fonts.find(key);
            if (font == fonts.end()) {
                const QFont made = fontOf(item);
                font = fonts.emplace(key, std::pair{made, QFontMetricsF(made, &device)}).first;
            }
            painter.setFont(font->second.first);
            const QFontMetricsF& metrics = font->second.second;
            if (oneLineBox(box, metrics)) {
                drawLine(painter, metrics, box, item);
            } else {
                painter.save();
                painter.setClipRect(box);
                painter.drawText(box, int(item.alignment) | Qt::TextWordWrap, item.text);
                painter.restore();
            }
        }
    }
    return painter.end();
}
