#pragma once

#include "platform/vberror.h"

// The number of the VbError that the call raises; 0 when it raises none.
template <typename F>
int vbErrorOf(F&& call) {
    try {
        call();
    } catch (const VbError& e) {
        return e.number();
    }
    return 0;
}
