#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;

// A font with an exact cell, as the chart sizes need it: the cell height (ascent + descent) is the number of
// pixels asked for, and the cell width is the average character width — the face's own at that height when 0
// is asked, otherwise exactly the width given, the outlines being scaled horizontally to it. Glyphs are drawn
// as outlines without hinting, so a cell one pixel larger draws glyphs one pixel larger.
//
// A negative height asks for a character height instead, as a font height does on the desktop platform: the
// em is exactly that many pixels and the cell is what the face's ascent and descent make of it, to the
// nearest pixel. A height of 0, or a family no face can be found for, gives a null cell.
class FontCell {
public:
    FontCell() = default;
    FontCell(const QString& family, int cellHeight, int cellWidth = 0);

    bool isNull() const { return cellHeight_ <= 0; }
    const QString& family() const { return family_; }
    // The family of the face the outlines come from: the one asked for, or the face the system put in its
    // place when that family is not installed or loaded ("Arial" is drawn by a metric-compatible face).
    const QString& face() const { return face_; }
    int cellHeight() const { return cellHeight_; }
    // The width asked for; 0 for the face's own.
    int requestedWidth() const { return cellWidth_; }
    // The average character width in pixels: the width asked for, or the face's own at this height.
    double averageWidth() const;
    // Horizontal scale of the outlines: 1 when no width was asked for.
    double xScale() const;
    // Distance from the top of the cell to the baseline, in pixels.
    double ascent() const;
    // Distance from the baseline to the bottom of the cell, in pixels: ascent + descent = cell height.
    double descent() const;
    // The em height in pixels that gives this cell.
    double pixelSize() const { return pixelSize_; }

    // The advance width of the text in pixels.
    double textWidth(const QString& text) const;
    // The outline of the text with the top-left corner of its cell at topLeft (pixels).
    QPainterPath path(const QString& text, const QPointF& topLeft) const;
    // Fills the outline in the colour: an optotype face without anti-aliasing, so that sizes are exact to
    // the pixel; any other face (text) smoothed, because an unhinted stroke narrower than a pixel, filled
    // hard, misses the pixel centres it crosses and small text loses whole strokes.
    void draw(QPainter& painter, const QPointF& topLeft, const QString& text, const QColor& color) const;
    // Where drawing the text with the top-left corner of its cell at a whole pixel may put ink.
    QRect inkArea(const QString& text, const QPoint& topLeft) const;
    // Draws as draw() does, into an image at a whole pixel. An optotype face draws from a mask of the text
    // kept per face and cell, so that a chart page does not fill outlines again for every letter; the
    // pixels are the same.
    void drawInto(QImage& image, const QPoint& topLeft, const QString& text, const QColor& color) const;
    // Makes the mask of the text ahead of its first drawing.
    void prepare(const QString& text) const;
    // How many masks the program has made so far: what a chart prepares ahead is checked against it.
    static quint64 masksMade();
    bool isOptotypeFace() const { return optotype_; }

    // The Qt font behind the cell (pixel size chosen so that ascent + descent is the cell height).
    QFont font() const;

private:
    QString family_;
    QString face_;
    int cellHeight_ = 0;
    int cellWidth_ = 0;
    bool optotype_ = false;
    // The face at one pixel per font unit, shared by every cell of its family, with the outlines and
    // advances it has given so far; unitScale_ takes them to the cell's size.
    struct Face;
    struct Mask;
    const Mask& mask(const QString& text) const;
    std::shared_ptr<const Face> design_;
    double unitScale_ = 0;
    double pixelSize_ = 0;
    double ascent_ = 0;
    double naturalWidth_ = 0;
};
