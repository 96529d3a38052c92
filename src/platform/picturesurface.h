#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/fontcell.h"

// The picture box: a widget over a kept image that holds everything drawn on it ("current image"), plus a
// background picture. Positions and sizes are in its scale units, twips by default or pixels; pixel
// access (Point, PSet) and the image itself are always in pixels. It draws without being shown, so
// callers and tests can read image() offscreen.
class PictureSurface : public QWidget {
    Q_OBJECT

public:
    enum class ScaleMode { Twips, Pixels };
    enum class FillStyle { Solid, Transparent };

    explicit PictureSurface(QWidget* parent = nullptr);

    ScaleMode scaleMode() const { return scaleMode_; }
    void setScaleMode(ScaleMode mode) { scaleMode_ = mode; }
    // Scale units per pixel: twips per pixel of the widget's screen, or 1.
    double unitsPerPixel() const;

    // The inner size in scale units.
    double ScaleWidth() const;
    double ScaleHeight() const;

    // Where the next Print starts (the top-left corner of its cell), in scale units.
    double CurrentX() const { return currentX_; }
    double CurrentY() const { return currentY_; }
    void setCurrentX(double x) { currentX_ = x; }
    void setCurrentY(double y) { currentY_ = y; }

    // Colours as 0x00BBGGRR. The back colour is what Cls and a larger size fill with.
    int32_t ForeColor() const { return foreColor_; }
    void setForeColor(int32_t color) { foreColor_ = color; }
    int32_t BackColor() const { return backColor_; }
    void setBackColor(int32_t color) { backColor_ = color; }

    // The inside of circles: filled in the fill colour, or left as it is.
    int32_t FillColor() const { return fillColor_; }
    void setFillColor(int32_t color) { fillColor_ = color; }
    FillStyle fillStyle() const { return fillStyle_; }
    void setFillStyle(FillStyle style) { fillStyle_ = style; }

    // The font selected for Print and TextWidth; a null cell leaves the selection as it is.
    using QWidget::setFont;
    void setFont(const FontCell& font);
    const FontCell& currentFont() const { return font_; }

    // The advance width of the text in the current font, in scale units.
    double TextWidth(const QString& text) const;
    // Draws the text at the current position in the current font and fore colour; CurrentX moves to the
    // end of the text, CurrentY stays.
    void Print(const QString& text);
    // Clears the drawing to the back colour and the background picture; the position returns to 0, 0.
    void Cls();

    // Figures in scale units, each point taken to the nearest pixel (toPixel), so one position always
    // lands on the same pixel. A line is one pixel wide in the fore colour and leaves out its end point.
    void Line(double x1, double y1, double x2, double y2);
    // A box filled in the fore colour that covers both corner pixels.
    void FilledBox(double x1, double y1, double x2, double y2);
    // The circle of that radius about (x, y): the ellipse inside the pixel box from the nearest pixel
    // edges of x - radius, x + radius, y - radius and y + radius, its outline one pixel wide in the colour
    // given and its inside in the fill colour when the fill style is solid.
    void Circle(double x, double y, double radius, int32_t outlineColor);
    // The pixel edge or pixel nearest to a position in scale units.
    int toPixel(double units) const;

    // The pixel as 0x00BBGGRR, -1 outside the image.
    int32_t Point(int x, int y) const;
    // Sets one pixel; outside the image nothing happens.
    void PSet(int x, int y, int32_t color);

    // The current image, as large as the widget, for reading.
    const QImage& image() const;
    // The current image for drawing anywhere on it: the whole of it counts as drawn on and is repainted.
    // Take it anew for each drawing.
    QImage& image();
    // The same for a drawing that stays inside the area (pixels): only that area counts as drawn on and is
    // repainted.
    QImage& imageFor(const QRect& area);
    // Where the drawing may differ from the back colour it was last cleared to (pixels).
    QRect drawnArea() const { return inked_.boundingRect(); }
    // Fills the box (pixels) with the colour, hiding whatever was under it.
    void fillOpaque(const QRect& box, int32_t color);
    // Puts the picture's pixels at the point (pixels), hiding whatever was under them.
    void copyOpaque(const QPoint& at, const QImage& source);

    // The background picture; a null image is "none". Setting it restarts the drawing from the back colour
    // and the picture, so setting none also clears what was drawn.
    void setPicture(const QImage& picture);
    // Keeps what is drawn as the background picture, at no cost of copying.
    void storePicture();
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The image follows the widget's size, also while hidden, when resize events wait for a show.
    void syncImageSize() const;
    // A clearing is owed, to the back colour and the background picture, where the drawing differs from
    // them; it is done only where something is drawn, read or painted, and not at all under an opaque fill.
    void owePictureClear();
    void payClear(const QRegion& area) const;
    void markDrawn(const QRect& area);
    // Every change of pixels inside a filled box is noted on it.
    void touch(const QRegion& area) const;
    // Repaints what a clearing changed.
    void showPaid();
    void askRepaint(const QRegion& area);

    ScaleMode scaleMode_ = ScaleMode::Twips;
    double currentX_ = 0;
    double currentY_ = 0;
    int32_t foreColor_ = 0x000000;
    int32_t backColor_ = 0xFFFFFF;
    int32_t fillColor_ = 0x000000;
    FillStyle fillStyle_ = FillStyle::Transparent;
    FontCell font_;
    mutable QImage image_;
    // Outside inked_ the image, once the owed clearing is paid, is plainColor_ all through.
    mutable QRegion inked_;
    mutable int32_t plainColor_ = 0xFFFFFF;
    // Where the clearing is owed, and to which colour.
    mutable QRegion owed_;
    mutable int32_t owedColor_ = 0xFFFFFF;
    // Cleared pixels not yet asked to be repainted.
    mutable QRegion unshown_;
    bool settlePosted_ = false;
    // What the drawing asked to repaint since the window's last update request, which is watched there.
    QRegion asked_;
    QPointer<QWidget> mergeOn_;
    // Boxes filled with one colour, and what has changed inside each since.
    struct Solid {
        QRect box;
        int32_t color = 0;
        QRegion touched;
    };
    mutable std::vector<Solid> solids_;
    QImage picture_;
    // Where the background picture differs from the plain colour it was stored over.
    QRegion pictureInk_;
};
