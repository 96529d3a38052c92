#include "reports/reportwindows.h"

#include "core/frmmdi.h"
#include "platform/formregistry.h"
#include "reports/frminssmtpconfig.h"
#include "reports/frmmailing.h"
#include "reports/frmprint.h"

void registerReportWindows() {
    FormRegistry::registerFactory(QString::fromLatin1(ReportWindow::kDesignName),
                                  [] { return FormRegistry::form<frmPrint>(); });
    FormRegistry::registerFactory(QStringLiteral("frmInsSmtpConfig"),
                                  [] { return FormRegistry::form<frmInsSmtpConfig>(); });
    frmMDI::registerMenuAction(QStringLiteral("mnuSmtp"),
                               [](frmMDI*) { FormRegistry::form<frmInsSmtpConfig>()->exec(); });
    FormRegistry::registerFactory(QStringLiteral("frmMailing"),
                                  [] { return FormRegistry::form<frmMailing>(); });
    frmMDI::registerMenuAction(QStringLiteral("mnuMailing"),
                               [](frmMDI*) { FormRegistry::form<frmMailing>()->exec(); });
}
