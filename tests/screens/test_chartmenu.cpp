#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "chart/cposter.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "posterwindowtest.h"
#include "screens/frmpostercomposed.h"
#include "screens/screenwindows.h"
#include "settings/cmonitors.h"

// The main window's chart item on one screen: the chart window opens modal with caller code 7 and the
// landscape calibration, and the item waits until it is closed.

namespace {

class ChartMenu : public PosterWindow {
protected:
    void SetUp() override {
        PosterWindow::SetUp();
        registerScreenWindows();
        gMonitors = std::make_unique<cMonitors>();
        // Portrait current before, with a box width of its own.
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

TEST_F(ChartMenu, OpensTheChartModalWithCallerCodeSevenAndTheLandscapeSet) {
    for (const bool dualSwitch : {false, true}) {
        SCOPED_TRACE(dualSwitch ? "switch on" : "switch off");
        gDualMonitorEnabled = dualSwitch;
        auto* mdi = FormRegistry::form<frmMDI>();
        QAction* item = mdi->menuItem("mnuArdentis");
        ASSERT_TRUE(item->isEnabled());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            frmPoster* f = FormRegistry::form<frmPoster>();
            seen = true;
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(f->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(QApplication::activeModalWidget(), f);
            EXPECT_EQ(f->FormCaller(), 7);
            EXPECT_EQ(enabledTests(f).size(), 9u);
            EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
            EXPECT_EQ(gAppOptions->Calibration().BoxWidthMm(), 150);
            EXPECT_EQ(f->geometry(), f->screen()->availableGeometry());
            // Caller code 7: a letter click keeps the chart open.
            f->optTest_Click(0);
            emit f->poster().LetterClick(13, 1);
            EXPECT_TRUE(f->isVisible());
            QTest::keyClick(f->focusWidget() ? f->focusWidget() : f, Qt::Key_Escape);
        });
        item->trigger();
        EXPECT_TRUE(seen);
        frmPoster* f = FormRegistry::form<frmPoster>();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->windowModality(), Qt::NonModal);
        gAppOptions->Calibration().setSelectedTestResolutionMode(1);
        gAppOptions->Calibration().SwapOptions();
    }
}

// The composed chart window from the main menu: landscape set in use, modal on the one screen whatever
// the switch says, its blind-spot test started by its first activation.
TEST_F(ChartMenu, OpensTheComposedWindowModalOnOneScreen) {
    for (const bool dualSwitch : {false, true}) {
        SCOPED_TRACE(dualSwitch ? "switch on" : "switch off");
        gDualMonitorEnabled = dualSwitch;
        auto* mdi = FormRegistry::form<frmMDI>();
        QAction* item = mdi->menuItem("mnuBrisvueIni");
        ASSERT_TRUE(item->isEnabled());
        bool seen = false;
        dialogs.then([&](QDialog* eye) {
            ScriptedModals::confirm()(eye);
            // Runs in the composed window's own wait, once the eye dialog has closed.
            QTimer::singleShot(0, [&] {
                auto* f = FormRegistry::form<frmPosterComposed>();
                seen = true;
                EXPECT_TRUE(f->isVisible());
                EXPECT_EQ(f->windowModality(), Qt::ApplicationModal);
                EXPECT_EQ(QApplication::activeModalWidget(), f);
                EXPECT_EQ(f->currentTestType(), 8);
                EXPECT_EQ(gAppOptions->Calibration().SelectedTestResolutionMode(), 0);
                // Maximized, its client area over the work area (the window manager fits its frame).
                EXPECT_TRUE(f->isMaximized());
                EXPECT_EQ(f->geometry().size(), f->screen()->availableGeometry().size());
                f->menuItem("mnuEsci")->trigger();
            });
        });
        item->trigger();
        EXPECT_TRUE(seen);
        auto* f = FormRegistry::form<frmPosterComposed>();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->windowModality(), Qt::NonModal);
        EXPECT_EQ(dialogs.asked().back(), "frmSelTestEyeWithOption");
        FormRegistry::unloadAll();
        gAppOptions->Calibration().setSelectedTestResolutionMode(1);
        gAppOptions->Calibration().SwapOptions();
    }
}

}  // namespace
