#include "app/testscreensbridge.h"

#include "core/callerwindow.h"
#include "core/generale.h"
#include "platform/formregistry.h"
#include "screens/frmposter.h"
#include "screens/frmposterlowvision.h"
#include "settings/cmonitors.h"
#include "settings/mmonitors.h"

int32_t TestScreensBridge::monitorCount() {
    return gMonitors ? gMonitors->MonitorCount() : 1;
}

void TestScreensBridge::restoreTestResolution(int32_t monitor) {
    RestoreTestResolution(monitor);
}

bool TestScreensBridge::showTest(const QString& window, int16_t formCaller) {
    if (window == QLatin1String(kChart)) {
        frmPoster* poster = FormRegistry::form<frmPoster>();
        poster->setFormCaller(formCaller);
        poster->showMaximized();
        return true;
    }
    auto* caller = dynamic_cast<CallerWindow*>(FormRegistry::byName(window));
    if (!caller) {
        return false;
    }
    caller->setFormCaller(formCaller);
    caller->showTestWindow();
    return true;
}

void TestScreensBridge::releaseReadingScreen() {
    if (FormRegistry::isLoaded<frmPosterLowVision>()) {
        FormRegistry::unload<frmPosterLowVision>();
    }
}

bool TestScreensBridge::showReadingTest(const ReadingTest& test) {
    frmPosterLowVision* screen = FormRegistry::form<frmPosterLowVision>();
    screen->setRunningTest(test.RunningTest);
    screen->setBrisvueFileIndex(test.BrisvueFileIndex);
    screen->setTargetVisus(test.TargetVisus);
    screen->setFormCaller(test.FormCaller);
    screen->show();
    return true;
}
