#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class FontCell;

// Measuring what was drawn: "ink" is every pixel that differs from the background colour.
namespace PixelProbe {

QImage blank(int width, int height, QRgb background = qRgb(255, 255, 255));
bool isInk(const QImage& image, int x, int y, QRgb background = qRgb(255, 255, 255));
// The smallest rectangle holding all ink inside the area (the whole image when none is given); null when
// there is none.
QRect inkBounds(const QImage& image, QRgb background = qRgb(255, 255, 255), QRect area = QRect());
int inkCount(const QImage& image, QRgb background = qRgb(255, 255, 255), QRect area = QRect());
// The same for the pixels of exactly one colour, wherever the background is not one colour.
QRect colourBounds(const QImage& image, QRgb colour, QRect area = QRect());
int colourCount(const QImage& image, QRgb colour, QRect area = QRect());
// How many pixels of two images of one size differ in colour; -1 when the sizes differ.
int differingPixels(const QImage& a, const QImage& b);
// Of a drawing in black on white (smoothed text among them): the smallest rectangle of the pixels at least
// half covered, which is what a drawing with hard edges would ink; and the ink's weight, the coverage
// summed over the area (a fully black pixel weighs 1).
QRect halfInkBounds(const QImage& image, QRect area = QRect());
double inkWeight(const QImage& image, QRect area = QRect());
// The text drawn in black on white with the top-left corner of its cell at (margin, margin), in an image
// margin pixels larger than the cell on every side.
QImage render(const FontCell& font, const QString& text, int margin);

// Loads the optotype faces from the built program folder.
bool loadBuiltFonts();
// Takes every application font away and adds the built faces again, all but the withheld family (none
// when empty), so a test can draw as if that face had not been loaded.
bool reloadBuiltFonts(const QString& withheldFamily = QString());

}  // namespace PixelProbe
