#pragma once

#include <QString>
#include <cstdint>

class PictureSurface;

// The controls of a chart window that its chart object reads and writes: the picture picPoster, the
// scale-name labels lblLeftScaleName and lblRightScaleName, and the cursor shape shapeCursor. Positions
// and sizes are twips of the picture unless its scale mode says pixels.
class PosterSurface {
public:
    enum class ScaleMode { Twips, Pixels };
    enum class ScaleName { Left, Right };

    virtual ~PosterSurface() = default;

    // picPoster: outer size in twips, whatever the scale mode.
    virtual double pictureWidth() const = 0;
    virtual double pictureHeight() const = 0;
    // Size of the drawing area in the unit of the scale mode.
    virtual double pictureScaleWidth() const = 0;
    virtual double pictureScaleHeight() const = 0;
    virtual ScaleMode pictureScaleMode() const = 0;
    // The scale mode of picture() too: the chart changes it only here.
    virtual void setPictureScaleMode(ScaleMode mode) = 0;
    // Twips per pixel of the monitor the picture is on.
    virtual double twipsPerPixel() const = 0;

    // picPoster to draw into: its kept image holds the page, its background picture what survives a
    // clearing of the drawing.
    virtual PictureSurface& picture() = 0;
    // Hidden while a page is composed, shown when it is whole; a surface whose repaints cannot come between
    // may keep the picture shown.
    virtual void setPictureVisible(bool visible) = 0;

    // lblLeftScaleName and lblRightScaleName.
    virtual void setScaleNameCaption(ScaleName label, const QString& caption) = 0;
    virtual void setScaleNameForeColor(ScaleName label, int32_t colour) = 0;
    virtual void moveScaleName(ScaleName label, double left, double top) = 0;
    virtual double scaleNameWidth(ScaleName label) const = 0;
    virtual double scaleNameHeight(ScaleName label) const = 0;
    virtual void setScaleNameVisible(ScaleName label, bool visible) = 0;

    // shapeCursor: its height, colour and style belong to the window.
    virtual void moveCursorShape(double left, double top, double width) = 0;
    virtual void setCursorShapeVisible(bool visible) = 0;
};
