#include "records/recordwindows.h"

#include "platform/formregistry.h"
#include "records/frmlogin.h"

void registerRecordWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmLogin"), [] { return FormRegistry::form<frmLogin>(); });
}
