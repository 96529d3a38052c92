/*
 * Registers a factory for each settings window under its design name, so that a window can be
 * asked for by that name, and connects the main window's options item. It has to run before such a
 * name is looked up or the item is used.
 */
#include "settings/settingswindows.h"

#include "core/frmmdi.h"
#include "platform/formregistry.h"
#include "settings/frmoptions.h"
#include "settings/frmseltestdistance.h"
#include "settings/frmseltestdistancecontrast.h"
#include "settings/frmseltesteye.h"
#include "settings/frmseltesteyewithoption.h"
#include "settings/frmseltestnumletters.h"
#include "settings/frmseltestpredominanteye.h"

namespace {
template <typename T>
void registerForm(const char* designName) {
    // The lambda defers form<T>() until the factory is called; registering creates no window.
    FormRegistry::registerFactory(QString::fromLatin1(designName), [] { return FormRegistry::form<T>(); });
}
}  // namespace

void registerSettingsWindows() {
    registerForm<frmOptions>("frmOptions");
    registerForm<frmSelTestEye>("frmSelTestEye");
    registerForm<frmSelTestEyeWithOption>("frmSelTestEyeWithOption");
    registerForm<frmSelTestPredominantEye>("frmSelTestPredominantEye");
    registerForm<frmSelTestNumLetters>("frmSelTestNumLetters");
    registerForm<frmSelTestDistance>("frmSelTestDistance");
    registerForm<frmSelTestDistanceContrast>("frmSelTestDistanceContrast");
    frmMDI::registerMenuAction(QStringLiteral("mnuOptions"),
                               [](frmMDI*) { FormRegistry::form<frmOptions>()->exec(); });
}
