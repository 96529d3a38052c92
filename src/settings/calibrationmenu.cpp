#include "settings/calibrationmenu.h"

#include <QDialog>

#include "core/cappoptions.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "settings/cmonitors.h"
#include "settings/frmcalibration.h"
#include "settings/frmdualmonitorconfig.h"
#include "settings/testmonitorplacement.h"

void OpenScreenCalibration(QWidget* mainWindow) {
    CCalibrationOptions& c = gAppOptions->Calibration();
    c.setSelectedTestResolutionMode(0);
    c.SwapOptions();

    const auto test = gMonitors->DisplayMonitorCount() > 1 && gDualMonitorEnabled
                          ? gMonitors->Monitor(gTestMonitorIndex)
                          : nullptr;
    QWidget* calibration = FormRegistry::byName(QStringLiteral("frmCalibration"));
    if (!test) {
        // One monitor, the switch off, or a second monitor that the list does not hold (yet).
        if (auto* dialog = qobject_cast<QDialog*>(calibration)) {
            dialog->exec();
        }
        return;
    }
    test->RotateDisplay(0);
    if (test->RotateDisplay(1) == 0) {
        test->RotateDisplay(0);
        FormRegistry::form<frmDualMonitorConfig>()->show();
    } else if (calibration) {
        CenterOnTestMonitor(calibration, mainWindow);
    }
}

void registerCalibrationWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmCalibration"),
                                  [] { return FormRegistry::form<frmCalibration>(); });
    FormRegistry::registerFactory(QStringLiteral("frmDualMonitorConfig"),
                                  [] { return FormRegistry::form<frmDualMonitorConfig>(); });
    if (FormRegistry::hasFactory(QStringLiteral("frmCalibration"))) {
        frmMDI::registerMenuAction(QStringLiteral("mnuCalibration"),
                                   [](frmMDI* mdi) { OpenScreenCalibration(mdi); });
    }
}
