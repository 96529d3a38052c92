/*
 * Keeps one process-wide callback and calls it afresh at each lookup.
 */
#include "core/currentuser.h"

#include <utility>

namespace {
// Built on first use, whatever the static initialisation order.
std::function<int32_t()>& source() {
    static std::function<int32_t()> s;
    return s;
}
}  // namespace

void SetCurrentUserIdSource(std::function<int32_t()> s) {
    source() = std::move(s);
}

int32_t CurrentUserId() {
    return source() ? source()() : 0;
}
