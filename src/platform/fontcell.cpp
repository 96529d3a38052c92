#include "platform/fontcell.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/optotypefonts.h"

namespace {

quint64 madeMasks = 0;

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

// A face as the cells use it: the outlines at one pixel per font unit and its design metrics. Making a
// face, and reading a glyph from it, runs the font's own programs, which costs more than drawing a row of
// letters; so each family is looked up once, each glyph read once, and kept until the application's fonts
// change.
struct FontCell::Mask {
    // The box of the covered pixels, from the top-left corner of the cell.
    QPoint offset;
    QSize size;
    // The covered pixels of each line as runs [from, to) of the box's columns; line y's runs are
    // runs[lineStart[y]] up to runs[lineStart[y + 1]].
    std::vector<std::pair<int, int>> runs;
    std::vector<size_t> lineStart;
};

struct FontCell::Face {
    struct Glyph {
        QPainterPath outline;
        double advance = 0;
    };

    QRawFont design;
    DesignMetrics metrics;
    QString family;
    mutable QHash<quint32, Glyph> glyphs;
    // Which pixels texts filled hard at a cell size cover, keyed by both.
    mutable QHash<QString, Mask> masks;

    const Glyph& glyph(quint32 index) const {
        auto found = glyphs.constFind(index);
        if (found == glyphs.constEnd()) {
            Glyph g;
            g.outline = design.pathForGlyph(index);
            const QList<QPointF> advance = design.advancesForGlyphIndexes(
                QList<quint32>{index}, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
            g.advance = advance.isEmpty() ? 0 : advance.front().x();
            found = glyphs.insert(index, g);
        }
        return *found;
    }

    static std::shared_ptr<const Face> of(const QString& family) {
        static QHash<QString, std::shared_ptr<const Face>> faces;
        static const bool watching =
            qGuiApp != nullptr &&
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] { faces.clear(); });
        Q_UNUSED(watching);
        const auto found = faces.constFind(family);
        if (found != faces.constEnd()) {
            return *found;
        }
        QFont font(family);
        font.setPixelSize(100);
        font.setHintingPreference(QFont::PreferNoHinting);
        auto face = std::make_shared<Face>();
        face->design = QRawFont::fromFont(font);
        if (face->design.isValid()) {
            face->metrics = designMetrics(face->design);
            face->design.setPixelSize(face->metrics.unitsPerEm);
            face->family = face->design.familyName();
        }
        return *faces.insert(family, face);
    }
};

FontCell::FontCell(const QString& family, int cellHeight, int cellWidth)
    : family_(family),
      cellWidth_(std::max(0, cellWidth)),
      optotype_(optotypeFamilies().contains(family, Qt::CaseInsensitive)) {
    if (cellHeight == 0) {
        return;
    }
    const int pixels = std::abs(cellHeight);
    std::shared_ptr<const Face> face = Face::of(family_);
    if (!face->design.isValid()) {
        return;
    }
    const DesignMetrics& m = face->metrics;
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
    face_ = face->family;
    ascent_ = m.ascent * pixelSize_ / m.unitsPerEm;
    naturalWidth_ = m.averageWidth * pixelSize_ / m.unitsPerEm;
    // Outlines and advances are taken in font units and scaled here: the raw font's own values at a
    // pixel size are rounded to 1/64 pixel.
    unitScale_ = pixelSize_ / m.unitsPerEm;
    design_ = std::move(face);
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
    double width = 0;
    for (quint32 index : design_->design.glyphIndexesForString(text)) {
        width += design_->glyph(index).advance;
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
    const double sx = unitScale_ * xScale();
    const double sy = unitScale_;
    double pen = 0;
    for (quint32 index : design_->design.glyphIndexesForString(text)) {
        const Face::Glyph& glyph = design_->glyph(index);
        const QTransform place(sx, 0, 0, sy, topLeft.x() + pen * sx, topLeft.y() + ascent_);
        out.addPath(place.map(glyph.outline));
        pen += glyph.advance;
    }
    return out;
}

void FontCell::draw(QPainter& painter, const QPointF& topLeft, const QString& text,
                    const QColor& color) const {
    if (isNull() || text.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, !optotype_);
    painter.fillPath(path(text, topLeft), color);
    painter.restore();
}

quint64 FontCell::masksMade() {
    return madeMasks;
}

const FontCell::Mask& FontCell::mask(const QString& text) const {
    const QString key = QStringLiteral("%1 %2 ").arg(cellHeight_).arg(cellWidth_) + text;
    auto found = design_->masks.constFind(key);
    if (found != design_->masks.constEnd()) {
        return *found;
    }
    // A chart uses a few dozen; a bound keeps a long session from gathering every size ever shown.
    if (design_->masks.size() >= 2048) {
        design_->masks.clear();
    }
    ++madeMasks;
    Mask m;
    const QPainterPath outline = path(text, QPointF(0, 0));
    const QRect bounds = outline.boundingRect().toAlignedRect();
    if (!bounds.isEmpty()) {
        m.offset = bounds.topLeft();
        m.size = bounds.size();
        // Only the runs are kept: a large letter's pixels would weigh far more.
        QImage cover(bounds.size(), QImage::Format_Alpha8);
        cover.fill(0);
        QPainter painter(&cover);
        painter.translate(-bounds.topLeft());
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(outline, Qt::black);
        painter.end();
        for (int y = 0; y < cover.height(); ++y) {
            m.lineStart.push_back(m.runs.size());
            const uchar* line = cover.constScanLine(y);
            for (int x = 0; x < cover.width();) {
                while (x < cover.width() && line[x] == 0) {
                    ++x;
                }
                const int from = x;
                while (x < cover.width() && line[x] != 0) {
                    ++x;
                }
                if (x > from) {
                    m.runs.emplace_back(from, x);
                }
            }
        }
        m.lineStart.push_back(m.runs.size());
    }
    return *design_->masks.insert(key, m);
}

QRect FontCell::inkArea(const QString& text, const QPoint& topLeft) const {
    if (isNull() || text.isEmpty()) {
        return {};
    }
    if (optotype_) {
        const Mask& m = mask(text);
        return QRect(topLeft + m.offset, m.size);
    }
    // Smoothing reaches into the pixels the outline touches.
    return path(text, topLeft).boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
}

void FontCell::prepare(const QString& text) const {
    if (!isNull() && optotype_ && !text.isEmpty()) {
        mask(text);
    }
}

void FontCell::drawInto(QImage& image, const QPoint& topLeft, const QString& text,
                        const QColor& color) const {
    if (isNull() || text.isEmpty()) {
        return;
    }
    if (!optotype_ || image.depth() != 32 || color.alpha() != 255) {
        QPainter painter(&image);
        draw(painter, topLeft, text, color);
        return;
    }
    // Filled hard, the outline covers a pixel wholly or not at all: the mask says which, in any colour.
    const Mask& m = mask(text);
    const QRect area = QRect(topLeft + m.offset, m.size).intersected(image.rect());
    const QRgb rgb = color.rgba();
    const QPoint origin = topLeft + m.offset;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int line = y - origin.y();
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (size_t r = m.lineStart[size_t(line)]; r < m.lineStart[size_t(line) + 1]; ++r) {
            const int from = std::max(m.runs[r].first + origin.x(), area.left());
            const int to = std::min(m.runs[r].second + origin.x(), area.right() + 1);
            if (from < to) {
                std::fill(pixels + from, pixels + to, rgb);
            }
        }
    }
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
