/*
 * Makes the mnuSwUpdate action run the update form, looked up each time it fires.
 */
#include "core/corewindows.h"

#include "core/frmmdi.h"
#include "core/frmswupdate.h"
#include "platform/formregistry.h"

void registerCoreWindows() {
    frmMDI::registerMenuAction(QStringLiteral("mnuSwUpdate"),
                               [](frmMDI*) { FormRegistry::form<frmSwUpdate>()->exec(); });
}
