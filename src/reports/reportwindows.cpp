#include "reports/reportwindows.h"

#include "core/frmmdi.h"
#include "platform/formregistry.h"
#include "reports/frminssmtpconfig.h"

void registerReportWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmInsSmtpConfig"),
                                  [] { return FormRegistry::form<frmInsSmtpConfig>(); });
    frmMDI::registerMenuAction(QStringLiteral("mnuSmtp"),
                               [](frmMDI*) { FormRegistry::form<frmInsSmtpConfig>()->exec(); });
}
