#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

// The numeric rules of the original program: conversions, rounding and number texts. Every text form
// follows the user's locale (QLocale()), whose decimal and group separators are part of the input.
namespace vb {

// True when the text reads as a number: blanks around it, a sign, digits with the locale's group
// separators, the locale's decimal separator, an exponent; "&H" and "&O" forms too. Empty is not numeric.
bool IsNumeric(const QString& text);

// The text as a double; VbError TypeMismatch when it is not numeric, Overflow beyond the double range.
double CDbl(const QString& text);

// The number the text starts with, whatever follows it: blanks first, a sign, digits, a "." and decimals
// (in every locale), an exponent, or "&H" and hexadecimal digits; 0 when the text starts with no number.
double Val(const QString& text);

// Nearest whole number, ties to even; VbError Overflow outside the 32-bit range.
int32_t CLng(double value);
// CDbl then CLng: TypeMismatch for a text that is not numeric.
int32_t CLng(const QString& text);

// The largest whole number not above the value.
double Int(double value);

// The nearest value with that many decimals, halves to the even neighbour, judged on the exact binary
// value (so 0.125 gives 0.12 and 0.285, held just below the half, 0.28). A zero result is +0.
double Round(double value, int places);

// Up to 15 significant digits, no trailing zeros, the locale's decimal separator; exponent form
// ("1E+15", "1,5E-16") when the number is too large or too small for the plain form.
QString CStr(double value);
QString CStr(int64_t value);

// "###0.00" and "##,##0.00": two decimals, half away from zero, the locale's separators.
QString Format0_00(double value);
QString FormatGrouped0_00(double value);
// "#.##": at most two decimals (half away from zero), no zero before the separator nor trailing zeros
// after it; the separator always shows, so 0.456 is ".46" and 2 is "2.".
QString FormatHashDotHashHash(double value);

// A double written to or read from a settings file: written as CStr, read with the locale's rules or,
// when "." or "," is the only separator in the text, with that one as the decimal separator.
std::optional<double> parseDouble(const QString& text);

// A number typed into a settings window: blanks around it, a sign, digits and at most one "." or ",",
// which is the decimal mark whatever the locale (the settings file's rule, so "4,5" is 4.5 everywhere);
// no group separators, no exponent. std::nullopt for anything else and beyond the double range.
std::optional<double> parseDecimal(const QString& text);

// Colours as 0x00BBGGRR, red in the low byte.
constexpr int32_t RGB(int r, int g, int b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
QColor toQColor(int32_t vbColor);
int32_t fromQColor(const QColor& color);

}  // namespace vb
