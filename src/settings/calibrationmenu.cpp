#include "settings/calibrationmenu.h"

#include <QDialog>

#include "core/cappoptions.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "settings/cmonitors.h"
#include "settings/frmcalibration.h"
#include "settings/frmdualmonitorconfig.h"

void OpenScreenCalibration(QWidget* /*mainWindow*/) {
    CCalibrationOptions& c = gAppOptions->Calibration();
    c.setSelectedTestResolutionMode(0);
    c.SwapOptions();

    const auto test = gMonitors->DisplayMonitorCount() > 1 && gDualMonitorEnabled
                          ? gMonitors->Monitor(gTestMonitorIndex)
                          : nullptr;
    if (!test) {
        // One monitor, the switch off, or a second monitor that the list does not hold (yet).
        if (auto* dialog = qobject_cast<QDialog*>(FormRegistry::byName(QStringLiteral("frmCalibration")))) {
            dialog->exec();
        }
        return;
    }
    test->RotateDisplay(0);
    if (test->RotateDisplay(1) == 0) {
        test->RotateDisplay(0);
    }
    // Also on a test monitor that cannot turn: the dialog holds each test's orientation, which decides
    // whether a test asks for a turn, and the calibration of the shape the monitor has.
    FormRegistry::form<frmDualMonitorConfig>()->show();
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
