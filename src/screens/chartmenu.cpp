#include "screens/chartmenu.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "screens/frmposter.h"
#include "settings/cmonitor.h"
#include "settings/cmonitors.h"
#include "settings/testmonitorplacement.h"

namespace {

constexpr int32_t kMainMenuCaller = 7;

void showOnTestMonitor(frmPoster* poster, QWidget* mainWindow) {
    if (poster->isModal()) {
        poster->hide();
        poster->setWindowModality(Qt::NonModal);
    }
    // The chart covers the test monitor; the placement keeps the size it is given.
    if (const std::shared_ptr<cMonitor> test = gMonitors->Monitor(gTestMonitorIndex)) {
        poster->resize(test->Width(), test->Height());
    }
    MoveToTestMonitor(poster, mainWindow);
    poster->setWindowState(poster->windowState() | Qt::WindowMaximized);
}

void showModal(frmPoster* poster, QWidget* mainWindow) {
    // The modality of a window changes only while it is hidden.
    poster->hide();
    poster->setWindowModality(Qt::ApplicationModal);
    QScreen* screen =
        mainWindow && mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        poster->setGeometry(screen->availableGeometry());
    }
    QEventLoop loop;
    QObject::connect(poster, &frmPoster::unloaded, &loop, &QEventLoop::quit);
    QObject::connect(poster, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QPointer<frmPoster> alive(poster);
    poster->showMaximized();
    if (poster->isLoaded() && poster->isVisible()) {
        loop.exec();
    }
    if (alive) {
        alive->setWindowModality(Qt::NonModal);
    }
}

}  // namespace

void OpenChartFromMainMenu(QWidget* mainWindow) {
    CCalibrationOptions& calibration = gAppOptions->Calibration();
    calibration.setSelectedTestResolutionMode(0);
    calibration.SwapOptions();
    frmPoster* poster = FormRegistry::form<frmPoster>();
    poster->setFormCaller(kMainMenuCaller);
    if (gMonitors && gMonitors->DisplayMonitorCount() >= 2 && gDualMonitorEnabled) {
        showOnTestMonitor(poster, mainWindow);
    } else {
        showModal(poster, mainWindow);
    }
}
