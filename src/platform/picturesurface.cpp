#include "platform/picturesurface.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/api.h"
#include "platform/repaintregion.h"
#include "platform/twips.h"
#include "platform/vb.h"

PictureSurface::PictureSurface(QWidget* parent)
    : QWidget(parent), font_(QStringLiteral("Liberation Sans"), 13) {
    // Every paint covers what it is asked for from the image: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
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
    const QPoint at(toPixel(currentX_), toPixel(currentY_));
    font_.drawInto(imageFor(font_.inkArea(text, at)), at, text, vb::toQColor(foreColor_));
    currentX_ += TextWidth(text);
}

void PictureSurface::Cls() {
    syncImageSize();
    owePictureClear();
    currentX_ = 0;
    currentY_ = 0;
}

void PictureSurface::Line(double x1, double y1, double x2, double y2) {
    const QPoint from(toPixel(x1), toPixel(y1));
    const QPoint to(toPixel(x2), toPixel(y2));
    PenLine(imageFor(QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                           QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())))),
            from, to, foreColor_);
}

void PictureSurface::FilledBox(double x1, double y1, double x2, double y2) {
    const int px1 = toPixel(x1);
    const int px2 = toPixel(x2);
    const int py1 = toPixel(y1);
    const int py2 = toPixel(y2);
    fillOpaque(
        QRect(QPoint(std::min(px1, px2), std::min(py1, py2)), QPoint(std::max(px1, px2), std::max(py1, py2))),
        foreColor_);
}

void PictureSurface::Circle(double x, double y, double radius, int32_t outlineColor) {
    const int left = toPixel(x - radius);
    const int right = toPixel(x + radius);
    const int top = toPixel(y - radius);
    const int bottom = toPixel(y + radius);
    QImage& dc = imageFor(QRect(QPoint(left, top), QPoint(right, bottom)));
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
    syncImageSize();
    if (image_.valid(x, y)) {
        imageFor(QRect(x, y, 1, 1)).setPixel(x, y, vb::toQColor(color).rgb());
    }
}

const QImage& PictureSurface::image() const {
    syncImageSize();
    payClear(owed_);
    return image_;
}

QImage& PictureSurface::image() {
    syncImageSize();
    return imageFor(image_.rect());
}

QImage& PictureSurface::imageFor(const QRect& area) {
    syncImageSize();
    const QRect inside = area.intersected(image_.rect());
    payClear(owed_.intersected(inside));
    markDrawn(inside);
    showPaid();
    return image_;
}

void PictureSurface::fillOpaque(const QRect& box, int32_t color) {
    syncImageSize();
    const QRect inside = box.intersected(image_.rect());
    if (inside.isEmpty()) {
        return;
    }
    // What the box hides needs no clearing first; where the same box was filled before, only what was drawn
    // on it since needs filling again.
    owed_ -= inside;
    auto same = std::find_if(solids_.begin(), solids_.end(),
                             [&](const Solid& s) { return s.box == inside && s.color == color; });
    const QRegion change = same != solids_.end() ? same->touched : QRegion(inside);
    if (same != solids_.end()) {
        same->touched = QRegion();
    } else {
        touch(inside);
        solids_.erase(std::remove_if(solids_.begin(), solids_.end(),
                                     [&](const Solid& s) { return inside.contains(s.box); }),
                      solids_.end());
        solids_.push_back({inside, color, QRegion()});
    }
    const QRgb rgb = vb::toQColor(color).rgb();
    for (const QRect& r : change) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            std::fill(line + r.left(), line + r.right() + 1, rgb);
        }
    }
    if (color == plainColor_) {
        inked_ -= inside;
    } else {
        inked_ += inside;
    }
    askRepaint(change);
    showPaid();
}

void PictureSurface::copyOpaque(const QPoint& at, const QImage& source) {
    syncImageSize();
    const QRect inside = QRect(at, source.size()).intersected(image_.rect());
    if (inside.isEmpty()) {
        return;
    }
    owed_ -= inside;
    image_.detach();
    const QImage from = source.format() == image_.format() ? source : source.convertToFormat(image_.format());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* src =
            reinterpret_cast<const QRgb*>(from.constScanLine(y - at.y())) + (inside.left() - at.x());
        std::copy(src, src + inside.width(), reinterpret_cast<QRgb*>(image_.scanLine(y)) + inside.left());
    }
    touch(inside);
    inked_ += inside;
    askRepaint(inside);
    showPaid();
}

void PictureSurface::setPicture(const QImage& picture) {
    syncImageSize();
    picture_ = picture;
    pictureInk_ = picture_.isNull() ? QRegion() : QRegion(picture_.rect());
    owePictureClear();
}

void PictureSurface::storePicture() {
    // The picture is the image as it stands, so the drawing already is what a clearing would give.
    const QImage& current = std::as_const(*this).image();
    picture_ = current;
    pictureInk_ = inked_;
    showPaid();
}

