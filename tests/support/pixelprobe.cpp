/*
 * Measures drawn images by the colour or the darkness of their pixels, draws text to be measured,
 * and loads the fonts for it. The measures by colour share one scan, tally, which ignores the
 * alpha byte; halfInkBounds and inkWeight go by grey level instead and take no background. The
 * font functions change the application's font database, so their effect outlasts the call.
 */
#include "support/pixelprobe.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/fontcell.h"
#include "platform/optotypefonts.h"

namespace PixelProbe {

QImage blank(int width, int height, QRgb background) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

// A point outside the image is no ink; it has to be ruled out before its pixel is read.
bool isInk(const QImage& image, int x, int y, QRgb background) {
    return image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
}

namespace {

// The bounds and the number of the pixels of the area whose colour (0xRRGGBB) equals the colour given, or
// differs from it when "equal" is false; whole lines are read at a time, the test builds run unoptimised.
struct Tally {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    int count = 0;
    // With nothing counted the edges still hold their starting values, so the count decides. Both
    // corners are inside the rectangle: left 3 and right 5 make a width of 3.
    QRect bounds() const { return count == 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)); }
};

Tally tally(const QImage& image, QRgb colour, bool equal, QRect area) {
    // The scan below reads each line as 32-bit pixels, so other formats are converted first.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    // Null is tested before the intersection: an area wholly outside the image then counts nothing
    // instead of meaning the whole image.
    area = area.isNull() ? rgb.rect() : area.intersected(rgb.rect());
    const QRgb wanted = colour & 0xFFFFFF;
    const int x0 = area.left();
    const int x1 = area.right();
    const int y0 = area.top();
    const int y1 = area.bottom();
    Tally t;
    // Each edge starts one past the opposite side, so the first hit replaces it: for columns 10 to
    // 19, left starts at 20 and right at 9.
    t.left = x1 + 1;
    t.top = y1 + 1;
    t.right = x0 - 1;
    t.bottom = y0 - 1;
    for (int y = y0; y <= y1; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int first = -1;
        int last = -1;
        int n = 0;
        for (int x = x0; x <= x1; ++x) {
            // With "equal" false the test turns round and the pixels of any other colour are
            // counted.
            if (((line[x] & 0xFFFFFF) == wanted) == equal) {
                if (first < 0) {
                    first = x;
                }
                last = x;
                ++n;
            }
        }
        if (n > 0) {
            t.count += n;
            t.left = std::min(t.left, first);
            t.right = std::max(t.right, last);
            t.top = std::min(t.top, y);
            // Lines are read downwards, so the latest hit is the lowest.
            t.bottom = y;
        }
    }
    return t;
}

}  // namespace

QRect inkBounds(const QImage& image, QRgb background, QRect area) {
    return tally(image, background, false, area).bounds();
}

int inkCount(const QImage& image, QRgb background, QRect area) {
    return tally(image, background, false, area).count;
}

QRect colourBounds(const QImage& image, QRgb colour, QRect area) {
    return tally(image, colour, true, area).bounds();
}

int colourCount(const QImage& image, QRgb colour, QRect area) {
    return tally(image, colour, true, area).count;
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    // Brought to one format, so images stored differently are compared by colour alone.
    const QImage ra = a.convertToFormat(QImage::Format_RGB32);
    const QImage rb = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < ra.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(ra.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(rb.constScanLine(y));
        for (int x = 0; x < ra.width(); ++x) {
            n += (la[x] & 0xFFFFFF) != (lb[x] & 0xFFFFFF) ? 1 : 0;
        }
    }
    return n;
}

QRect halfInkBounds(const QImage& image, QRect area) {
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    QRect out;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // A grey of 127 counts, 128 does not.
            if (qGray(image.pixel(x, y)) < 128) {
                // Uniting with the null rectangle gives the pixel's own, so the first hit needs no
                // special case.
                out |= QRect(x, y, 1, 1);
            }
        }
    }
    return out;
}

double inkWeight(const QImage& image, QRect area) {
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // Black adds 1, white 0, a grey of 51 adds 0.8. A background that is not white would
            // add its own share at each pixel.
            sum += (255 - qGray(image.pixel(x, y))) / 255.0;
        }
    }
    return sum;
}

QImage render(const FontCell& font, const QString& text, int margin) {
    // Rounded up so that a fraction of a pixel is not cut off: a text 30.2 wide with a margin of 5
    // gets 41 pixels.
    const int width = int(std::ceil(font.textWidth(text))) + 2 * margin;
    // An image of no width is null and cannot be painted on, which an empty text without a margin
    // would ask for.
    QImage image = blank(std::max(width, 1), font.cellHeight() + 2 * margin);
    QPainter painter(&image);
    font.draw(painter, QPointF(margin, margin), text, Qt::black);
    return image;
}

bool loadBuiltFonts() {
    // The macro has to be a string literal, as QStringLiteral takes nothing else.
    return loadOptotypeFonts(QStringLiteral(VELTRIX_PROGRAM_DIR));
}

// The withheld face stays away for whatever draws later, until the fonts are loaded again.
bool reloadBuiltFonts(const QString& withheldFamily) {
    QFontDatabase::removeAllApplicationFonts();
    const QDir fonts(QDir(QStringLiteral(VELTRIX_PROGRAM_DIR)).filePath(QStringLiteral("fonts")));
    bool ok = true;
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(fonts.absoluteFilePath(name));
        if (id < 0) {
            // One file that fails makes the result false, but the others are still added.
            ok = false;
        } else if (!withheldFamily.isEmpty() &&
                   QFontDatabase::applicationFontFamilies(id).contains(withheldFamily)) {
            // The families of a file are known only once it is added, so the withheld one is taken
            // out again; that does not count as a failure.
            QFontDatabase::removeApplicationFont(id);
        }
    }
    return ok;
}

}  // namespace PixelProbe
