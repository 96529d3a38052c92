#include "reports/reportdocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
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

// A one-line box: a text too long ends in an ellipsis instead of running into the next box. Drawn at its
// baseline, which spares the line breaking of a text laid out in a rectangle: a long list has many.
void drawLine(QPainter& painter, const QFontMetricsF& metrics, const QRectF& box,
              const ReportDocument::Item& item) {
    QString text = item.text;
    // Measured only when it might not fit or must be aligned: shaping a text costs as much as drawing it.
    const bool left = !(item.alignment & (Qt::AlignHCenter | Qt::AlignRight));
    if (!left || double(text.size()) * metrics.maxWidth() > box.width()) {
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
            if (box.height() < 2 * metrics.lineSpacing()) {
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
