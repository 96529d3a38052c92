#include "examination/examinationwindows.h"

#include "examination/frmexamination.h"
#include "platform/formregistry.h"

void registerExaminationWindows() {
    // A new instance after every unload: the next opening starts afresh.
    FormRegistry::registerFactory(QLatin1String(frmExamination::kDesignName),
                                  [] { return new frmExamination(); });
}
