/*
 * Ties design names to functions that fetch the window through FormRegistry, and two menu items to
 * functions that fetch a window and run it with exec. The lambdas capture nothing and name no
 * window until they run, so registering them keeps no pointer to a form.
 */
#include "records/recordwindows.h"

#include "core/frmmdi.h"
#include "platform/formregistry.h"
#include "records/frmchart.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "records/frmstudio.h"
#include "records/frmusers.h"

void registerRecordWindows() {
    FormRegistry::registerFactory(QLatin1String(frmChart::kDesignName),
                                  [] { return FormRegistry::form<frmChart>(); });
    FormRegistry::registerFactory(QStringLiteral("frmLogin"), [] { return FormRegistry::form<frmLogin>(); });
    FormRegistry::registerFactory(QLatin1String(frmMain::kDesignName),
                                  [] { return FormRegistry::form<frmMain>(); });
    FormRegistry::registerFactory(QStringLiteral("frmStudio"),
                                  [] { return FormRegistry::form<frmStudio>(); });
    FormRegistry::registerFactory(QStringLiteral("frmUsers"), [] { return FormRegistry::form<frmUsers>(); });
    frmMDI::registerMenuAction(QStringLiteral("mnuStudio"), [](frmMDI*) {
        frmStudio* practice = FormRegistry::form<frmStudio>();
        // The mode is given at every choice of the item and before exec, which runs the window.
        practice->setMode(6);
        practice->exec();
    });
    // The user list is for administrators: the item asks the database before the window is made.
    frmMDI::registerMenuAction(QStringLiteral("mnuUsers"), [](frmMDI*) {
        // Asked at each choice of the item, not once at registration.
        if (!frmUsers::signedInUserIsAdministrator()) {
            frmUsers::refuseOpening();
            return;
        }
        FormRegistry::form<frmUsers>()->exec();
    });
}
