#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>
#include <cstdint>

#include "platform/fontcell.h"

class PictureSurface;

// The drawing procedures of exact pixel size: fonts with an exact cell, text in a picture box, the
// anti-aliased line, the black polygon and the labelled bar of the astigmatic dial. They keep no state.
// A font is a value here: selecting it is PictureSurface::setFont, and it needs no deleting. Coordinates
// of the pixel procedures are pixels of the surface's image; text positions are the surface's scale
// units. Colours are 0x00BBGGRR. Whole numbers come from nearest rounding with ties to even.

// A font whose cell is height pixels high and, unless width is 0, width pixels wide on average.
// Escapement, orientation, weight, italic, underline and strike-out are accepted and not used: every
// caller passes 0 for them.
FontCell CreateFontWrapper(int height, int width, int escapement, int orientation, int weight, int italic,
                           int underline, int strikeOut, const QString& faceName);

// Clears the surface and prints the text with a cell of height pixels in the colour, centred when x and y
// are both -1, else with the top-left corner of its cell at (x, y). The drawing becomes the background
// picture; the previous font is selected again.
void DrawTextInPicture(PictureSurface& surface, int height, const QString& text, int32_t colour,
                       const QString& faceName, int x, int y);

// Whether the text, centred as DrawTextInPicture would centre it, starts right of the left edge: its
// rounded width is less than the scale width. Prints nothing; clears the surface and leaves CurrentX at the
// centred start. Colour, x and y are not used.
bool TextFitsInPicture(PictureSurface& surface, int height, const QString& text, int32_t colour,
                       const QString& faceName, int x, int y);

// Prints the text in black with the given cell at (x, y), adding to what is drawn.
void DrawTextAt(PictureSurface& surface, const QString& text, const QString& faceName, int cellWidth,
                int cellHeight, int x, int y);

// Mixes the pixel with the colour by the opacity (0 keeps it, 1 replaces it). Outside the image the
// pixel reads white and the write is dropped. VbError Overflow when a channel leaves 0..255 (an opacity
// outside 0..1).
void BlendPixel(QImage& dc, int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue, double opacity);
void BlendPixel(PictureSurface& dc, int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue,
                double opacity);

// v - R(v - 0.5): in (0, 1) for a fraction, 0 for an even and 1 for an odd whole number.
double FracPart(double v);

// A one-pixel line from a to b that leaves out b: along the major axis every pixel, across it the pixel
// nearest to the exact line, a half going to the larger coordinate. Pixels outside the image are dropped.
void PenLine(QImage& dc, QPoint from, QPoint to, int32_t colour);

// An anti-aliased line with both ends painted; an axis-parallel one is a plain one-pixel line that leaves
// out its end point. VbError Overflow when a difference or the walk leaves the 16-bit range.
void DrawLineAA(QImage& dc, int x1, int y1, int x2, int y2, int32_t colour);
void DrawLineAA(PictureSurface& dc, int x1, int y1, int x2, int y2, int32_t colour);

// Outlines the polygon through the first count points in the fore colour and fills its interior black
// (alternate rule): the fill covers the pixels whose centres lie inside, where pixel (x, y) is centred on
// the point (x, y); a centre on a left or top edge is inside, on a right or bottom edge outside. So a
// rectangle fills its right and bottom edges only with the outline, one pixel wider and higher.
void FillPolygon(PictureSurface& surface, const QVector<QPoint>& points, int count);

// A black bar barWidth pixels wide from (x1, y1) to (x2, y2) with anti-aliased edges, x mapped through
// x * xScale + xOffset, and label1 and label2 at its ends when both are non-empty, printed as DrawTextAt
// prints but left in the kept image only (the background picture is not replaced). offsetX and offsetY
// receive the rounded half-width offsets, for spacing parallel bars. VbError Overflow for equal ends.
void DrawLabelledBar(PictureSurface& surface, double xScale, int x1, int y1, int x2, int y2, int barWidth,
                     int& offsetX, int& offsetY, int xOffset, int labelSize, const QString& label1,
                     const QString& label2);
