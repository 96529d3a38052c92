/*
 * Converts between texts, doubles, 32-bit integers and colours. Number texts go through
 * parseNumber, which takes its separators as arguments: callers pass the default locale's, or
 * fixed ones where the locale must not matter. In the other direction, the double formatters cut a
 * finite value to 15 significant decimal digits with significant15 and then lay those digits out
 * themselves. CLng, Int and Round work on the double directly. The parsers report a bad text as
 * nullopt, and CDbl and CLng turn failures into VbError.
 */
#include "platform/vb.h"

#include <QLocale>
#include <QStringView>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/vberror.h"

namespace vb {

namespace {

// Accepts ASCII digits only, unlike QChar::isDigit. parseNumber depends on this when it narrows
// characters to char for std::from_chars.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int hexDigit(QChar c) {
    if (isDigit(c)) {
        return c.unicode() - u'0';
    }
    const char16_t lower = c.toLower().unicode();
    return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

// "&H" and "&O" texts take the width of the original integer types: a 16-bit value when it fits,
// otherwise 32 bits, both read as signed so that &HFFFF is -1.
std::optional<double> parseHex(QStringView digits) {
    // Eight hexadecimal digits fill 32 bits exactly, so the loop below cannot overflow.
    if (digits.isEmpty() || digits.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * 16 + uint32_t(d);
    }
    // The number of digits picks the width: FFFF reads as -1, while 0FFFF has five digits and
    // reads as 65535.
    return digits.size() <= 4 ? double(int16_t(uint16_t(value))) : double(int32_t(value));
}

std::optional<double> parseOctal(QStringView digits) {
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'7') {
            return std::nullopt;
        }
        value = value * 8 + (c.unicode() - u'0');
        // Tested after each digit, so the value is within 32 bits before the next multiplication
        // and the 64-bit sum cannot wrap, however long the text is.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    // Here the value picks the width: 177777 is 65535 and reads as -1, while 200000 is 65536 and
    // stays so.
    return value <= 0xFFFF ? double(int16_t(uint16_t(value))) : double(int32_t(uint32_t(value)));
}

// The number in the text, or nullopt when it is none; infinite when it lies beyond the double range.
// The group separator may stand between any two digits before the decimal separator.
std::optional<double> parseNumber(QStringView text, QStringView decimal, QStringView group) {
    const QStringView t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    if (t.size() >= 2 && t[0] == u'&') {
        const QChar kind = t[1].toUpper();
        if (kind == u'H') {
            return parseHex(t.mid(2));
        }
        if (kind == u'O') {
            return parseOctal(t.mid(2));
        }
        return std::nullopt;
    }
    // When both separators are the same, the mark counts as the decimal one. Otherwise the loop
    // below would skip it as grouping and read "1.5" as 15.
    if (group == decimal) {
        group = {};
    }

    const qsizetype n = t.size();
    qsizetype i = 0;
    bool negative = false;
    if (t[i] == u'+' || t[i] == u'-') {
        negative = t[i] == u'-';
        ++i;
    }
    std::string whole;
    std::string fraction;
    // Groups need not have three digits: with "," as the group separator "1,2,3" gives 123. In
    // "1,,2" the loop stops at the first comma, and the test for the end of the text then rejects
    // it.
    while (i < n) {
        if (isDigit(t[i])) {
            whole += char(t[i].unicode());
            ++i;
        } else if (!group.isEmpty() && !whole.empty() && isDigit(t[i - 1]) && t.mid(i).startsWith(group) &&
                   i + group.size() < n && isDigit(t[i + group.size()])) {
            i += group.size();
        } else {
            break;
        }
    }
    if (!decimal.isEmpty() && t.mid(i).startsWith(decimal)) {
        i += decimal.size();
        while (i < n && isDigit(t[i])) {
            fraction += char(t[i].unicode());
            ++i;
        }
    }
    // One side of the decimal separator is enough, so "5." and ".5" pass, but a lone sign or
    // separator does not.
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }

