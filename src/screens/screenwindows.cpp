/*
 * Links design names to the chart and reading windows, and two main-window menu items to the
 * functions that open charts. The factories and actions are lambdas that run when called, so
 * registering opens nothing by itself.
 */
#include "screens/screenwindows.h"

#include "core/frmmdi.h"
#include "platform/formregistry.h"
#include "screens/chartmenu.h"
#include "screens/frmposter.h"
#include "screens/frmpostercomposed.h"
#include "screens/frmposterlowvision.h"
#include "screens/frmtestconsole.h"

void registerScreenWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmPoster"),
                                  [] { return FormRegistry::form<frmPoster>(); });
    FormRegistry::registerFactory(QStringLiteral("frmTestConsole"),
                                  [] { return FormRegistry::form<frmTestConsole>(); });
    FormRegistry::registerFactory(QStringLiteral("frmPosterLowVision"),
                                  [] { return FormRegistry::form<frmPosterLowVision>(); });
    FormRegistry::registerFactory(QStringLiteral("frmPosterComposed"),
                                  [] { return FormRegistry::form<frmPosterComposed>(); });
    // The action hands on the main window it is called with, so no pointer to it is kept here.
    frmMDI::registerMenuAction(QStringLiteral("mnuArdentis"),
                               [](frmMDI* mdi) { OpenChartFromMainMenu(mdi); });
    frmMDI::registerMenuAction(QStringLiteral("mnuBrisvueIni"),
                               [](frmMDI* mdi) { OpenComposedChartFromMainMenu(mdi); });
}
