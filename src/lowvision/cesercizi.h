#pragma once

#include <cstdint>
#include <memory>

#include "lowvision/cesercizio.h"
#include "platform/collection.h"

// A set of exercises in the order they were added, positions counted from 1. The records are shared:
// one taken from the list is the list's own, and outlives it while held.
class CEsercizi {
public:
    // A new record with the defaults, appended at the end.
    std::shared_ptr<CEsercizio> add();
    // VbError SubscriptOutOfRange outside 1 to count().
    std::shared_ptr<CEsercizio> item(int32_t position) const;
    // Removes the last record until none is left.
    void Clear();
    int32_t count() const { return items_.count(); }

private:
    Collection<CEsercizio> items_;
};
