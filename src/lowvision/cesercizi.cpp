/*
 * Keeps shared exercise records in a 1-based collection; Clear removes from the end, so remaining
 * positions never shift.
 */
#include "lowvision/cesercizi.h"

std::shared_ptr<CEsercizio> CEsercizi::add() {
    auto record = std::make_shared<CEsercizio>();
    items_.add(record);
    return record;
}

std::shared_ptr<CEsercizio> CEsercizi::item(int32_t position) const {
    return items_.item(position);
}

void CEsercizi::Clear() {
    while (items_.count() > 0) {
        items_.remove(items_.count());
    }
}
