#include "platform/codepagecheck.h"

void CodePageCheck::feed(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (foreign_) {
            return;
        }
        take(static_cast<uint8_t>(c));
    }
}

void CodePageCheck::take(uint8_t byte) {
    ++seen_;
    if (byte == 0) {
        foreign_ = true;
        return;
    }
    if (seen_ == 1) {
        first_ = byte;
    } else if (seen_ == 2 && ((first_ == 0xFF && byte == 0xFE) || (first_ == 0xFE && byte == 0xFF))) {
        foreign_ = true;
        return;
    }
    if (pending_ > 0) {
        if (byte >= low_ && byte <= high_) {
            low_ = 0x80;
            high_ = 0xBF;
            if (--pending_ == 0) {
                foreign_ = true;
            }
            return;
        }
        // Not a sequence after all; the byte may start one of its own.
        pending_ = 0;
        low_ = 0x80;
        high_ = 0xBF;
    }
    // The lead bytes of RFC 3629, with the second-byte ranges that keep out overlong forms, surrogates and
    // code points past U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        low_ = byte == 0xE0 ? 0xA0 : 0x80;
        high_ = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        low_ = byte == 0xF0 ? 0x90 : 0x80;
        high_ = byte == 0xF4 ? 0x8F : 0xBF;
    }
}
