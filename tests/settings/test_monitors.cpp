/*
 * Checks how monitors are listed, looked up, turned and set back to the calibrated resolution,
 * without touching a real display. Fake screens supply the geometry, and a recording display mode
 * control notes each requested change and answers with the codes a test gives it. Most tests walk
 * a table of cases, building new fakes for each row so that no state leaks between rows. The later
 * tests cover RestoreTestResolution, which compares the calibrated size with the monitor's present
 * one, and the message boxes shown when a restore or a turn fails. The test of repeated failures
 * is the exception: its steps share state and depend on their order.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "core/generale.h"
#include "platform/displaymodecontrol.h"
#include "settings/cmonitor.h"
#include "settings/cmonitors.h"
#include "settings/mmonitors.h"
#include "support/databasefixture.h"
#include "support/fakescreens.h"
#include "support/recordingdisplaymodecontrol.h"
#include "support/recordingmsgbox.h"
#include "support/scopedmonitors.h"

using Call = RecordingDisplayModeControl::Call;

// The work area is copied apart from the full rectangle, so a task bar at the left moves WorkLeft
// to 40 and cuts WorkWidth to 1880 while Left and Width stay 0 and 1920. The last row has a
// monitor left of and above the origin, whose negative coordinates must survive unchanged.
TEST(cMonitor, InitCopiesTheRectanglesOfItsHandle) {
    const struct {
        QRect geometry;
        QRect work;
        bool primary;
        int left, top, width, height, workLeft, workTop, workWidth, workHeight;
    } cases[] = {
        // Task bar of 40 pixels at the bottom, then at the left.
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 0, 0, 1920, 1080, 0, 0, 1920, 1040},
        {{0, 0, 1920, 1080}, {40, 0, 1880, 1080}, true, 0, 0, 1920, 1080, 40, 0, 1880, 1080},
        {{-1280, -200, 1280, 1024},
         {-1280, -200, 1280, 1024},
         false,
         -1280,
         -200,
         1280,
         1024,
         -1280,
         -200,
         1280,
         1024},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        const MonitorHandle h = screens->add("DP-1", k.geometry, k.work, k.primary).handle;
        cMonitor m;
        m.Init(h);
        EXPECT_EQ(m.hMonitor(), h);
        EXPECT_EQ(m.Name(), "DP-1");
        EXPECT_EQ(m.IsPrimary(), k.primary);
        EXPECT_EQ((std::array{m.Left(), m.Top(), m.Width(), m.Height()}),
                  (std::array{k.left, k.top, k.width, k.height}));
        EXPECT_EQ((std::array{m.WorkLeft(), m.WorkTop(), m.WorkWidth(), m.WorkHeight()}),
                  (std::array{k.workLeft, k.workTop, k.workWidth, k.workHeight}));
    }
}

// Init keeps the handle it was given even if no screen has it. The name stays empty and the sizes
// 0, so a caller can't tell from hMonitor() alone whether the monitor was found.
TEST(cMonitor, UnknownHandleLeavesItEmpty) {
    ScopedFakeScreens screens;
    screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
    cMonitor m;
    m.Init(9999);
    EXPECT_EQ(m.hMonitor(), 9999);
    EXPECT_TRUE(m.Name().isEmpty());
    EXPECT_FALSE(m.IsPrimary());
    EXPECT_EQ((std::array{m.Left(), m.Top(), m.Width(), m.Height(), m.WorkWidth(), m.WorkHeight()}),
              (std::array{0, 0, 0, 0, 0, 0}));
}

// A request is made only if the present shape differs from the one wanted, and it carries the
// present size with its sides exchanged: 1920 x 1080 to Portrait asks for 1080 x 1920. A square
// 1024 x 1024 gets no request for Portrait, although its mode is entered as Landscape.
TEST(cMonitor, RotateDisplayAsksForTheSizeOfTheTargetOrientation) {
    const struct {
        int width, height;  // shown now
        int orientation;
        bool asks;
        int askedWidth, askedHeight;
    } cases[] = {
        {1920, 1080, Portrait, true, 1080, 1920},  {1920, 1080, Landscape, false, 0, 0},
        {1080, 1920, Landscape, true, 1920, 1080}, {1080, 1920, Portrait, false, 0, 0},
        {1280, 1024, Portrait, true, 1024, 1280},  {1024, 1280, Landscape, true, 1280, 1024},
        {2560, 1440, Portrait, true, 1440, 2560},  {3840, 2160, Landscape, false, 0, 0},
        {1200, 1920, Portrait, false, 0, 0},       {1024, 1024, Portrait, false, 0, 0},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        ScopedRecordingDisplayModeControl control;
        cMonitor m;
        m.Init(screens->add("HDMI-1", {1920, 0, k.width, k.height}).handle);
        // Modes are looked up by output name, so the key has to equal the name the screen was
        // added with.
        control->modes["HDMI-1"] = {k.width, k.height, k.width >= k.height ? Landscape : Portrait};
        // Having nothing to do counts as success too, so the return value alone does not show
        // whether a request was made; the recorded changes do.
        EXPECT_EQ(m.RotateDisplay(k.orientation), DisplayChange::Successful);
        std::vector<Call> expected;
        if (k.asks) {
            expected.push_back({"rotate", "HDMI-1", k.orientation, k.askedWidth, k.askedHeight});
        }
        EXPECT_EQ(control->changes(), expected) << k.width << "x" << k.height << " to " << k.orientation;
    }
}

// The stored rectangle says landscape while the current mode says portrait. The first call
// therefore asks for nothing, which it would not do if it went by the rectangle. The third call
// asks again because the turn before it left the recorded mode in landscape.
TEST(cMonitor, RotateDisplayReadsTheModeShownNowNotTheStoredRectangle) {
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
    cMonitor m;
    m.Init(screens->add("HDMI-1", {1920, 0, 1920, 1080}).handle);
    control->modes["HDMI-1"] = {1080, 1920, Portrait};
    EXPECT_EQ(m.RotateDisplay(Portrait), DisplayChange::Successful);
    EXPECT_EQ(m.RotateDisplay(Landscape), DisplayChange::Successful);
    EXPECT_EQ(m.RotateDisplay(Portrait), DisplayChange::Successful);
    EXPECT_EQ(control->changes(), (std::vector<Call>{{"rotate", "HDMI-1", Landscape, 1920, 1080},
                                                     {"rotate", "HDMI-1", Portrait, 1080, 1920}}));
}

// Codes from the platform pass through unchanged. An output without a known mode gives NoOutput,
// and an orientation of 2 or -1 gives BadParam, both before any request goes out. Those rows have
// Successful as the prepared answer, so the code they return can't have come from the control.
TEST(cMonitor, RotateDisplayReturnsWhatThePlatformAnswers) {
    const struct {
        int orientation;
        bool outputKnown;
        int answer;
        int expected;
        size_t changes;
    } cases[] = {
        {Portrait, true, DisplayChange::Failed, DisplayChange::Failed, 1},
        {Portrait, true, DisplayChange::BadMode, DisplayChange::BadMode, 1},
        {Portrait, true, DisplayChange::Restart, DisplayChange::Restart, 1},
        {Portrait, false, DisplayChange::Successful, DisplayChange::NoOutput, 0},
        {2, true, DisplayChange::Successful, DisplayChange::BadParam, 0},
        {-1, true, DisplayChange::Successful, DisplayChange::BadParam, 0},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        ScopedRecordingDisplayModeControl control;
        cMonitor m;
        m.Init(screens->add("HDMI-1", {0, 0, 1920, 1080}).handle);
        if (k.outputKnown) {
            control->modes["HDMI-1"] = {1920, 1080, Landscape};
        }
        control->results = {k.answer};
        EXPECT_EQ(m.RotateDisplay(k.orientation), k.expected) << k.orientation << " " << k.answer;
        EXPECT_EQ(control->changes().size(), k.changes);
    }
}

// A fraction of exactly one half goes to the even neighbour: 1024.5 gives 1024 and 767.5 gives
// 768, while 766.5 gives 766. Rounding halves upwards would give 1025 and 767 instead. Other
// fractions go to the nearest whole number, as 1080.6 to 1081.
TEST(cMonitor, ChangeResRoundsTiesToEvenAndReturnsTheResult) {
    const struct {
        float width, height;
        int answer;
        int askedWidth, askedHeight;
    } cases[] = {
        {1024.5f, 767.5f, DisplayChange::Successful, 1024, 768},
        {1023.5f, 766.5f, DisplayChange::Successful, 1024, 766},
        {1920.4f, 1080.6f, DisplayChange::BadMode, 1920, 1081},
        {1280, 1024, DisplayChange::Failed, 1280, 1024},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        ScopedRecordingDisplayModeControl control;
        cMonitor m;
        m.Init(screens->add("DP-2", {0, 0, 800, 600}).handle);
        control->results = {k.answer};
        EXPECT_EQ(m.ChangeRes(k.width, k.height), k.answer);
        // A resolution request is recorded with -1 in the place where a turn has its orientation.
        EXPECT_EQ(control->changes(),
                  (std::vector<Call>{{"resolution", "DP-2", -1, k.askedWidth, k.askedHeight}}));
    }
}

// Indexes start at 1 and follow the order in which the platform lists the screens; the primary
// monitor is not moved to the front and sits at 2 here. Indexes outside 1 to 3 give a null
// pointer.
TEST(cMonitors, ListKeepsThePlatformOrderAndSharesItsObjects) {
    ScopedFakeScreens screens;
    const MonitorHandle left = screens->add("DP-1", {-1280, 0, 1280, 1024}).handle;
    const MonitorHandle primary = screens->add("DP-2", {0, 0, 1920, 1080}, {}, true).handle;
    const MonitorHandle right = screens->add("DP-3", {1920, -300, 1080, 1920}).handle;
    cMonitors monitors;
    ASSERT_EQ(monitors.MonitorCount(), 3);
    EXPECT_EQ(monitors.DisplayMonitorCount(), 3);
    EXPECT_EQ(monitors.Monitor(1)->hMonitor(), left);
    EXPECT_EQ(monitors.Monitor(2)->hMonitor(), primary);
    EXPECT_TRUE(monitors.Monitor(2)->IsPrimary());
    EXPECT_EQ(monitors.Monitor(3)->hMonitor(), right);
    // Asking twice gives the same object, so callers that keep the pointer share one monitor.
    EXPECT_EQ(monitors.Monitor(2), monitors.Monitor(2));
    for (int index : {0, -1, 4, 100}) {
        EXPECT_EQ(monitors.Monitor(index), nullptr) << index;
    }
}

// The virtual screen is the smallest rectangle around all monitors. In the third row it runs from
// x = -1280 to 1920, 3200 wide, and from y = 0 to 100 + 1024 = 1124. In the fourth it starts at y
// = -300 and ends at 1620, giving a height of 1920. Without monitors all four values are 0.
TEST(cMonitors, VirtualScreen) {
    const struct {
        std::vector<QRect> rects;
        int left, top, width, height;
    } cases[] = {
        {{{0, 0, 1920, 1080}}, 0, 0, 1920, 1080},
        {{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 0, 0, 3200, 1080},
        {{{0, 0, 1920, 1080}, {-1280, 100, 1280, 1024}}, -1280, 0, 3200, 1124},
        {{{0, 0, 1920, 1080}, {1920, -300, 1080, 1920}}, 0, -300, 3000, 1920},
        {{}, 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        for (const QRect& r : k.rects) {
            screens->add("X", r);
        }
        cMonitors monitors;
        EXPECT_EQ((std::array{monitors.VirtualScreenLeft(), monitors.VirtualScreenTop(),
                              monitors.VirtualScreenWidth(), monitors.VirtualScreenHeight()}),
                  (std::array{k.left, k.top, k.width, k.height}));
    }
}

// The answer is an int, 1 or 0. A single monitor counts as the same, and one differing depth is
// enough for 0, even in last place.
TEST(cMonitors, AllMonitorsSameComparesTheColourFormats) {
    const struct {
        std::vector<int> depths;
        int expected;
    } cases[] = {{{24}, 1}, {{24, 24}, 1}, {{24, 30}, 0}, {{32, 32, 16}, 0}};
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        for (int depth : k.depths) {
            screens->add("X", {0, 0, 10, 10}, {}, false, depth);
        }
        EXPECT_EQ(cMonitors().AllMonitorsSame(), k.expected);
    }
}

TEST(cMonitors, ListFollowsThePlatform) {
    ScopedFakeScreens screens;
    screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
    cMonitors monitors;
    // Held across the changes below to show that attaching another screen does not invalidate a
    // monitor already handed out.
    const auto first = monitors.Monitor(1);
    EXPECT_EQ(monitors.Monitor(2), nullptr);

    const MonitorHandle attached = screens->add("DP-2", {1920, 0, 1280, 1024}).handle;
    EXPECT_EQ(monitors.DisplayMonitorCount(), 2);
    ASSERT_EQ(monitors.MonitorCount(), 2);
    EXPECT_EQ(monitors.Monitor(2)->hMonitor(), attached);
    EXPECT_EQ(first->Width(), 1920);

    // A turned monitor keeps its handle and its object, which shows the new size.
    const auto test = monitors.Monitor(2);
    // Only the rectangles change and the handle stays, as happens when a monitor is turned. The
    // object fetched before the change must report the new size, with no new list built.
    screens->list[1].geometry = {1920, 0, 1024, 1280};
    screens->list[1].workArea = {1920, 0, 1024, 1240};
    EXPECT_EQ(monitors.Monitor(2), test);
    EXPECT_EQ((std::array{test->Width(), test->Height(), test->WorkHeight()}),
              (std::array{1024, 1280, 1240}));

    // The list drops a detached screen at once, but the pointer held by the test keeps its object
    // alive, and that still gives the last known name.
    screens->list.pop_back();
    EXPECT_EQ(monitors.MonitorCount(), 1);
    EXPECT_EQ(monitors.Monitor(2), nullptr);
    EXPECT_EQ(test->Name(), "DP-2");
}

// Left and top edges belong to a monitor, right and bottom edges do not: with A 1920 wide, x =
// 1919 is in A and x = 1920 in B. Points in gaps find nothing, such as (1920, 1024) just below B,
// or (-1, 0), since C ends at y = -1. The 0 in the table stands for a null result.
TEST(cMonitors, MonitorForPoint) {
    ScopedFakeScreens screens;
    const MonitorHandle a = screens->add("A", {0, 0, 1920, 1080}, {}, true).handle;
    const MonitorHandle b = screens->add("B", {1920, 0, 1280, 1024}).handle;
    const MonitorHandle c = screens->add("C", {-1024, -768, 1024, 768}).handle;
    const struct {
        int x, y;
        MonitorHandle expected;
    } cases[] = {
        {0, 0, a},        {1919, 1079, a}, {1920, 0, b},    {3199, 1023, b}, {-1, -1, c},
        {-1024, -768, c}, {3200, 0, 0},    {1920, 1024, 0}, {0, 1080, 0},    {-1, 0, 0},
    };
    cMonitors monitors;
    for (const auto& k : cases) {
        const auto m = monitors.MonitorForPoint(k.x, k.y);
        EXPECT_EQ(m ? m->hMonitor() : 0, k.expected) << k.x << "," << k.y;
    }
    // A new object each time, not the list's.
    EXPECT_NE(monitors.MonitorForPoint(0, 0).get(), monitors.Monitor(1).get());
    EXPECT_EQ(monitors.MonitorForPoint(2000, 10)->Width(), 1280);
}

// The overlapping area decides, not the window's corner. At x = 1700 a window 600 wide has 220
// columns on A and 380 on B, so B wins. At (1800, 900) A holds 120 x 180 = 21600 pixels and B 480
// x 124 = 59520. A window that touches no monitor gives null, with no fallback to the nearest or
// primary one.
TEST(cMonitors, MonitorForWindowTakesTheLargestPart) {
    ScopedFakeScreens screens;
    const MonitorHandle a = screens->add("A", {0, 0, 1920, 1080}, {}, true).handle;
    const MonitorHandle b = screens->add("B", {1920, 0, 1280, 1024}).handle;
    const struct {
        QRect frame;
        MonitorHandle expected;
    } cases[] = {
        {{100, 100, 600, 400}, a},   {{2000, 100, 600, 400}, b},  {{1700, 100, 600, 400}, b},
        {{1500, 100, 600, 400}, a},  {{1800, 900, 600, 400}, b},  {{5000, 5000, 600, 400}, 0},
        {{-700, -500, 600, 400}, 0}, {{-10, -10, 1940, 1100}, a},
    };
    cMonitors monitors;
    for (const auto& k : cases) {
        QWidget window;
        window.setGeometry(k.frame);
        const auto m = monitors.MonitorForWindow(&window);
        EXPECT_EQ(m ? m->hMonitor() : 0, k.expected) << k.frame.x() << "," << k.frame.y();
    }
    EXPECT_EQ(monitors.MonitorForWindow(nullptr), nullptr);
}

namespace {

// One restore: the calibrated size, the rectangle of the test monitor, and the request expected,
// if any.
struct RestoreCase {
    int resWidth, resHeight;
    QRect monitor;
    bool asks;
    int askedWidth, askedHeight;
};

}  // namespace

// A calibrated side of -1 or 0 means there is nothing to restore. Otherwise the calibrated size is
// first put in the monitor's own orientation: 1920 x 1080 matches a monitor standing at 1080 x
// 1920, so nothing is asked, while one at 1024 x 1280 is asked for 1080 x 1920.
TEST(RestoreTestResolution, ChangesOnlyWhenTheSizeDiffers) {
    const RestoreCase cases[] = {
        {-1, 1080, {1920, 0, 1280, 1024}, false, 0, 0},
        {1920, -1, {1920, 0, 1280, 1024}, false, 0, 0},
        {-1, -1, {1920, 0, 1280, 1024}, false, 0, 0},
        {0, 0, {1920, 0, 1280, 1024}, false, 0, 0},
        {1920, 1080, {1920, 0, 1920, 1080}, false, 0, 0},
        {1920, 1080, {1920, 0, 1080, 1920}, false, 0, 0},
        {1920, 1080, {1920, 0, 1280, 1024}, true, 1920, 1080},
        {1920, 1080, {1920, 0, 1024, 1280}, true, 1080, 1920},
        {1920, 1080, {1920, 0, 1920, 1200}, true, 1920, 1080},
        {2560, 1440, {1920, 0, 2560, 1600}, true, 2560, 1440},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        ScopedRecordingDisplayModeControl control;
        screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
        screens->add("DP-2", k.monitor);
        ScopedMonitors monitors;
        monitors.calibratedAt(k.resWidth, k.resHeight);
        // Index 2 is DP-2. DP-1 already has 1920 x 1080, so a restore aimed at the wrong monitor
        // would show up in the recorded requests.
        EXPECT_EQ(RestoreTestResolution(2), DisplayChange::Successful);
        std::vector<Call> expected;
        if (k.asks) {
            expected.push_back({"resolution", "DP-2", -1, k.askedWidth, k.askedHeight});
        }
        EXPECT_EQ(control->changes(), expected)
            << k.resWidth << "x" << k.resHeight << " on " << k.monitor.width() << "x" << k.monitor.height();
    }
}

// A successful answer is not remembered as done. The fake screen keeps its 1280 x 1024 after the
// first request, so the second call asks again; only when the geometry really is 1920 x 1080 do
// the requests stop, leaving the count at 2.
TEST(RestoreTestResolution, AsksAgainWhileTheMonitorStillDiffers) {
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
    screens->add("DP-1", {0, 0, 1280, 1024}, {}, true);
    ScopedMonitors monitors;
    monitors.calibratedAt(1920, 1080);
    control->results = {DisplayChange::Successful};
    EXPECT_EQ(RestoreTestResolution(1), DisplayChange::Successful);
    EXPECT_EQ(RestoreTestResolution(1), DisplayChange::Successful);
    EXPECT_EQ(control->changes().size(), 2u);
    screens->list[0].geometry = {0, 0, 1920, 1080};
    EXPECT_EQ(RestoreTestResolution(1), DisplayChange::Successful);
    EXPECT_EQ(control->changes().size(), 2u);
}

TEST(RestoreTestResolution, MissingMonitorOrStoreChangesNothing) {
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
    screens->add("DP-1", {0, 0, 1280, 1024}, {}, true);
    {
        // Lives only inside this block, so the last restore below runs after the scoped monitors
        // are gone and must still return Successful.
        ScopedMonitors monitors;
        monitors.calibratedAt(1920, 1080);
        for (int index : {0, 2, 3}) {
            EXPECT_EQ(RestoreTestResolution(index), DisplayChange::Successful);
        }
    }
    EXPECT_EQ(RestoreTestResolution(1), DisplayChange::Successful);
    // Looks at the complete call list rather than changes(), so no other kind of call may have
    // been made either.
    EXPECT_TRUE(control->calls.empty());
}

// Tests in which a message can be shown run on the database fixture; the restores above it all
// return Successful.
class DisplayChangeReport : public DatabaseTest {};

TEST_F(DisplayChangeReport, FailedRestoreIsReturnedAndShown) {
    const struct {
        int answer;
        size_t boxes;
    } cases[] = {{DisplayChange::Successful, 0}, {DisplayChange::BadMode, 1}, {DisplayChange::Failed, 1}};
    for (const auto& k : cases) {
        // Screens and monitor list are new for each row, so a failure told in one row can't
        // silence the message expected in the next.
        ScopedFakeScreens screens;
        ScopedRecordingDisplayModeControl control;
        ScopedRecordingMsgBox box;
        screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
        screens->add("DP-2", {1920, 0, 1280, 1024});
        ScopedMonitors monitors;
        monitors.calibratedAt(1920, 1080);
        control->results = {k.answer};
        EXPECT_EQ(RestoreTestResolution(2), k.answer);
        ASSERT_EQ(box->shown().size(), k.boxes);
        if (k.boxes) {
            // The message names the calibrated size, not the present one of the monitor, followed
            // by the code. This test leaves gLangCode alone and expects the Italian text.
            EXPECT_EQ(box->shown()[0].prompt,
                      QStringLiteral("Il monitor di test non è stato riportato alla risoluzione della "
                                     "calibrazione 1920 x 1080.\n(codice %1)")
                          .arg(k.answer));
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbExclamation);
            EXPECT_EQ(box->shown()[0].title, "Veltrix");
        }
    }
}

// Every test run asks for the restore again; a monitor that refuses it refuses each time, and the examiner
// is told once. A failure of its own (another code, calibration or monitor size, a new monitor list, or one
// after a restore that worked) is told again.
TEST_F(DisplayChangeReport, AFailureThatPersistsIsToldOnce) {
    ScopedFakeScreens screens;
    ScopedRecordingDisplayModeControl control;
    ScopedRecordingMsgBox box;
    screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
    screens->add("DP-2", {1920, 0, 1280, 1024});
    // Held by pointer because the last step has to destroy it and make another while the test is
    // running.
    auto monitors = std::make_unique<ScopedMonitors>();
    monitors->calibratedAt(1920, 1080);
    struct Step {
        const char* name;
        std::function<void()> change;
        int answer;
        bool told;
    };
    // Each step builds on what the earlier ones left behind, so their order matters. "set back"
    // gets a Successful answer but the fake keeps its 1024 x 768, which is why the following step
    // still asks, and its failure is told although the same code was told before.
    const Step steps[] = {
        {"refused", [] {}, DisplayChange::BadMode, true},
        {"refused again", [] {}, DisplayChange::BadMode, false},
        {"another code", [] {}, DisplayChange::Failed, true},
        {"that code again", [] {}, DisplayChange::Failed, false},
        {"another calibration", [&] { monitors->calibratedAt(1600, 900); }, DisplayChange::Failed, true},
        {"the monitor at another size",
         [&] {
             screens->list[1].geometry = {1920, 0, 1024, 768};
         },
         DisplayChange::Failed, true},
        {"that size again", [] {}, DisplayChange::Failed, false},
        {"set back", [] {}, DisplayChange::Successful, false},
        {"refused after it was set back", [] {}, DisplayChange::Failed, true},
        {"a new monitor list",
         [&] {
             // The old object must be gone before its successor is made. A plain assignment would
             // construct the new one first and run the old one's destructor afterwards. The
             // calibration is again 1600 x 900, so the list is the only thing that differs from
             // the step before.
             monitors.reset();
             monitors = std::make_unique<ScopedMonitors>();
             monitors->calibratedAt(1600, 900);
         },
         DisplayChange::Failed, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        box->clear();
        control->calls.clear();
        control->results = {step.answer};
        EXPECT_EQ(RestoreTestResolution(2), step.answer);
        // Staying quiet must not mean giving up: the request goes out on every step, including
        // those where no message is expected.
        EXPECT_EQ(control->changes().size(), 1u);
        EXPECT_EQ(box->shown().size(), step.told ? 1u : 0u);
    }
}

TEST_F(DisplayChangeReport, FailedTurnIsShown) {
    ScopedRecordingMsgBox box;
    // Selects the English text, which the prompt below is compared with.
    gLangCode = QStringLiteral("EN");
    ReportRotateFailure(DisplayChange::Successful);
    EXPECT_TRUE(box->shown().empty());
    // Unsupported has the value -11, which appears in the message as the code; Successful before
    // it must show no box.
    ReportRotateFailure(DisplayChange::Unsupported);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, "The test monitor could not be turned.\n(code -11)");
}
