/*
 * Carries out the poster drawing's requests on real widgets: a picture, two scale-name labels and
 * a frame used as the cursor shape. Positions and widths arrive in the picture's current scale
 * mode and are converted to whole pixels for Qt, while label sizes go back the other way.
 * bindSurface must run before any other call, since the stored pointers are used unchecked.
 */
#include "screens/chartpostersurface.h"

#include <QFrame>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "platform/picturesurface.h"
#include "platform/twips.h"

// Only the pointers are kept and nothing here deletes them, so the widgets must live as long as
// the surface is used.
void ChartPosterSurface::bindSurface(const QWidget* window, PictureSurface* picture, QLabel* left,
                                     QLabel* right, QFrame* cursor) {
    window_ = window;
    picture_ = picture;
    left_ = left;
    right_ = right;
    cursor_ = cursor;
}

QLabel* ChartPosterSurface::scaleNameLabel(ScaleName label) const {
    return label == ScaleName::Left ? left_ : right_;
}

// At 15 twips per pixel, 300 units become 20 pixels in twips mode and stay 300 in pixel mode. The
// mode is read on each call.
double ChartPosterSurface::unitsToPixels(double units) const {
    return picture_->scaleMode() == PictureSurface::ScaleMode::Twips ? units / twipsPerPixel() : units;
}

double ChartPosterSurface::pixelsToUnits(double pixels) const {
    return picture_->scaleMode() == PictureSurface::ScaleMode::Twips ? pixels * twipsPerPixel() : pixels;
}

// In twips whatever the scale mode, unlike the positions and label sizes, which follow it.
double ChartPosterSurface::pictureWidth() const {
    return picture_->width() * twipsPerPixel();
}

double ChartPosterSurface::pictureHeight() const {
    return picture_->height() * twipsPerPixel();
}

double ChartPosterSurface::pictureScaleWidth() const {
    return picture_->ScaleWidth();
}

double ChartPosterSurface::pictureScaleHeight() const {
    return picture_->ScaleHeight();
}

PosterSurface::ScaleMode ChartPosterSurface::pictureScaleMode() const {
    return picture_->scaleMode() == PictureSurface::ScaleMode::Twips ? ScaleMode::Twips : ScaleMode::Pixels;
}

// Affects how later coordinates are read; labels and cursor already placed keep their pixel
// positions.
void ChartPosterSurface::setPictureScaleMode(ScaleMode mode) {
    picture_->setScaleMode(mode == ScaleMode::Twips ? PictureSurface::ScaleMode::Twips
                                                    : PictureSurface::ScaleMode::Pixels);
}

double ChartPosterSurface::twipsPerPixel() const {
    return Twips::perPixel(window_);
}

PictureSurface& ChartPosterSurface::picture() {
    return *picture_;
}

void ChartPosterSurface::setPictureVisible(bool visible) {
    // A page is drawn in one go on the user-interface thread, so no repaint can show half of it: hiding
    // the picture meanwhile would only repaint the window behind it and then all of the picture.
    if (visible) {
        picture_->show();
    }
}

// Every page sets the labels again; only a change repaints them, and the picture under them.
void ChartPosterSurface::setScaleNameCaption(ScaleName label, const QString& caption) {
    QLabel* l = scaleNameLabel(label);
    if (l->text() != caption) {
        l->setText(caption);
    }
}

void ChartPosterSurface::setScaleNameForeColor(ScaleName label, int32_t colour) {
    QLabel* l = scaleNameLabel(label);
    // Red sits in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue. Bits above the
    // third byte are dropped.
    const QColor wanted(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    if (l->palette().color(QPalette::WindowText) == wanted) {
        return;
    }
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, wanted);
    l->setPalette(p);
}

void ChartPosterSurface::moveScaleName(ScaleName label, double left, double top) {
    // Rounded to the nearest pixel rather than cut off: at 15 twips per pixel, 310 twips is 20.67
    // and lands on 21.
    scaleNameLabel(label)->move(int(std::lround(unitsToPixels(left))), int(std::lround(unitsToPixels(top))));
}

// Converted back to the current units, so that a caller can combine it with the coordinates it
// passes to moveScaleName.
double ChartPosterSurface::scaleNameWidth(ScaleName label) const {
    return pixelsToUnits(scaleNameLabel(label)->width());
}

double ChartPosterSurface::scaleNameHeight(ScaleName label) const {
    return pixelsToUnits(scaleNameLabel(label)->height());
}

void ChartPosterSurface::setScaleNameVisible(ScaleName label, bool visible) {
    scaleNameLabel(label)->setVisible(visible);
}

// The width never falls below one pixel, or a narrow cursor would vanish: 5 twips at 15 per pixel
// round to 0 and become 1. The height stays as the frame has it.
void ChartPosterSurface::moveCursorShape(double left, double top, double width) {
    cursor_->setGeometry(int(std::lround(unitsToPixels(left))), int(std::lround(unitsToPixels(top))),
                         std::max(1, int(std::lround(unitsToPixels(width)))), cursor_->height());
}

void ChartPosterSurface::setCursorShapeVisible(bool visible) {
    cursor_->setVisible(visible);
}