    // Saturated: an exponent this large over- or underflows any number a person writes.
    constexpr long kExponentLimit = 1'000'000;
    long exponent = 0;
    if (i < n && QStringLiteral("EeDd").contains(t[i])) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            negativeExponent = t[i] == u'-';
            ++i;
        }
        if (i == n || !isDigit(t[i])) {
            return std::nullopt;
        }
        while (i < n && isDigit(t[i])) {
            // Limiting the exponent at every digit keeps the intermediate result at 10,000,009 or
            // less, so a long run of digits cannot overflow even a 32-bit long.
            exponent = std::min(exponent * 10 + (t[i].unicode() - u'0'), kExponentLimit);
            ++i;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    // Anything left over makes the whole text no number. Val therefore cuts its text to the
    // numeric part before calling.
    if (i != n) {
        return std::nullopt;
    }

    // std::from_chars knows no locale, so the number is rebuilt with "." as its mark: ",5" under a
    // comma locale becomes "0.5e0".
    const std::string ascii = (whole.empty() ? std::string("0") : whole) +
                              (fraction.empty() ? std::string() : "." + fraction) + "e" +
                              std::to_string(exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Whether it was too large or too small follows from the position of the first significant digit.
        const std::string all = whole + fraction;
        const auto first = all.find_first_not_of('0');
        // This is the decimal exponent of the first significant digit. "1e400" gives 1 - 0 - 1 +
        // 400 = 400, hence infinity; "0.001e-400" gives 1 - 3 - 1 - 400 = -403, hence zero.
        const long magnitude = long(whole.size()) - long(first) - 1 + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::optional<double> parseWithLocale(QStringView text) {
    const QLocale locale;
    // The separator strings are temporaries that live until parseNumber returns; its result keeps
    // no view of them.
    return parseNumber(text, locale.decimalPoint(), locale.groupSeparator());
}

// The value's first 15 significant digits: digits holds 15 characters, the value being
// d.dddddddddddddd × 10^exponent. The value must be finite and above zero.
struct Significant {
    std::string digits;
    int exponent = 0;
};

// Prints one digit, a point and 14 decimals, then takes the text apart: 1234.5 prints as
// 1.23450000000000e+03 and gives the digits 123450000000000 with exponent 3. The printing also
// rounds, and a carry such as 9.999999999999999 to 10 already shows in the exponent.
Significant significant15(double magnitude) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
    const std::string_view text(buffer, result.ptr - buffer);
    const auto e = text.find('e');
    Significant s;
    s.digits = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
    const std::string_view exponent = text.substr(e + 1);
    // std::from_chars accepts no plus sign, so the sign character is skipped here and applied
    // afterwards.
    std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), s.exponent);
    if (exponent[0] == '-') {
        s.exponent = -s.exponent;
    }
    return s;
}

// The value in hundredths, as decimal digits (at least three), rounded half away from zero; negative
// is set when the rounded value is below zero. The value must be finite.
std::string hundredthsOf(double value, bool& negative) {
    std::string hundredths;
    if (value != 0) {
        const Significant s = significant15(std::fabs(value));
        // The number of leading digits that reach down to the hundredths: 1234.5 has exponent 3
        // and keeps 6, giving 123450. At 0 the first digit only decides the rounding, so 0.005
        // becomes one hundredth; below 0 the value is under 0.001 and rounds to zero.
        const int keep = s.exponent + 3;
        bool roundUp = false;
        if (keep >= int(s.digits.size())) {
            hundredths = s.digits + std::string(keep - s.digits.size(), '0');
        } else if (keep >= 0) {
            hundredths = s.digits.substr(0, keep);
            // The half is judged on the 15 decimal digits, not on the binary value: 1.005 is
            // stored slightly below the half but its digits are 100500000000000, so it gives 101
            // hundredths.
            roundUp = s.digits[keep] >= '5';
        }
        if (roundUp) {
            // Carries through trailing nines: 9.999 keeps 999, which turns to 000 and gets a 1 in
            // front, making 1000 hundredths. With no digits kept, the inserted 1 is the whole
            // result.
            auto it = hundredths.rbegin();
            for (; it != hundredths.rend() && *it == '9'; ++it) {
                *it = '0';
            }
            if (it == hundredths.rend()) {
                hundredths.insert(hundredths.begin(), '1');
            } else {
                ++*it;
            }
        }
    }
    // Three digits guarantee one before the decimal separator once the callers split off the last
    // two.
    if (hundredths.size() < 3) {
        hundredths.insert(0, 3 - hundredths.size(), '0');
    }
    // The sign is decided after rounding, so -0.001 shows as 0.00 without a minus.
    negative = value < 0 && hundredths.find_first_not_of('0') != std::string::npos;
    return hundredths;
}

QString twoDecimals(double value, bool grouped) {
    // Infinity and NaN have no digits for hundredthsOf to work on, so the locale's own text stands
    // for them.
    if (!std::isfinite(value)) {
        return QLocale().toString(value);
    }
    bool negative = false;
    const std::string hundredths = hundredthsOf(value, negative);

    const QLocale locale;
    const std::string whole = hundredths.substr(0, hundredths.size() - 2);
    QString out = negative ? QStringLiteral("-") : QString();
    for (size_t i = 0; i < whole.size(); ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three: 1234567
        // gets one before the 2 (six left) and one before the 5 (three left).
        if (grouped && i > 0 && (whole.size() - i) % 3 == 0) {
            out += locale.groupSeparator();
        }
        out += QChar(whole[i]);
    }
    out += locale.decimalPoint();
    out += QLatin1StringView(hundredths.data() + hundredths.size() - 2, 2);
    return out;
}

}  // namespace

