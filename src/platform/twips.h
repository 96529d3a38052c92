#pragma once

class QScreen;
class QWidget;

// Twips: 1/1440 of a logical inch, the unit of window positions and picture-box coordinates.
namespace Twips {

// 1440 / logical DPI of the screen (15 at 96 DPI); the primary screen when none is given.
double perPixel(const QScreen* screen = nullptr);
// Of the screen the widget is on.
double perPixel(const QWidget* widget);

inline double toPixels(double twips, double twipsPerPixel) {
    return twips / twipsPerPixel;
}
inline double fromPixels(double pixels, double twipsPerPixel) {
    return pixels * twipsPerPixel;
}

}  // namespace Twips
