/*
 * Opens the test screens for callers that know only the TestScreens interface. Both show methods
 * keep one order: get the window from FormRegistry, hand it its settings, show it, then let
 * shownOrRefused look whether it is really on the screen. Their result tells the caller whether a
 * test window is up.
 */
#include "app/testscreensbridge.h"

#include "core/callerwindow.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/fillscreen.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "screens/frmposter.h"
#include "screens/frmposterlowvision.h"
#include "settings/cmonitors.h"
#include "settings/mmonitors.h"

namespace {

constexpr int32_t kLabelNotShown = 1940;
constexpr int32_t kLabelChart = 1941;
constexpr int32_t kLabelConsole = 1942;
constexpr int32_t kLabelReadingScreen = 1943;

// A test screen that is not on the screen after its showing would leave the examiner without any
// window: it is taken away and said so, and the caller shows its record again.
bool shownOrRefused(QWidget* window, int32_t nameLabel) {
    if (isOnScreen(window)) {
        return true;
    }
    // Unloaded before the message appears; the callers pass the false straight on and do not touch
    // the window again.
    FormRegistry::unload(window);
    MsgBox(GetLabel(kLabelNotShown) + QLatin1Char(' ') + GetLabel(nameLabel),
           vbmsg::vbOKOnly | vbmsg::vbCritical);
    return false;
}

}  // namespace

int32_t TestScreensBridge::monitorCount() {
    // One monitor is assumed while the collection does not exist, as before the start creates it
    // or after EndRun.
    return gMonitors ? gMonitors->MonitorCount() : 1;
}

void TestScreensBridge::restoreTestResolution(int32_t monitor) {
    RestoreTestResolution(monitor);
}

bool TestScreensBridge::showTest(const QString& window, int16_t formCaller) {
    if (window == QLatin1String(kChart)) {
        frmPoster* poster = FormRegistry::form<frmPoster>();
        poster->setFormCaller(formCaller);
        showFillingScreen(poster);
        return shownOrRefused(poster, kLabelChart);
    }
    QWidget* named = FormRegistry::byName(window);
    auto* caller = dynamic_cast<CallerWindow*>(named);
    // A name that gives no window, or one that is not a CallerWindow, ends in false without a
    // message.
    if (!caller) {
        return false;
    }
    caller->setFormCaller(formCaller);
    caller->showTestWindow();
    return shownOrRefused(named, kLabelConsole);
}

void TestScreensBridge::releaseReadingScreen() {
    // With no reading screen loaded this does nothing, so it can be called at any time.
    if (FormRegistry::isLoaded<frmPosterLowVision>()) {
        FormRegistry::unload<frmPosterLowVision>();
    }
}

bool TestScreensBridge::showReadingTest(const ReadingTest& test) {
    frmPosterLowVision* screen = FormRegistry::form<frmPosterLowVision>();
    // The four values go in before the window is shown, so it does not first appear with another
    // test's settings.
    screen->setRunningTest(test.RunningTest);
    screen->setBrisvueFileIndex(test.BrisvueFileIndex);
    screen->setTargetVisus(test.TargetVisus);
    screen->setFormCaller(test.FormCaller);
    showFillingScreen(screen);
    return shownOrRefused(screen, kLabelReadingScreen);
}