// A number beyond the double range counts as numeric here, because parseNumber reports it as
// infinite; CDbl raises Overflow for the same text.
bool IsNumeric(const QString& text) {
    return parseWithLocale(text).has_value();
}

double CDbl(const QString& text) {
    const std::optional<double> value = parseWithLocale(text);
    if (!value) {
        throw VbError(VbError::TypeMismatch);
    }
    if (std::isinf(*value)) {
        throw VbError(VbError::Overflow);
    }
    return *value;
}

double Val(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    if (t.size() >= 2 && t[0] == u'&' && t[1].toUpper() == u'H') {
        qsizetype end = 2;
        while (end < t.size() && hexDigit(t[end]) >= 0) {
            ++end;
        }
        // The scan stops at the first character that is no hexadecimal digit, so "&HFFz" gives
        // 255. With no digits, or more than eight, parseHex finds nothing and the result is 0.
        return parseHex(t.mid(2, end - 2)).value_or(0.0);
    }
    // The longest leading part that is a plain number with "." as its decimal mark.
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        ++i;
    }
    const qsizetype digitsStart = i;
    while (i < t.size() && isDigit(t[i])) {
        ++i;
    }
    // Records whether a digit stood on either side of the point, so that ".5" counts as a number
    // and "-." gives 0.
    bool digits = i > digitsStart;
    if (i < t.size() && t[i] == u'.') {
        const qsizetype fractionStart = ++i;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
        }
        digits = digits || i > fractionStart;
    }
    if (!digits) {
        return 0;
    }
    if (i < t.size() && QStringLiteral("EeDd").contains(t[i])) {
        // The exponent is taken only when a digit follows its letter and sign. In "3Ex" the scan
        // stays before the E and the result is 3; with the E included, parseNumber would reject
        // the text.
        qsizetype e = i + 1;
        if (e < t.size() && (t[e] == u'+' || t[e] == u'-')) {
            ++e;
        }
        if (e < t.size() && isDigit(t[e])) {
            while (e < t.size() && isDigit(t[e])) {
                ++e;
            }
            i = e;
        }
    }
    return parseNumber(t.first(i), u".", {}).value_or(0.0);
}

int32_t CLng(double value) {
    // NaN has to be caught here: it would pass both range comparisons below and reach the integer
    // cast.
    if (!std::isfinite(value)) {
        throw VbError(VbError::Overflow);
    }
    double rounded = std::floor(value);
    const double rest = value - rounded;
    // A tie goes up only from an odd floor: 2.5 stays at 2, 3.5 goes to 4, and -2.5 has floor -3
    // and goes to -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(rounded, 2.0) != 0)) {
        rounded += 1;
    }
    // The range is tested after rounding, so 2147483647.4 is accepted and 2147483647.5 overflows.
    // Casting an out-of-range double would be undefined behaviour.
    if (rounded < double(std::numeric_limits<int32_t>::min()) ||
        rounded > double(std::numeric_limits<int32_t>::max())) {
        throw VbError(VbError::Overflow);
    }
    return int32_t(rounded);
}

int32_t CLng(const QString& text) {
    return CLng(CDbl(text));
}

double Int(double value) {
    return std::floor(value);
}

double Round(double value, int places) {
    if (!std::isfinite(value)) {
        return value;
    }
    const double factor = std::pow(10.0, places);
    const double scaled = value * factor;
    // Scaling overflowed, so the value is returned as it came instead of becoming infinite.
    if (!std::isfinite(scaled)) {
        return value;
    }
    // The product is rounded; its exact error decides a tie that the rounded product only seems to be.
    const double error = std::fma(value, factor, -scaled);
    // Rounds ties to even under the default floating-point rounding mode. For 2.675 to two places
    // the product rounds to exactly 267.5 and this gives 268; the error is negative because 2.675
    // is stored slightly low, so the correction below takes it back to 267 and the result is 2.67.
    double whole = std::nearbyint(scaled);
    const double rest = scaled - whole;
    if (rest == 0.5 && error > 0) {
        whole += 1;
    } else if (rest == -0.5 && error < 0) {
        whole -= 1;
    }
    // Adding 0.0 turns a negative zero, such as -0.001 rounded to two places, into +0.
    return whole / factor + 0.0;
}

