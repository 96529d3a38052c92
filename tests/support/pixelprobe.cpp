#include "support/pixelprobe.h"

#include <QPainter>
#include <cmath>

#include "platform/fontcell.h"
#include "platform/optotypefonts.h"

namespace PixelProbe {

QImage blank(int width, int height, QRgb background) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

bool isInk(const QImage& image, int x, int y, QRgb background) {
    return image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
}

QRect inkBounds(const QImage& image, QRgb background, QRect area) {
    area = area.isNull() ? image.rect() : area.intersected(image.rect());
    int left = area.right() + 1;
    int right = area.left() - 1;
    int top = area.bottom() + 1;
    int bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isInk(image, x, y, background)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

int inkCount(const QImage& image, QRgb background, QRect area) {
    area = area.isNull() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += isInk(image, x, y, background) ? 1 : 0;
        }
    }
    return count;
}

QImage render(const FontCell& font, const QString& text, int margin) {
    const int width = int(std::ceil(font.textWidth(text))) + 2 * margin;
    QImage image = blank(std::max(width, 1), font.cellHeight() + 2 * margin);
    QPainter painter(&image);
    font.draw(painter, QPointF(margin, margin), text, Qt::black);
    return image;
}

bool loadBuiltFonts() {
    return loadOptotypeFonts(QStringLiteral(VELTRIX_PROGRAM_DIR));
}

}  // namespace PixelProbe
