#include "platform/picturesurface.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/api.h"
#include "platform/twips.h"
#include "platform/vb.h"

PictureSurface::PictureSurface(QWidget* parent)
    : QWidget(parent), font_(QStringLiteral("Liberation Sans"), 13) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double PictureSurface::unitsPerPixel() const {
    return scaleMode_ == ScaleMode::Twips ? Twips::perPixel(this) : 1.0;
}

double PictureSurface::ScaleWidth() const {
    return width() * unitsPerPixel();
}

double PictureSurface::ScaleHeight() const {
    return height() * unitsPerPixel();
}

void PictureSurface::setFont(const FontCell& font) {
    if (!font.isNull()) {
        font_ = font;
    }
}

double PictureSurface::TextWidth(const QString& text) const {
    return font_.textWidth(text) * unitsPerPixel();
}

int PictureSurface::toPixel(double units) const {
    // Device coordinates are whole pixels; ties go to the even one, as every conversion here does.
    return vb::CLng(units / unitsPerPixel());
}

void PictureSurface::Print(const QString& text) {
    syncImageSize();
    clean_ = false;
    {
        QPainter painter(&image_);
        font_.draw(painter, QPointF(toPixel(currentX_), toPixel(currentY_)), text, vb::toQColor(foreColor_));
    }
    currentX_ += TextWidth(text);
    update();
}

void PictureSurface::Cls() {
    syncImageSize();
    // Clearing a clear image again would only cost a pass over every pixel.
    if (!clean_ || cleanColor_ != backColor_) {
        clearImage();
    }
    currentX_ = 0;
    currentY_ = 0;
    update();
}

void PictureSurface::Line(double x1, double y1, double x2, double y2) {
    PenLine(image(), QPoint(toPixel(x1), toPixel(y1)), QPoint(toPixel(x2), toPixel(y2)), foreColor_);
    update();
}

void PictureSurface::FilledBox(double x1, double y1, double x2, double y2) {
    const int px1 = toPixel(x1);
    const int px2 = toPixel(x2);
    const int py1 = toPixel(y1);
    const int py2 = toPixel(y2);
    const QRect box(QPoint(std::min(px1, px2), std::min(py1, py2)),
                    QPoint(std::max(px1, px2), std::max(py1, py2)));
    QPainter(&image()).fillRect(box, vb::toQColor(foreColor_));
    update();
}

void PictureSurface::Circle(double x, double y, double radius, int32_t outlineColor) {
    const int left = toPixel(x - radius);
    const int right = toPixel(x + radius);
    const int top = toPixel(y - radius);
    const int bottom = toPixel(y + radius);
    QImage& dc = image();
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double a = (right - left) / 2.0;
    const double b = (bottom - top) / 2.0;
    if (a <= 0 || b <= 0) {
        return;
    }
    // A pixel belongs to an ellipse when its centre lies inside; the outline is the pixels inside the
    // ellipse and outside the one a pixel smaller all round. Each line is filled as spans: the pixels
    // whose centres lie within the half-width of the ellipse at that line.
    const QRgb outline = vb::toQColor(outlineColor).rgb();
    const QRgb fill = vb::toQColor(fillColor_).rgb();
    const auto span = [&](double dy, double ra, double rb, int& from, int& to) {
        from = 0;
        to = -1;
        if (ra <= 0 || rb <= 0 || dy * dy > rb * rb) {
            return;
        }
        const double half = ra * std::sqrt(1.0 - (dy * dy) / (rb * rb));
        from = int(std::ceil(cx - half - 0.5));
        to = int(std::floor(cx + half - 0.5));
    };
    const int fromY = std::max(top, 0);
    const int toY = std::min(bottom, dc.height());
    for (int py = fromY; py < toY; ++py) {
        const double dy = py + 0.5 - cy;
        int outerFrom = 0;
        int outerTo = -1;
        int innerFrom = 0;
        int innerTo = -1;
        span(dy, a, b, outerFrom, outerTo);
        span(dy, a - 1, b - 1, innerFrom, innerTo);
        if (outerFrom > outerTo) {
            continue;
        }
        auto* line = reinterpret_cast<QRgb*>(dc.scanLine(py));
        const auto paint = [&](int from, int to, QRgb colour) {
            from = std::max(from, 0);
            to = std::min(to, dc.width() - 1);
            if (from <= to) {
                std::fill(line + from, line + to + 1, colour);
            }
        };
        if (innerFrom > innerTo) {
            paint(outerFrom, outerTo, outline);
            continue;
        }
        paint(outerFrom, innerFrom - 1, outline);
        paint(innerTo + 1, outerTo, outline);
        if (fillStyle_ == FillStyle::Solid) {
            paint(innerFrom, innerTo, fill);
        }
    }
    update();
}

int32_t PictureSurface::Point(int x, int y) const {
    const QImage& img = image();
    if (!img.valid(x, y)) {
        return -1;
    }
    const QRgb rgb = img.pixel(x, y);
    return vb::RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

void PictureSurface::PSet(int x, int y, int32_t color) {
    QImage& img = image();
    if (img.valid(x, y)) {
        img.setPixel(x, y, vb::toQColor(color).rgb());
        update();
    }
}

const QImage& PictureSurface::image() const {
    syncImageSize();
    return image_;
}

QImage& PictureSurface::image() {
    syncImageSize();
    clean_ = false;
    return image_;
}

void PictureSurface::setPicture(const QImage& picture) {
    // Storing the current image: drawing it over itself would change nothing, and sharing it costs no copy.
    const bool storingImage = !picture.isNull() && picture.cacheKey() == image_.cacheKey();
    picture_ = picture;
    if (storingImage) {
        // Clearing now would give this very image back.
        clean_ = true;
        cleanColor_ = backColor_;
        return;
    }
    syncImageSize();
    clearImage();
    update();
}

void PictureSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, std::as_const(*this).image());
}

void PictureSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncImageSize();
}

void PictureSurface::syncImageSize() const {
    const QSize wanted = size().expandedTo(QSize(1, 1));
    if (image_.size() == wanted) {
        return;
    }
    const QImage old = image_;
    image_ = QImage(wanted, QImage::Format_RGB32);
    if (old.isNull()) {
        clearImage();
        return;
    }
    image_.fill(vb::toQColor(backColor_));
    QPainter(&image_).drawImage(0, 0, old);
    clean_ = false;
}

void PictureSurface::clearImage() const {
    image_.fill(vb::toQColor(backColor_));
    if (!picture_.isNull()) {
        QPainter(&image_).drawImage(0, 0, picture_);
    }
    clean_ = true;
    cleanColor_ = backColor_;
}
