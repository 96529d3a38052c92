/*
 * Derives the twips-per-pixel ratio from a screen's logical DPI, assuming 96 DPI when there is no
 * screen or its DPI is not positive.
 */
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Twips {

double perPixel(const QScreen* screen) {
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

double perPixel(const QWidget* widget) {
    return perPixel(widget ? widget->screen() : nullptr);
}

}  // namespace Twips
