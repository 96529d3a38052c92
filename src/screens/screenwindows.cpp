#include "screens/screenwindows.h"

#include "core/frmmdi.h"
#include "platform/formregistry.h"
#include "screens/chartmenu.h"
#include "screens/frmposter.h"
#include "screens/frmpostercomposed.h"

void registerScreenWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmPoster"),
                                  [] { return FormRegistry::form<frmPoster>(); });
    FormRegistry::registerFactory(QStringLiteral("frmPosterComposed"),
                                  [] { return FormRegistry::form<frmPosterComposed>(); });
    frmMDI::registerMenuAction(QStringLiteral("mnuArdentis"),
                               [](frmMDI* mdi) { OpenChartFromMainMenu(mdi); });
    frmMDI::registerMenuAction(QStringLiteral("mnuBrisvueIni"),
                               [](frmMDI* mdi) { OpenComposedChartFromMainMenu(mdi); });
}
