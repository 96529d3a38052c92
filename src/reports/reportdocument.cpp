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
                // A one-line box: a text too long ends in an ellipsis instead of running into the next.
                painter.drawText(box, int(item.alignment) | Qt::TextSingleLine,
                                 metrics.elidedText(item.text, Qt::ElideRight, box.width()));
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
