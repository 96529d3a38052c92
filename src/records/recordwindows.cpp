#include "records/recordwindows.h"

#include "platform/formregistry.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"

void registerRecordWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmLogin"), [] { return FormRegistry::form<frmLogin>(); });
    FormRegistry::registerFactory(QLatin1String(frmMain::kDesignName),
                                  [] { return FormRegistry::form<frmMain>(); });
}
