#include "reports/reportdocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include <zlib.h>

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

bool sameFont(const ReportDocument::Item& a, const ReportDocument::Item& b) {
    return a.fontSize == b.fontSize && a.bold == b.bold && a.italic == b.italic &&
           a.fontFamily == b.fontFamily;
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
    return LineBreaker().brokenLines(item);
}

struct ReportDocument::LineBreaker::Fonts {
    struct Font {
        // The item it was made for: its family, size and style are the font's.
        Item like;
        QFont font;
        QFontMetricsF metrics;
    };
    // Measured on a device of the outputs' resolution, so the lines are the ones the pages get.
    QImage device{1, 1, QImage::Format_ARGB32};
    // A report has a handful of fonts: looked through in order, the last one found first.
    std::vector<Font> fonts;
    size_t last = 0;

    Fonts() {
        const int perMetre = int(std::lround(kResolution / 0.0254));
        device.setDotsPerMeterX(perMetre);
        device.setDotsPerMeterY(perMetre);
    }

    const Font& of(const Item& item) {
        if (last < fonts.size() && sameFont(fonts[last].like, item)) {
            return fonts[last];
        }
        for (size_t i = 0; i < fonts.size(); ++i) {
            if (sameFont(fonts[i].like, item)) {
                last = i;
                return fonts[i];
            }
        }
        Item like;
        like.fontFamily = item.fontFamily;
        like.fontSize = item.fontSize;
        like.bold = item.bold;
        like.italic = item.italic;
        const QFont font = fontOf(like);
        fonts.push_back(Font{std::move(like), font, QFontMetricsF(font, &device)});
        last = fonts.size() - 1;
        return fonts[last];
    }
};

ReportDocument::LineBreaker::LineBreaker() : fonts_(std::make_unique<Fonts>()) {}

ReportDocument::LineBreaker::~LineBreaker() = default;

std::optional<std::vector<ReportDocument::Item>> ReportDocument::LineBreaker::brokenLines(const Item& item) {
    if (item.type != Item::Type::Text || item.text.isEmpty()) {
        return std::nullopt;
    }
    const Fonts::Font& made = fonts_->of(item);
    const QFont& font = made.font;
    const QFontMetricsF& metrics = made.metrics;
    const double perMm = kResolution / 25.4;
    const QRectF box(item.box.x() * perMm, item.box.y() * perMm, item.box.width() * perMm,
                     item.box.height() * perMm);
    if (drawnWhole(box, metrics, item)) {
        return std::nullopt;
    }
    QString text = item.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, &fonts_->device);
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

struct ReportDocument::Drawer::Fonts {
    // Each font as the painter draws it, and as it is measured.
    std::map<QString, std::pair<QFont, QFontMetricsF>> byKey;
};

ReportDocument::Drawer::Drawer(QPainter& painter, const QPaintDevice& metrics, double perMmX, double perMmY)
    : painter_(painter),
      metrics_(metrics),
      perMmX_(perMmX),
      perMmY_(perMmY),
      fonts_(std::make_unique<Fonts>()) {}

ReportDocument::Drawer::~Drawer() = default;

