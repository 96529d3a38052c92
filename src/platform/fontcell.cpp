#include "platform/fontcell.h"

#include <QPainter>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The metrics a cell is made of, in font units: the Windows ascent and descent of the OS/2 table
// (their sum is the cell height) and its average character width.
struct DesignMetrics {
    double unitsPerEm = 0;
    double ascent = 0;
    double descent = 0;
    double averageWidth = 0;
};

DesignMetrics designMetrics(const QRawFont& raw) {
    DesignMetrics m;
    m.unitsPerEm = raw.unitsPerEm();
    const QByteArray os2 = raw.fontTable("OS/2");
    if (os2.size() >= 78) {
        const auto* bytes = reinterpret_cast<const uchar*>(os2.constData());
        m.averageWidth = qFromBigEndian<qint16>(bytes + 2);
        m.ascent = qFromBigEndian<quint16>(bytes + 74);
        m.descent = qFromBigEndian<quint16>(bytes + 76);
    }
    if (m.ascent + m.descent <= 0) {
        QRawFont design = raw;
        design.setPixelSize(m.unitsPerEm);
        m.ascent = design.ascent();
        m.descent = design.descent();
    }
    if (m.averageWidth <= 0) {
        QRawFont design = raw;
        design.setPixelSize(m.unitsPerEm);
        m.averageWidth = design.averageCharWidth();
    }
    return m;
}

}  // namespace

FontCell::FontCell(const QString& family, int cellHeight, int cellWidth)
    : family_(family), cellWidth_(std::max(0, cellWidth)) {
    if (cellHeight == 0) {
        return;
    }
    const int pixels = std::abs(cellHeight);
    QFont font(family_);
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    raw_ = QRawFont::fromFont(font);
    if (!raw_.isValid()) {
        return;
    }
    const DesignMetrics m = designMetrics(raw_);
    if (m.unitsPerEm <= 0 || m.ascent + m.descent <= 0) {
        return;
    }
    if (cellHeight > 0) {
        pixelSize_ = pixels * m.unitsPerEm / (m.ascent + m.descent);
        cellHeight_ = pixels;
    } else {
        pixelSize_ = pixels;
        cellHeight_ = int(std::lround(pixels * (m.ascent + m.descent) / m.unitsPerEm));
    }
    face_ = raw_.familyName();
    ascent_ = m.ascent * pixelSize_ / m.unitsPerEm;
    naturalWidth_ = m.averageWidth * pixelSize_ / m.unitsPerEm;
    // Outlines and advances are taken in font units and scaled here: the raw font's own values at a
    // pixel size are rounded to 1/64 pixel.
    raw_.setPixelSize(m.unitsPerEm);
    unitScale_ = pixelSize_ / m.unitsPerEm;
}

double FontCell::averageWidth() const {
    return cellWidth_ > 0 ? double(cellWidth_) : naturalWidth_;
}

double FontCell::xScale() const {
    return cellWidth_ > 0 && naturalWidth_ > 0 ? cellWidth_ / naturalWidth_ : 1.0;
}

double FontCell::ascent() const {
    return ascent_;
}

double FontCell::descent() const {
    return isNull() ? 0.0 : cellHeight_ - ascent_;
}

double FontCell::textWidth(const QString& text) const {
    if (isNull() || text.isEmpty()) {
        return 0;
    }
    const QList<quint32> glyphs = raw_.glyphIndexesForString(text);
    const QList<QPointF> advances =
        raw_.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
    double width = 0;
    for (const QPointF& advance : advances) {
        width += advance.x();
    }
    return width * unitScale_ * xScale();
}

QPainterPath FontCell::path(const QString& text, const QPointF& topLeft) const {
    QPainterPath out;
    // TrueType outlines follow the non-zero rule: overlapping contours merge, holes stay empty.
    out.setFillRule(Qt::WindingFill);
    if (isNull() || text.isEmpty()) {
        return out;
    }
    const QList<quint32> glyphs = raw_.glyphIndexesForString(text);
    const QList<QPointF> advances =
        raw_.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
    const double sx = unitScale_ * xScale();
    const double sy = unitScale_;
    double pen = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const QTransform place(sx, 0, 0, sy, topLeft.x() + pen * sx, topLeft.y() + ascent_);
        out.addPath(place.map(raw_.pathForGlyph(glyphs[i])));
        pen += advances.value(i).x();
    }
    return out;
}

void FontCell::draw(QPainter& painter, const QPointF& topLeft, const QString& text,
                    const QColor& color) const {
    if (isNull() || text.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path(text, topLeft), color);
    painter.restore();
}

QFont FontCell::font() const {
    QFont f(family_);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (!isNull()) {
        f.setPixelSize(std::max(1, qRound(pixelSize_)));
        if (cellWidth_ > 0) {
            f.setStretch(std::clamp(qRound(xScale() * 100), 1, 4000));
        }
    }
    return f;
}
