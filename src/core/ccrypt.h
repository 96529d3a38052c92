#pragma once

#include <QString>
#include <cstdint>

// Scrambles the values of the exercise files by shifting every code-page 1252 byte. The outside program
// that reads those files undoes exactly this shift, so the level never changes once released.
class CCrypt {
public:
    static constexpr int16_t kCryptingLevel = 7;
    static constexpr int kMaxLength = 32766;

    int16_t CryptingLevel() const { return level_; }
    void setCryptingLevel(int16_t level) { level_ = level; }

    // The scrambled text; on a failure (a shifted byte outside 0..255, a character outside code page
    // 1252, or a text longer than 32,766 characters) the error is shown and the result is empty.
    QString Crypt(const QString& text) const;
    QString Decrypt(const QString& text) const;
    // Whether Crypt scrambles the text without a failure, so a caller can refuse a value beforehand.
    bool canCrypt(const QString& text) const;

private:
    QString shift(const QString& text, int by) const;
    // The shifted byte of one character; -1 when the code page has no byte for it or the shifted one
    // leaves 0..255.
    static int shiftedByte(QChar c, int by);

    int16_t level_ = kCryptingLevel;
};
