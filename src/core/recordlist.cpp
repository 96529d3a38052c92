/*
 * Finds the patient list in the window registry by its design name; the switch notice goes to a
 * loaded list alone.
 */
#include "core/recordlist.h"

#include <QWidget>

#include "platform/formregistry.h"

RecordList* RecordList::instance() {
    return dynamic_cast<RecordList*>(FormRegistry::byName(QLatin1String(kDesignName)));
}

void RecordList::tellClinicFileSwitched() {
    if (auto* list = dynamic_cast<RecordList*>(FormRegistry::loadedByName(QLatin1String(kDesignName)))) {
        list->clinicFileSwitched();
    }
}
