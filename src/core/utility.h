#pragma once

#include <cstdint>

// Physical chart sizes to drawing units, through the calibration set in use of the options store: it
// follows the orientation the caller selected last with SwapOptions.

// Int(value x factor + 0.5) / factor: half up.
double RoundTo(double value, double factor);

// Font cell pixels that draw a letter of that many millimetres; half up.
int32_t MmToLetterHeightPx(double mm);
int32_t MmToLetterWidthPx(double mm);

// Millimetres to twips and back, to the nearest whole number with ties to even.
int32_t MmToTwipsX(double mm);
int32_t MmToTwipsY(double mm);
int32_t TwipsToMmX(double twips);

// arctan(a / b) in degrees, with the program's 15-digit pi.
double AngleDegrees(double a, double b);

// a / b with the arithmetic errors of the original rules: division by zero, and overflow for 0 / 0.
double CheckedDivide(double a, double b);
