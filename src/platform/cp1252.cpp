/*
 * Converts between 8-bit text and QString one character at a time, with both code pages served by
 * the same helpers and a flag choosing the Turkish one. The byte-to-character mapping is the
 * single source: encoding searches it backwards, so the two directions cannot drift apart. No
 * state is kept between calls.
 */
#include "platform/cp1252.h"

#include <array>

namespace {

// 0x80..0x9F of code page 1252; the unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 1254 is 1252 with six Turkish letters in place of Icelandic ones and two bytes unassigned.
char16_t map1254(unsigned char b) {
    switch (b) {
        case 0x8E:
            return 0x008E;
        case 0x9E:
            return 0x009E;
        case 0xD0:
            return 0x011E;
        case 0xDD:
            return 0x0130;
        case 0xDE:
            return 0x015E;
        case 0xF0:
            return 0x011F;
        case 0xFD:
            return 0x0131;
        case 0xFE:
            return 0x015F;
        default:
            // Zero means no difference from 1252, so the caller falls back to that table.
            return 0;
    }
}

char16_t map1252(unsigned char b) {
    // 0x80 reads index 0 and gives U+20AC; 0xE9 lies outside the table and stays U+00E9.
    return (b >= 0x80 && b < 0xA0) ? kHigh1252[b - 0x80] : char16_t(b);
}

char16_t charFor(unsigned char b, bool turkish) {
    if (turkish) {
        if (char16_t t = map1254(b)) {
            return t;
        }
    }
    return map1252(b);
}

int byteFor(QChar c, bool turkish) {
    const char16_t u = c.unicode();
    // Fast path: most text is ASCII or Latin-1 outside the 0x80..0x9F block.
    if (u < 0x80) {
        return u;
    }
    // At most 128 tries; U+011E gives 0xD0 when turkish is set and -1 otherwise.
    for (int b = 0x80; b < 0x100; ++b) {
        if (charFor(static_cast<unsigned char>(b), turkish) == u) {
            return b;
        }
    }
    return -1;
}

QString decodeWith(const QByteArray& bytes, bool turkish) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        out.append(QChar(charFor(static_cast<unsigned char>(ch), turkish)));
    }
    return out;
}

std::optional<QByteArray> encodeWith(const QString& text, bool turkish) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = byteFor(c, turkish);
        if (b < 0) {
            // One unmappable character discards the whole result. A character outside the BMP
            // fails here too, since neither surrogate half has a byte. Empty text yields an empty
            // array, not nullopt.
            return std::nullopt;
        }
        out.append(static_cast<char>(b));
    }
    return out;
}

}  // namespace

namespace Cp1252 {
QString decode(const QByteArray& bytes) {
    return decodeWith(bytes, false);
}
std::optional<QByteArray> encode(const QString& text) {
    return encodeWith(text, false);
}
int byteOf(QChar c) {
    return byteFor(c, false);
}
QChar charOf(unsigned char byte) {
    return QChar(charFor(byte, false));
}
}  // namespace Cp1252

namespace Cp1254 {
QString decode(const QByteArray& bytes) {
    return decodeWith(bytes, true);
}
std::optional<QByteArray> encode(const QString& text) {
    return encodeWith(text, true);
}
// U+00D0 gives -1 here, because its 1252 byte 0xD0 now stands for U+011E.
int byteOf(QChar c) {
    return byteFor(c, true);
}
QChar charOf(unsigned char byte) {
    return QChar(charFor(byte, true));
}
}  // namespace Cp1254
