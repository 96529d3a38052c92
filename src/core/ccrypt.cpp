/*
 * Shifts each character's code-page 1252 byte by a level, upward to scramble and downward to
 * restore. Crypt and Decrypt both go through shift, which raises an error inside guard::run at the
 * first character it cannot move. canCrypt makes the same length and byte checks beforehand
 * without raising anything.
 */
#include "core/ccrypt.h"

#include "platform/cp1252.h"
#include "platform/guard.h"

QString CCrypt::Crypt(const QString& text) const {
    return shift(text, level_);
}

QString CCrypt::Decrypt(const QString& text) const {
    // The level is widened to int before the minus, so even -32768 negates without overflow.
    return shift(text, -level_);
}

bool CCrypt::canCrypt(const QString& text) const {
    if (text.size() > kMaxLength) {
        return false;
    }
    for (QChar c : text) {
        if (shiftedByte(c, level_) < 0) {
            return false;
        }
    }
    return true;
}

// A character the code page lacks is refused like a shifted code out of range, never a "?".
int CCrypt::shiftedByte(QChar c, int by) {
    const int code = Cp1252::byteOf(c);
    const int shifted = code + by;
    // The code is tested by itself because -1 + 7 = 6 would pass for a valid byte. With level 7,
    // "A" (65) gives 72, "H", while 249 gives 256 and is refused.
    return code < 0 || shifted < 0 || shifted > 255 ? -1 : shifted;
}

QString CCrypt::shift(const QString& text, int by) const {
    QString result;
    const bool ok = guard::run([&] {
        if (text.size() > kMaxLength) {
            throw VbError(VbError::Overflow);
        }
        result.reserve(text.size());
        for (QChar c : text) {
            const int shifted = shiftedByte(c, by);
            if (shifted < 0) {
                throw VbError(VbError::InvalidProcedureCall);
            }
            result.append(Cp1252::charOf(static_cast<unsigned char>(shifted)));
        }
    });
    // Characters appended before a failure are dropped. Empty input also gives an empty result, so
    // emptiness alone does not signal an error.
    return ok ? result : QString();
}
