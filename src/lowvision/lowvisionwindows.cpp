/*
 * Ties names to code through lambdas alone: no window is built here, since each lambda's body runs
 * only when FormRegistry or frmMDI calls it.
 */
#include "lowvision/lowvisionwindows.h"

#include <QDialog>

#include "core/frmmdi.h"
#include "lowvision/frmauxgroups.h"
#include "lowvision/frmauxitems.h"
#include "lowvision/frmbrisvueexercise.h"
#include "lowvision/frmbrisvuewizard.h"
#include "lowvision/frmlowvision.h"
#include "platform/formregistry.h"

void registerLowVisionWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmBrisvueWizard"),
                                  [] { return FormRegistry::form<frmBrisvueWizard>(); });
    FormRegistry::registerFactory(QStringLiteral("frmBrisvueExercise"),
                                  [] { return FormRegistry::form<frmBrisvueExercise>(); });
    FormRegistry::registerFactory(QLatin1String(frmLowVision::kDesignName),
                                  [] { return FormRegistry::form<frmLowVision>(); });
    frmMDI::registerMenuAction(QStringLiteral("mnuBrisvueWizard"), [](frmMDI*) {
        // The name must stay the one registered for the wizard above. When the lookup yields
        // nothing, or a form that is not a QDialog, the cast gives null and the menu choice does
        // nothing.
        if (auto* wizard = qobject_cast<QDialog*>(FormRegistry::byName(QStringLiteral("frmBrisvueWizard")))) {
            wizard->exec();
        }
    });
    // A list lives while it is shown: each choice opens a new one.
    frmMDI::registerMenuAction(QStringLiteral("mnuAuxGroups"), [](frmMDI*) {
        auto* groups = new frmAuxGroups();
        // exec() honours this attribute by deleting the dialog before it returns, so the pointer
        // must not be used after that call.
        groups->setAttribute(Qt::WA_DeleteOnClose);
        groups->exec();
    });
    frmMDI::registerMenuAction(QStringLiteral("mnuAuxItems"), [](frmMDI*) {
        auto* items = new frmAuxItems();
        items->setAttribute(Qt::WA_DeleteOnClose);
        items->exec();
    });
}