void ReportDocument::Drawer::draw(const Page& page) {
    const auto onDevice = [&](const QRectF& mm) {
        return QRectF(mm.x() * perMmX_, mm.y() * perMmY_, mm.width() * perMmX_, mm.height() * perMmY_);
    };
    // The painter is given a font only when it changes: the items of a row share theirs, and each font set
    // costs the painter a search of its fonts.
    const Item* inFont = nullptr;
    const QFontMetricsF* fontMetrics = nullptr;
    for (const Item& item : page) {
        const QRectF box = onDevice(item.box);
        if (item.type == Item::Type::Picture) {
            painter_.drawImage(fitted(box, item.picture.size()), item.picture);
            continue;
        }
        if (!inFont || !sameFont(*inFont, item)) {
            const QString key = fontKey(item);
            auto font = fonts_->byKey.find(key);
            if (font == fonts_->byKey.end()) {
                const QFont made = fontOf(item);
                // The painter sizes a font in points for its own device: drawn on a screen in the metrics
                // device's units, the font takes the size it has there, so every glyph stands where the
                // measures put it.
                QFont drawn = made;
                const int deviceDpi = painter_.device() ? painter_.device()->logicalDpiY() : 0;
                if (deviceDpi > 0 && deviceDpi != metrics_.logicalDpiY()) {
                    drawn.setPointSizeF(made.pointSizeF() * metrics_.logicalDpiY() / deviceDpi);
                }
                // The metrics' constructor takes a non-const device but only reads its resolution.
                font = fonts_->byKey
                           .emplace(key, std::pair{drawn,
                                                   QFontMetricsF(made, const_cast<QPaintDevice*>(&metrics_))})
                           .first;
            }
            painter_.setFont(font->second.first);
            fontMetrics = &font->second.second;
            inFont = &item;
        }
        const QFontMetricsF& metrics = *fontMetrics;
        if (oneLineBox(box, metrics)) {
            drawLine(painter_, metrics, box, item);
        } else {
            painter_.save();
            painter_.setClipRect(box, Qt::IntersectClip);
            painter_.drawText(box, int(item.alignment) | Qt::TextWordWrap, item.text);
            painter_.restore();
        }
    }
}

ReportDocument::Output::Output(QPagedPaintDevice& device, const QPageLayout& layout) : device_(device) {
    device_.setPageLayout(layout);
}

ReportDocument::Output::~Output() {
    if (painter_ && painter_->isActive()) {
        painter_->end();
    }
}

bool ReportDocument::Output::add(const Page& page) {
    if (failed_) {
        return false;
    }
    if (!started_) {
        started_ = true;
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&device_)) {
            failed_ = true;
            return false;
        }
        painter_->setRenderHint(QPainter::SmoothPixmapTransform);
        drawer_ = std::make_unique<Drawer>(*painter_, device_, device_.logicalDpiX() / 25.4,
                                           device_.logicalDpiY() / 25.4);
    } else if (!device_.newPage()) {
        failed_ = true;
        return false;
    }
    drawer_->draw(page);
    return true;
}

bool ReportDocument::Output::finish() {
    if (!started_ && !add(Page())) {
        return false;
    }
    drawer_.reset();
    const bool ended = painter_ && painter_->isActive() && painter_->end();
    return !failed_ && ended;
}

bool ReportDocument::paint(QPagedPaintDevice& device) const {
    Output output(device, layout_);
    for (const Page& page : pages_) {
        if (!output.add(page)) {
            return false;
        }
    }
    return output.finish();
}