void PictureSurface::owePictureClear() {
    const QRegion whole(image_.rect());
    // Outside the ink the image is already the plain colour; the picture's own ink comes back over it.
    const QRegion due = backColor_ == plainColor_ ? (inked_ + pictureInk_) : whole;
    if (!owed_.isEmpty() && owedColor_ != backColor_) {
        owed_ = whole;
    } else {
        owed_ += due.intersected(whole);
    }
    owedColor_ = backColor_;
    plainColor_ = backColor_;
    inked_ = pictureInk_.intersected(whole);
    // Whatever is left owed once the events of this drawing are done is cleared and shown then.
    if (!settlePosted_) {
        settlePosted_ = true;
        QTimer::singleShot(0, this, [this] {
            settlePosted_ = false;
            payClear(owed_);
            showPaid();
        });
    }
}

void PictureSurface::touch(const QRegion& area) const {
    for (Solid& s : solids_) {
        s.touched += area.intersected(s.box);
    }
}

void PictureSurface::showPaid() {
    if (!unshown_.isEmpty()) {
        askRepaint(unshown_);
        unshown_ = QRegion();
    }
}

void PictureSurface::payClear(const QRegion& area) const {
    if (area.isEmpty()) {
        return;
    }
    const QRegion due = area.intersected(owed_);
    if (due.isEmpty()) {
        return;
    }
    owed_ -= due;
    // A picture that is the image itself already holds what it would give back.
    if (!picture_.isNull() && picture_.cacheKey() == image_.cacheKey()) {
        return;
    }
    touch(due);
    unshown_ += due;
    const QRgb rgb = vb::toQColor(owedColor_).rgb();
    for (const QRect& r : due) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            std::fill(line + r.left(), line + r.right() + 1, rgb);
        }
    }
    if (!picture_.isNull()) {
        QPainter painter(&image_);
        painter.setClipRegion(due);
        painter.drawImage(0, 0, picture_);
    }
}

void PictureSurface::markDrawn(const QRect& area) {
    if (area.isEmpty()) {
        return;
    }
    touch(area);
    inked_ += area;
    askRepaint(area);
}

namespace {
// The flush puts each rectangle on its own, and a put costs the X server about what this many pixels do.
constexpr int kPixelsPerPut = 16384;
}  // namespace

void PictureSurface::askRepaint(const QRegion& area) {
    update(area);
    // Hidden, nothing is painted until the show paints the whole.
    if (!isVisible()) {
        return;
    }
    asked_ += area;
    // The window's next update request paints what the drawing asked for until then; the ask is widened
    // to few rectangles once, when it is whole.
    QWidget* top = window();
    if (mergeOn_ != top) {
        if (mergeOn_) {
            mergeOn_->removeEventFilter(this);
        }
        mergeOn_ = top;
        top->installEventFilter(this);
    }
}

bool PictureSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mergeOn_ && event->type() == QEvent::UpdateRequest) {
        mergeOn_->removeEventFilter(this);
        mergeOn_ = nullptr;
        if (!asked_.isEmpty() && isVisible()) {
            // The paint clears whatever is owed anyway; shown in the same put, it needs no second one.
            payClear(owed_);
            asked_ += unshown_;
            unshown_ = QRegion();
            update(fewerRectangles(asked_, kPixelsPerPut));
        }
        asked_ = QRegion();
    }
    return QWidget::eventFilter(watched, event);
}

void PictureSurface::paintEvent(QPaintEvent* event) {
    const QImage& current = std::as_const(*this).image();
    {
        QPainter painter(this);
        for (const QRect& r : event->region()) {
            // Clipped to one rectangle the engine copies whole lines; clipped to the region it goes span
            // by span, through its thread pool for large ones.
            painter.setClipRect(r);
            painter.drawImage(r.topLeft(), current, r);
        }
    }
    asked_ -= event->region();
    // A clearing paid for this paint outside what it covers is shown by the next.
    unshown_ -= event->region();
    showPaid();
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
    payClear(owed_);
    const QImage old = image_;
    image_ = QImage(wanted, QImage::Format_RGB32);
    image_.fill(vb::toQColor(backColor_));
    plainColor_ = backColor_;
    owed_ = QRegion();
    inked_ = QRegion();
    solids_.clear();
    unshown_ = QRegion(image_.rect());
    if (!old.isNull()) {
        QPainter(&image_).drawImage(0, 0, old);
        inked_ = QRegion(old.rect()).intersected(QRegion(image_.rect()));
    } else if (!picture_.isNull()) {
        QPainter(&image_).drawImage(0, 0, picture_);
        inked_ = QRegion(picture_.rect()).intersected(QRegion(image_.rect()));
    }
}
