#include "platform/picturesurface.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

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

double PictureSurface::toPixels(double units) const {
    // Text starts on whole pixels, as device coordinates do.
    return std::nearbyint(units / unitsPerPixel());
}

void PictureSurface::Print(const QString& text) {
    syncImageSize();
    {
        QPainter painter(&image_);
        font_.draw(painter, QPointF(toPixels(currentX_), toPixels(currentY_)), text,
                   vb::toQColor(foreColor_));
    }
    currentX_ += TextWidth(text);
    update();
}

void PictureSurface::Cls() {
    syncImageSize();
    clearImage();
    currentX_ = 0;
    currentY_ = 0;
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
    return image_;
}

void PictureSurface::setPicture(const QImage& picture) {
    picture_ = picture;
    syncImageSize();
    clearImage();
    update();
}

void PictureSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image());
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
    image_.fill(vb::toQColor(backColor_));
    if (old.isNull()) {
        if (!picture_.isNull()) {
            QPainter(&image_).drawImage(0, 0, picture_);
        }
        return;
    }
    QPainter(&image_).drawImage(0, 0, old);
}

void PictureSurface::clearImage() const {
    image_.fill(vb::toQColor(backColor_));
    if (!picture_.isNull()) {
        QPainter(&image_).drawImage(0, 0, picture_);
    }
}
