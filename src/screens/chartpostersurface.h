#pragma once

#include "chart/postersurface.h"

class QFrame;
class QLabel;
class QWidget;

// The chart surface of a chart window over its controls picPoster, lblLeftScaleName,
// lblRightScaleName and shapeCursor; the window binds them once they exist.
class ChartPosterSurface : public PosterSurface {
public:
    double pictureWidth() const override;
    double pictureHeight() const override;
    double pictureScaleWidth() const override;
    double pictureScaleHeight() const override;
    ScaleMode pictureScaleMode() const override;
    void setPictureScaleMode(ScaleMode mode) override;
    double twipsPerPixel() const override;
    PictureSurface& picture() override;
    void setPictureVisible(bool visible) override;
    void setScaleNameCaption(ScaleName label, const QString& caption) override;
    void setScaleNameForeColor(ScaleName label, int32_t colour) override;
    void moveScaleName(ScaleName label, double left, double top) override;
    double scaleNameWidth(ScaleName label) const override;
    double scaleNameHeight(ScaleName label) const override;
    void setScaleNameVisible(ScaleName label, bool visible) override;
    void moveCursorShape(double left, double top, double width) override;
    void setCursorShapeVisible(bool visible) override;

protected:
    void bindSurface(const QWidget* window, PictureSurface* picture, QLabel* left, QLabel* right,
                     QFrame* cursor);

private:
    QLabel* scaleNameLabel(ScaleName label) const;
    // Picture units (twips or pixels, by the scale mode) to pixels and back.
    double unitsToPixels(double units) const;
    double pixelsToUnits(double pixels) const;

    const QWidget* window_ = nullptr;
    PictureSurface* picture_ = nullptr;
    QLabel* left_ = nullptr;
    QLabel* right_ = nullptr;
    QFrame* cursor_ = nullptr;
};
