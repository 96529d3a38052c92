#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "core/frmmdi.h"
#include "core/generale.h"
#include "screens/frmpostercomposed.h"
#include "screens/posterwindowtest.h"
#include "screens/screenwindows.h"
#include "settings/cmonitors.h"

// The main window's chart item on the offscreen screens MAIN (0, 0, 1920 x 1080) and TEST (1920, 0,
// 1280 x 1024): with the dual-monitor switch on the chart window goes onto the test monitor, modeless.

namespace {

class ChartMenuTwoScreens : public PosterWindow {
protected:
    void SetUp() override {
        PosterWindow::SetUp();
        registerScreenWindows();
        gMonitors = std::make_unique<cMonitors>();
        gTestMonitorIndex = 2;
        gAppOptions->Calibration().vertical().BoxWidthMm = 99;
        gAppOptions->Calibration().setSelectedTestResolutionMode(1);
        gAppOptions->Calibration().SwapOptions();
    }
    void TearDown() override {
        frmMDI::clearMenuActions();
        gDualMonitorEnabled = false;
        PosterWindow::TearDown();
        gMonitors.reset();
    }
};

TEST_F(ChartMenuTwoScreens, TheSwitchOnPutsTheChartOnTheTestMonitorModeless) {
    gDualMonitorEnabled = true;
    ASSERT_EQ(gMonitors->DisplayMonitorCount(), 2);
    auto* mdi = FormRegistry::form<frmMDI>();
    frmPoster* f = FormRegistry::form<frmPoster>();
    // Runs only if the item waits: then it is ended, so that the test fails instead of waiting for ever.
    bool waited = false;
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget() == f) {
            waited = true;
            f->unloadWindow();
        }
    });
    mdi->menuItem("mnuArdentis")->trigger();
    ASSERT_FALSE(waited);
    QApplication::processEvents();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(f->FormCaller(), 7);
    EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
    EXPECT_EQ(gAppOptions->Calibration().BoxWidthMm(), 150);
    EXPECT_EQ(f->screen()->name(), "TEST");
    EXPECT_TRUE(QRect(1920, 0, 1280, 1024).contains(f->frameGeometry()));
    EXPECT_EQ(f->size(), QSize(1280, 1024));
}

TEST_F(ChartMenuTwoScreens, TheSwitchOffOpensItModalOnTheMainWindowsScreen) {
    gDualMonitorEnabled = false;
    auto* mdi = FormRegistry::form<frmMDI>();
    bool modal = false;
    QString screen;
    QTimer::singleShot(0, [&] {
        frmPoster* f = FormRegistry::form<frmPoster>();
        modal = f->isVisible() && QApplication::activeModalWidget() == f;
        screen = f->screen()->name();
        f->menuItem("mnuEsci")->trigger();
    });
    mdi->menuItem("mnuArdentis")->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(screen, mdi->screen()->name());
    EXPECT_FALSE(FormRegistry::form<frmPoster>()->isVisible());
}

}  // namespace

// The composed chart window with two screens: on the test monitor without waiting when the switch is on,
// modal on the main window's screen when it is off.
TEST_F(ChartMenuTwoScreens, TheComposedWindowFollowsTheSwitch) {
    auto* mdi = FormRegistry::form<frmMDI>();
    gDualMonitorEnabled = true;
    mdi->menuItem("mnuBrisvueIni")->trigger();
    QApplication::processEvents();
    auto* f = FormRegistry::form<frmPosterComposed>();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(f->screen()->name(), "TEST");
    EXPECT_EQ(f->currentTestType(), 8);
    EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
    f->unloadWindow();

    gDualMonitorEnabled = false;
    bool modal = false;
    QString screen;
    dialogs.then([&](QDialog* eye) {
        ScriptedModals::confirm()(eye);
        QTimer::singleShot(0, [&] {
            modal = f->isVisible() && QApplication::activeModalWidget() == f;
            screen = f->screen()->name();
            f->menuItem("mnuEsci")->trigger();
        });
    });
    mdi->menuItem("mnuBrisvueIni")->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(screen, mdi->screen()->name());
    EXPECT_FALSE(f->isVisible());
}
