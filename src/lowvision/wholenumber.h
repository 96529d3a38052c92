#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/vb.h"
#include "platform/vberror.h"

// A number the user typed into the exercise windows, numeric in the user's locale, rounded to a whole
// number with halves to the even neighbour. std::nullopt when the text is not numeric, and also when the
// number lies beyond the 32-bit range: the windows refuse it as they refuse any text that is no number.
inline std::optional<int32_t> wholeNumber(const QString& text) {
    if (!vb::IsNumeric(text)) {
        return std::nullopt;
    }
    try {
        return vb::CLng(text);
    } catch (const VbError&) {
        return std::nullopt;
    }
}