QString CStr(double value) {
    if (!std::isfinite(value)) {
        return QLocale().toString(value);
    }
    if (value == 0) {
        return QStringLiteral("0");
    }
    Significant s = significant15(std::fabs(value));
    // The value is not zero, so at least one digit remains after the trailing zeros go.
    s.digits.erase(s.digits.find_last_not_of('0') + 1);

    const QString decimal = QLocale().decimalPoint();
    const auto digits = [](std::string_view d) { return QString::fromLatin1(d.data(), qsizetype(d.size())); };
    QString out = value < 0 ? QStringLiteral("-") : QString();
    const int length = int(s.digits.size());
    // The plain form covers exponents from -15 to 14: 1E-15 is still written with all its zeros,
    // while 1E+15 takes the exponent form.
    if (s.exponent >= 15 || s.exponent < -15) {
        out += QChar(s.digits[0]);
        if (length > 1) {
            out += decimal + digits(std::string_view(s.digits).substr(1));
        }
        out += s.exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
        out += QStringLiteral("%1").arg(std::abs(s.exponent), 2, 10, QChar(u'0'));
    } else if (s.exponent >= 0) {
        // With exponent 3 the digits 12 need two more zeros and give 1200; with exponent 1 the
        // digits 125 split after the second and give 12.5.
        const int wholeLength = s.exponent + 1;
        if (length <= wholeLength) {
            out += digits(s.digits) + QString(wholeLength - length, u'0');
        } else {
            out += digits(std::string_view(s.digits).substr(0, wholeLength)) + decimal +
                   digits(std::string_view(s.digits).substr(wholeLength));
        }
    } else {
        // The digits 125 with exponent -3 get two zeros after the separator: 0.00125.
        out += QStringLiteral("0") + decimal + QString(-s.exponent - 1, u'0') + digits(s.digits);
    }
    return out;
}

QString CStr(int64_t value) {
    return QString::number(value);
}

QString Format0_00(double value) {
    return twoDecimals(value, false);
}

QString FormatGrouped0_00(double value) {
    return twoDecimals(value, true);
}

QString FormatHashDotHashHash(double value) {
    if (!std::isfinite(value)) {
        return QLocale().toString(value);
    }
    bool negative = false;
    std::string hundredths = hundredthsOf(value, negative);
    std::string decimals = hundredths.substr(hundredths.size() - 2);
    std::string whole = hundredths.substr(0, hundredths.size() - 2);
    // Optional digits: no zero before the separator, none after the last significant decimal.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // For "00" the search returns npos, and npos + 1 wraps to 0, so both digits are erased. A
    // value of 0 thus comes out as the separator alone.
    decimals.erase(decimals.find_last_not_of('0') + 1);
    QString out = negative ? QStringLiteral("-") : QString();
    out += QLatin1StringView(whole.data(), qsizetype(whole.size()));
    out += QLocale().decimalPoint();
    out += QLatin1StringView(decimals.data(), qsizetype(decimals.size()));
    return out;
}

std::optional<double> parseDouble(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    const QLocale locale;
    const QString group = locale.groupSeparator();
    // A group separator such as a space or an apostrophe shows that the text follows the locale,
    // so a single "." or "," in it is not taken out of that context.
    const bool otherSeparator =
        !group.isEmpty() && group != u"." && group != u"," && t.contains(QStringView(group));
    const qsizetype dots = t.count(u'.');
    const qsizetype commas = t.count(u',');
    std::optional<double> value;
    // A lone "." or "," is the decimal separator, so that a file written under one locale reads under
    // another.
    if (dots + commas == 1 && !otherSeparator) {
        value = parseNumber(t, dots == 1 ? u"." : u",", {});
    }
    // Handles texts with no mark, with several, or with another group separator: "1,234.5" gives
    // 1234.5 under an English locale. A lone comma has been dealt with above, so "1,234" gives
    // 1.234 there too.
    if (!value) {
        value = parseNumber(t, locale.decimalPoint(), group);
    }
    if (value && !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDecimal(const QString& text) {
    const QStringView t = QStringView(text).trimmed();
    qsizetype marks = 0;
    // The characters are checked first because parseNumber alone would also accept exponents and
    // the "&H" and "&O" forms.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' || c == u',') {
            ++marks;
        } else if (!isDigit(c) && !(i == 0 && (c == u'+' || c == u'-'))) {
            return std::nullopt;
        }
    }
    if (marks > 1) {
        return std::nullopt;
    }
    const std::optional<double> value = parseNumber(t, t.contains(u',') ? u"," : u".", {});
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// Only the low three bytes are used; whatever stands in the top byte is ignored.
QColor toQColor(int32_t vbColor) {
    return QColor(vbColor & 0xFF, (vbColor >> 8) & 0xFF, (vbColor >> 16) & 0xFF);
}

int32_t fromQColor(const QColor& color) {
    // Colours held in another model, such as HSV, are converted before their components are read.
    // Alpha is dropped: red 255, green 128, blue 0 gives 0x0080FF.
    const QColor rgb = color.toRgb();
    return RGB(rgb.red(), rgb.green(), rgb.blue());
}

}  // namespace vb
