#pragma once

#include <QByteArrayView>
#include <cstdint>

// Whether the bytes of a file can be a text in an 8-bit code page (Cp1252, Cp1254), fed in pieces of any
// size. They cannot when they start with a UTF-16 byte-order mark, hold a NUL byte (as every UTF-16 text
// of these languages does) or hold a valid UTF-8 sequence of two to four bytes, the UTF-8 mark included:
// read in the code page, such a sequence is an accented capital followed by one or two symbols ("Ã©"),
// which no word of these languages holds.
class CodePageCheck {
public:
    void feed(QByteArrayView bytes);
    bool isCodePageText() const { return !foreign_; }

private:
    void take(uint8_t byte);

    bool foreign_ = false;
    qsizetype seen_ = 0;
    uint8_t first_ = 0;
    // The continuation bytes a UTF-8 lead byte still asks for, and the range the next one must lie in.
    int pending_ = 0;
    uint8_t low_ = 0x80;
    uint8_t high_ = 0xBF;
};
