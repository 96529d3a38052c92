/*
 * Ties the report windows to the names the rest of the program knows them by. Each factory lets
 * FormRegistry produce a window from its design name, and each menu action tells frmMDI what to
 * run for a menu item. Everything is passed as a lambda, so registering asks for no window yet.
 */
#include "reports/reportwindows.h"

#include <QAction>

#include "core/frmmdi.h"
#include "platform/formregistry.h"
#include "reports/frmdataexport.h"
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
    FormRegistry::registerFactory(QStringLiteral("frmDataExport"),
                                  [] { return FormRegistry::form<frmDataExport>(); });
    // The item stays disabled while its window is open; the window enables it again as it closes.
    frmMDI::registerMenuAction(QStringLiteral("mnuDataExport"), [](frmMDI* mdi) {
        // Without a main window or such an item, item stays null: the window still opens and is
        // handed the null.
        QAction* item = mdi ? mdi->menuItem(QStringLiteral("mnuDataExport")) : nullptr;
        if (item) {
            item->setEnabled(false);
        }
        auto* window = FormRegistry::form<frmDataExport>();
        // Must come before exec, which returns only after the window has closed, too late for it
        // to enable the item.
        window->setMenuItem(item);
        window->exec();
    });
}
