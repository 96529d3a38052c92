/*
 * Checks where a window's outer frame lands when it is centred on the test monitor or moved there
 * with a reference window's offset. A case describes fake screens, sets up the monitor list after
 * them, places the window and compares frameGeometry() with hand-computed pixels. The screens have
 * to come first so that the list describes them. Expected positions refer to the frame and not the
 * client area, which is why the helper sizes windows by their frame.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <memory>

#include "core/generale.h"
#include "settings/testmonitorplacement.h"
#include "support/fakescreens.h"
#include "support/scopedmonitors.h"

namespace {

// A hidden top-level window whose outer frame has that size (the platform's frame margins measured first).
std::unique_ptr<QWidget> windowWithFrame(QSize frame) {
    // Margins are known only once the window has been shown, so it is shown at a throwaway size,
    // measured and hidden again. With margins of 4 x 30, a 600 x 400 frame needs a client size of
    // 596 x 370. Hiding it lets the tests prove that placement shows the window.
    auto w = std::make_unique<QWidget>();
    w->resize(200, 200);
    w->show();
    QApplication::processEvents();
    const QSize margins = w->frameGeometry().size() - w->size();
    w->hide();
    w->resize(frame - margins);
    return w;
}

// A reference window that is never shown: its frame is its geometry.
std::unique_ptr<QWidget> referenceAt(QPoint topLeft) {
    auto r = std::make_unique<QWidget>();
    r->setGeometry(QRect(topLeft, QSize(300, 200)));
    return r;
}

}  // namespace

// The spare space is halved: 1920 + (1920 - 600) / 2 = 2580 across and (1040 - 400) / 2 = 320
// down, using the work height of 1040 and not the screen's 1080. An odd remainder rounds down, so
// a width of 1259 gives 330. A frame larger than the area is pinned to its left or top edge
// instead of starting outside it.
TEST(CenterOnTestMonitor, CentresTheFrameInTheWorkArea) {
    const struct {
        QSize frame;
        bool visibleBefore;
        QPoint topLeft;
    } cases[] = {
        {{600, 400}, false, {2580, 320}},  {{600, 400}, true, {2580, 320}},
        {{2000, 400}, false, {1920, 320}}, {{1259, 400}, false, {1920 + 330, 320}},
        {{600, 1500}, false, {2580, 0}},   {{1920, 1040}, false, {1920, 0}},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        screens->add("DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true);
        screens->add("DP-2", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040});
        ScopedMonitors monitors;
        auto window = windowWithFrame(k.frame);
        if (k.visibleBefore) {
            window->show();
        }
        const auto reference = referenceAt({100, 100});
        CenterOnTestMonitor(window.get(), reference.get());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->frameGeometry(), QRect(k.topLeft, k.frame))
            << k.frame.width() << "x" << k.frame.height();
    }
}

// With a single screen the window is centred there: (1280 - 600) / 2 = 340 and (984 - 400) / 2 =
// 292.
TEST(CenterOnTestMonitor, WithoutATestMonitorUsesTheOneThatExists) {
    ScopedFakeScreens screens;
    screens->add("DP-1", {0, 0, 1280, 1024}, {0, 0, 1280, 984}, true);
    ScopedMonitors monitors;
    auto window = windowWithFrame({600, 400});
    CenterOnTestMonitor(window.get(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(340, 292));
}

TEST(CenterOnTestMonitor, ShowsAWindowNeverShownBefore) {
    ScopedFakeScreens screens;
    screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
    screens->add("DP-2", {1920, 0, 1280, 1024});
    ScopedMonitors monitors;
    QWidget window;
    window.resize(500, 300);
    CenterOnTestMonitor(&window, nullptr);
    ASSERT_TRUE(window.isVisible());
    // The margins of a window never shown before cannot be known in advance, so the expected
    // position is worked out from the frame it ends up with. Its client size must stay as
    // requested.
    const QRect frame = window.frameGeometry();
    EXPECT_EQ(frame.left(), 1920 + (1280 - frame.width()) / 2);
    EXPECT_EQ(frame.top(), (1024 - frame.height()) / 2);
    EXPECT_EQ(window.size(), QSize(500, 300));
}

// The offset is taken from the reference's own monitor: at -1230 on DP-3, which starts at -1280,
// it is 50 and gives 1970. A negative offset becomes 32, while 0 is kept. An offset that would
// push the frame past the far edge is pulled back, so 1500, 700 becomes 3200 - 600 = 2600 and 1024
// - 400 = 624. A reference off all the screens gives 32 in both directions.
TEST(MoveToTestMonitor, KeepsTheReferenceOffset) {
    const struct {
        QPoint reference;
        QPoint topLeft;
    } cases[] = {
        {{200, 100}, {2120, 100}},      {{0, 0}, {1920, 0}},        {{-10, 100}, {1920 + 32, 100}},
        {{200, -4}, {2120, 32}},        {{-4, -4}, {1952, 32}},     {{1500, 700}, {2600, 624}},
        {{-1280 + 50, 60}, {1970, 60}}, {{9000, 9000}, {1952, 32}},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
        screens->add("DP-2", {1920, 0, 1280, 1024});
        screens->add("DP-3", {-1280, 0, 1280, 1024});
        ScopedMonitors monitors;
        auto window = windowWithFrame({600, 400});
        const auto reference = referenceAt(k.reference);
        MoveToTestMonitor(window.get(), reference.get());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->frameGeometry(), QRect(k.topLeft, QSize(600, 400)))
            << k.reference.x() << "," << k.reference.y();
    }
}

// There is no offset to carry over here, so the window is centred: on DP-2 at 1920 + (1280 - 600)
// / 2 and (1024 - 400) / 2 = 312, or on the single screen at 660, 340.
TEST(MoveToTestMonitor, CentresWhenTheReferenceIsOnTheTestMonitorOrThereIsNone) {
    const struct {
        bool secondMonitor;
        QPoint reference;
        QPoint topLeft;
    } cases[] = {
        {true, {2000, 100}, {1920 + 340, 312}},
        {false, {200, 100}, {660, 340}},
        {false, {9000, 9000}, {660, 340}},
    };
    for (const auto& k : cases) {
        ScopedFakeScreens screens;
        screens->add("DP-1", {0, 0, 1920, 1080}, {}, true);
        if (k.secondMonitor) {
            screens->add("DP-2", {1920, 0, 1280, 1024});
        }
        ScopedMonitors monitors;
        auto window = windowWithFrame({600, 400});
        const auto reference = referenceAt(k.reference);
        MoveToTestMonitor(window.get(), reference.get());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->frameGeometry().topLeft(), k.topLeft) << k.secondMonitor;
    }
}

TEST(TestMonitorPlacement, WithoutMonitorsTheWindowIsStillShown) {
    QWidget window;
    CenterOnTestMonitor(&window, nullptr);
    EXPECT_TRUE(window.isVisible());
    // Hidden again so that the second function has to show the window itself.
    window.hide();
    MoveToTestMonitor(&window, nullptr);
    EXPECT_TRUE(window.isVisible());
    // A null window must be tolerated; these calls pass simply by returning.
    CenterOnTestMonitor(nullptr, &window);
    MoveToTestMonitor(nullptr, &window);
}

TEST(PlacementOnTheOnlyScreen, CentresOnScreenOne) {
    // The plain offscreen platform has one screen.
    ScopedMonitors monitors;
    ASSERT_EQ(gMonitors->MonitorCount(), 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget reference;
    reference.setGeometry(10, 20, 100, 100);
    // Both functions share a signature and must agree here, because the reference already stands
    // on the only screen there is.
    for (const auto place : {&CenterOnTestMonitor, &MoveToTestMonitor}) {
        QWidget window;
        window.resize(300, 200);
        place(&window, &reference);
        QApplication::processEvents();
        ASSERT_TRUE(window.isVisible());
        const QRect frame = window.frameGeometry();
        EXPECT_EQ(frame.topLeft(), QPoint(screen.left() + (screen.width() - frame.width()) / 2,
                                          screen.top() + (screen.height() - frame.height()) / 2));
    }
}

// At 1400 x 1100 the frame exceeds the 1280 x 1024 screen both ways. The reference offset of 200,
// 100 is dropped, and the frame keeps its size.
TEST(MoveToTestMonitor, AWindowLargerThanTheTestMonitorStartsAtItsEdge) {
    ScopedFakeScreens screens;
    screens->add("DP-1", {0, 0, 1920, 1200}, {}, true);
    screens->add("DP-2", {1920, 0, 1280, 1024});
    ScopedMonitors monitors;
    auto window = windowWithFrame({1400, 1100});
    const auto reference = referenceAt({200, 100});
    MoveToTestMonitor(window.get(), reference.get());
    EXPECT_EQ(window->frameGeometry(), QRect(1920, 0, 1400, 1100));
}