namespace {

// The packed form: numbers and texts in the machine's own order, for this process only.
class Packer {
public:
    template <typename T>
    void put(const T& value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    void put(const QString& text) {
        put(quint32(text.size()));
        bytes.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    }
    QByteArray bytes;
};

class Unpacker {
public:
    explicit Unpacker(const QByteArray& bytes) : bytes_(bytes) {}
    template <typename T>
    T get() {
        T value;
        std::memcpy(&value, bytes_.constData() + at_, sizeof(T));
        at_ += qsizetype(sizeof(T));
        return value;
    }
    QString text() {
        const auto size = qsizetype(get<quint32>());
        QString text(reinterpret_cast<const QChar*>(bytes_.constData() + at_), size);
        at_ += size * qsizetype(sizeof(QChar));
        return text;
    }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

// The form qUncompress reads, the length first: compressed through a stream each thread keeps, since
// making one for each page costs more than the compression of a page.
QByteArray compressed(const QByteArray& bytes) {
    struct Stream {
        z_stream z{};
        bool ready = false;
        Stream() { ready = deflateInit(&z, 1) == Z_OK; }
        ~Stream() {
            if (ready) {
                deflateEnd(&z);
            }
        }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
    };
    thread_local Stream stream;
    if (!stream.ready || deflateReset(&stream.z) != Z_OK) {
        return qCompress(bytes, 1);
    }
    const auto size = quint32(bytes.size());
    QByteArray out(qsizetype(4 + deflateBound(&stream.z, uLong(size))), Qt::Uninitialized);
    out[0] = char(size >> 24);
    out[1] = char(size >> 16);
    out[2] = char(size >> 8);
    out[3] = char(size);
    stream.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.z.avail_in = uInt(size);
    stream.z.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
    stream.z.avail_out = uInt(out.size() - 4);
    if (deflate(&stream.z, Z_FINISH) != Z_STREAM_END) {
        return qCompress(bytes, 1);
    }
    out.truncate(qsizetype(4 + stream.z.total_out));
    out.squeeze();
    return out;
}

}  // namespace

PackedPage::PackedPage(const ReportDocument::Page& page) {
    using Item = ReportDocument::Item;
    // The fonts of a page are few: each is written once, and the items name theirs by number.
    std::vector<const Item*> fonts;
    const auto fontOfItem = [&](const Item& item) {
        for (size_t i = 0; i < fonts.size(); ++i) {
            const Item& f = *fonts[i];
            if (f.fontFamily == item.fontFamily && f.fontSize == item.fontSize && f.bold == item.bold &&
                f.italic == item.italic) {
                return quint16(i);
            }
        }
        fonts.push_back(&item);
        return quint16(fonts.size() - 1);
    };
    std::vector<quint16> fontIndex;
    fontIndex.reserve(page.size());
    for (const Item& item : page) {
        fontIndex.push_back(fontOfItem(item));
    }
    Packer out;
    // Room for the usual item at once, rather than the array grown again and again.
    out.bytes.reserve(qsizetype(page.size()) * 96);
    out.put(quint32(fonts.size()));
    for (const Item* f : fonts) {
        out.put(f->fontFamily);
        out.put(f->fontSize);
        out.put(quint8((f->bold ? 1 : 0) | (f->italic ? 2 : 0)));
    }
    out.put(quint32(page.size()));
    for (size_t i = 0; i < page.size(); ++i) {
        const Item& item = page[i];
        quint16 picture = 0;
        if (item.type == Item::Type::Picture) {
            pictures_.push_back(item.picture);
            picture = quint16(pictures_.size());
        }
        out.put(picture);
        out.put(fontIndex[i]);
        out.put(quint32(item.alignment.toInt()));
        out.put(quint8(item.brokenLine ? 1 : 0));
        out.put(item.box.x());
        out.put(item.box.y());
        out.put(item.box.width());
        out.put(item.box.height());
        out.put(item.text);
    }
    // A page's items repeat their boxes and fonts row after row: they shrink to a fraction.
    packed_ = compressed(out.bytes);
}

ReportDocument::Page PackedPage::unpack() const {
    using Item = ReportDocument::Item;
    ReportDocument::Page page;
    if (packed_.isEmpty()) {
        return page;
    }
    const QByteArray bytes = qUncompress(packed_);
    Unpacker in(bytes);
    std::vector<Item> fonts(in.get<quint32>());
    for (Item& f : fonts) {
        f.fontFamily = in.text();
        f.fontSize = in.get<double>();
        const auto style = in.get<quint8>();
        f.bold = style & 1;
        f.italic = style & 2;
    }
    page.resize(in.get<quint32>());
    for (Item& item : page) {
        const auto picture = in.get<quint16>();
        const Item& font = fonts[in.get<quint16>()];
        item.fontFamily = font.fontFamily;
        item.fontSize = font.fontSize;
        item.bold = font.bold;
        item.italic = font.italic;
        if (picture > 0) {
            item.type = Item::Type::Picture;
            item.picture = pictures_[picture - 1];
        }
        item.alignment = Qt::Alignment::fromInt(int(in.get<quint32>()));
        item.brokenLine = in.get<quint8>() != 0;
        const double x = in.get<double>();
        const double y = in.get<double>();
        const double w = in.get<double>();
        const double h = in.get<double>();
        item.box = QRectF(x, y, w, h);
        item.text = in.text();
    }
    return page;
}

qsizetype PackedPage::bytes() const {
    return packed_.size() + qsizetype(pictures_.size() * sizeof(QImage));
}
