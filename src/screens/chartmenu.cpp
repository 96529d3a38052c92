#include "screens/chartmenu.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/fillscreen.h"
#include "platform/formregistry.h"
#include "screens/frmposter.h"
#include "screens/frmpostercomposed.h"
#include "settings/cmonitor.h"
#include "settings/cmonitors.h"
#include "settings/testmonitorplacement.h"

namespace {

constexpr int32_t kMainMenuCaller = 7;

bool chartWindowShown() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return dynamic_cast<const ChartWindow*>(w) && w->isVisible();
    });
}

template <typename Window>
void showOnTestMonitor(Window* poster, QWidget* mainWindow) {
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

template <typename Window>
void showModal(Window* poster, QWidget* mainWindow) {
    // The modality of a window changes only while it is hidden.
    poster->hide();
    poster->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(poster, &Window::unloaded, &loop, &QEventLoop::quit);
    QObject::connect(poster, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QPointer<Window> alive(poster);
    showFillingScreen(poster, mainWindow ? mainWindow->screen() : nullptr);
    // A window the window system does not show could never be closed: no loop would end.
    if (poster->isLoaded() && isOnScreen(poster)) {
        loop.exec();
    }
    if (alive) {
        alive->setWindowModality(Qt::NonModal);
    }
    // Left, not replaced by another chart window: the main window is the one worked in again, also where
    // the window system hands the keys to no window by itself.
    if (mainWindow && mainWindow->isVisible() && !chartWindowShown()) {
        mainWindow->activateWindow();
    }
}

// The landscape calibration made current, then the window on the test monitor or modal.
template <typename Window>
void openFromMainMenu(Window* window, QWidget* mainWindow) {
    CCalibrationOptions& calibration = gAppOptions->Calibration();
    calibration.setSelectedTestResolutionMode(0);
    calibration.SwapOptions();
    if (gMonitors && gMonitors->DisplayMonitorCount() >= 2 && gDualMonitorEnabled) {
        showOnTestMonitor(window, mainWindow);
    } else {
        showModal(window, mainWindow);
    }
}

}  // namespace

void OpenChartFromMainMenu(QWidget* mainWindow) {
    frmPoster* poster = FormRegistry::form<frmPoster>();
    poster->setFormCaller(kMainMenuCaller);
    openFromMainMenu(poster, mainWindow);
}

void OpenComposedChartFromMainMenu(QWidget* mainWindow) {
    openFromMainMenu(FormRegistry::form<frmPosterComposed>(), mainWindow);
}
