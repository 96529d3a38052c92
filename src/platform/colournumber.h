#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

class QPalette;

// Colour numbers as the aid tables store them: the decimal text of red + 256 x green + 65536 x blue, or,
// with the top bit set, a reference to a colour of the desktop's scheme by its index (15 the button face).
namespace colournumber {

// The button face reference, a new group's colour.
constexpr int32_t kButtonFace = int32_t(0x8000000Fu);

// The number the text starts with, rounded to the nearest whole number (ties to even); 0 (black) when the
// text starts with no number or its number lies outside 32 bits.
int32_t fromText(const QString& text);

// The colour a person sees: a plain colour as it is, a scheme reference as the palette's colour of that
// role; a reference to no role the palette has is black.
QColor toDisplay(int32_t number, const QPalette& palette);

}  // namespace colournumber
