/*
 * Runs the monitor list, window placement and display mode calls against the platform's own two
 * screens instead of fake ones. ScopedMonitors sets up the list for each test, and gMonitors is
 * then queried or used by the placement functions. Windows are measured after processEvents(), so
 * that pending moves have been applied. Mode changes cannot succeed on this platform, which makes
 * the failure path repeatable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <array>

#include "core/generale.h"
#include "platform/displaymodecontrol.h"
#include "settings/cmonitors.h"
#include "settings/mmonitors.h"
#include "settings/testmonitorplacement.h"
#include "support/databasefixture.h"
#include "support/recordingmsgbox.h"
#include "support/scopedmonitors.h"

// These run on the offscreen platform with two screens: MAIN (0, 0, 1920 x 1080) and, to its right,
// TEST (1920, 0, 1280 x 1024), both at 96 dots per inch.

TEST(DualScreen, TheListIsThePlatformsScreens) {
    // The figures below hold only for this screen setup, so a different one ends the test at once.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ScopedMonitors monitors;
    ASSERT_EQ(gMonitors->MonitorCount(), 2);
    EXPECT_EQ(gMonitors->DisplayMonitorCount(), 2);
    const auto main = gMonitors->Monitor(1);
    const auto test = gMonitors->Monitor(gTestMonitorIndex);
    EXPECT_EQ(main->Name(), "MAIN");
    EXPECT_TRUE(main->IsPrimary());
    EXPECT_EQ(test->Name(), "TEST");
    EXPECT_FALSE(test->IsPrimary());
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((std::array{test->Left(), test->Top(), test->Width(), test->Height()}),
              (std::array{1920, 0, 1280, 1024}));
    EXPECT_EQ((std::array{test->WorkLeft(), test->WorkTop(), test->WorkWidth(), test->WorkHeight()}),
              (std::array{1920, 0, 1280, 1024}));
    EXPECT_NE(main->hMonitor(), test->hMonitor());
    // Monitors are numbered from 1, so 3 is the first number past the end and gives null.
    EXPECT_EQ(gMonitors->Monitor(3), nullptr);
    // The virtual screen is the rectangle around both: 1920 + 1280 = 3200 wide and as high as the
    // taller one, 1080.
    EXPECT_EQ((std::array{gMonitors->VirtualScreenLeft(), gMonitors->VirtualScreenTop(),
                          gMonitors->VirtualScreenWidth(), gMonitors->VirtualScreenHeight()}),
              (std::array{0, 0, 3200, 1080}));
    // The answer is 1 even though the two screens differ in size.
    EXPECT_EQ(gMonitors->AllMonitorsSame(), 1);
    EXPECT_EQ(gMonitors->MonitorForPoint(2000, 500)->hMonitor(), test->hMonitor());
}

TEST(DualScreen, CenterOnTestMonitorPutsTheWindowOnScreenTwo) {
    ScopedMonitors monitors;
    QWidget window;
    window.resize(600, 400);
    CenterOnTestMonitor(&window, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.screen()->name(), "TEST");
    // The expected position comes from the real frame, whose margins depend on the platform.
    const QRect frame = window.frameGeometry();
    EXPECT_EQ(frame.left(), 1920 + (1280 - frame.width()) / 2);
    EXPECT_EQ(frame.top(), (1024 - frame.height()) / 2);
    EXPECT_EQ(gMonitors->MonitorForWindow(&window)->hMonitor(), gMonitors->Monitor(2)->hMonitor());
}

TEST(DualScreen, MoveToTestMonitorKeepsTheOffsetOrCentres) {
    ScopedMonitors monitors;
    QWidget reference;
    reference.setGeometry(200, 100, 800, 600);
    reference.show();
    QApplication::processEvents();
    // MAIN starts at 0, 0, so the frame's global position is also its offset. It is read after
    // showing, when the frame margins are included.
    const QPoint offset = reference.frameGeometry().topLeft();

    QWidget window;
    window.resize(400, 300);
    MoveToTestMonitor(&window, &reference);
    QApplication::processEvents();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.screen()->name(), "TEST");
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(1920, 0) + offset);

    // The reference is now on the test monitor too: the window is centred there.
    reference.move(2000, 50);
    QApplication::processEvents();
    ASSERT_EQ(reference.screen()->name(), "TEST");
    MoveToTestMonitor(&window, &reference);
    QApplication::processEvents();
    const QRect frame = window.frameGeometry();
    EXPECT_EQ(window.screen()->name(), "TEST");
    EXPECT_EQ(frame.topLeft(), QPoint(1920 + (1280 - frame.width()) / 2, (1024 - frame.height()) / 2));
}

TEST(DualScreen, OffscreenCannotChangeDisplayModes) {
    ScopedMonitors monitors;
    const auto control = makePlatformDisplayModeControl();
    // Recognisable values are filled in first, to show that an unsupported query leaves the
    // caller's structure untouched.
    DisplayMode mode{1, 2, Portrait};
    EXPECT_EQ(control->currentMode("TEST", mode), DisplayChange::Unsupported);
    EXPECT_EQ((std::array{mode.width, mode.height, mode.orientation}), (std::array{1, 2, int(Portrait)}));
    EXPECT_EQ(control->rotate("TEST", Portrait, 1024, 1280), DisplayChange::Unsupported);
    EXPECT_EQ(control->changeResolution("TEST", 1920, 1080), DisplayChange::Unsupported);
    const auto test = gMonitors->Monitor(2);
    for (int orientation : {Landscape, Portrait}) {
        EXPECT_EQ(test->RotateDisplay(orientation), DisplayChange::Unsupported);
    }
    EXPECT_EQ(test->ChangeRes(1920, 1080), DisplayChange::Unsupported);
}

// A suite of its own, because googletest does not allow TEST and TEST_F to share a suite name.
class DualScreenRestore : public DatabaseTest {};

TEST_F(DualScreenRestore, FailedRestoreIsReportedAndReturned) {
    ScopedRecordingMsgBox box;
    ScopedMonitors monitors;
    // The calibrated size differs from TEST's 1280 x 1024, so a mode change is needed; it fails
    // and one message is recorded. With the matching size the result is success, and the count
    // stays at one.
    monitors.calibratedAt(1920, 1080);
    EXPECT_EQ(RestoreTestResolution(2), DisplayChange::Unsupported);
    EXPECT_EQ(box->shown().size(), 1u);
    monitors.calibratedAt(1280, 1024);
    EXPECT_EQ(RestoreTestResolution(2), DisplayChange::Successful);
    EXPECT_EQ(box->shown().size(), 1u);
}
