#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include "composedwindowtest.h"
#include "platform/picturesurface.h"
#include "screens/frmposter.h"

// The composed chart window worked from the keyboard and the remote control.

namespace {

constexpr int32_t kMark = 0x00FF00;

void mark(frmPosterComposed* f) {
    f->picPoster->PSet(0, 0, kMark);
}

bool redrawn(frmPosterComposed* f) {
    return f->picPoster->Point(0, 0) != kMark;
}

}  // namespace

// The three Enters: the target starts, the mark is taken from where it is and it goes on, the third
// stops it and ends the measurement with the mark; each tick redraws and moves the target.
TEST_F(ComposedWindow, TheThreeEntersMeasureTheBlindSpot) {
    frmPosterComposed* f = openComposed(eye(0, false));
    CPosterComposed& p = f->poster();
    press(f, Qt::Key_Return);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_FALSE(f->blindSpotMarked());
    mark(f);
    const double before = p.BlindTestCurrentXTwips();
    QMetaObject::invokeMethod(f->Timer1, "timeout");
    EXPECT_TRUE(redrawn(f));
    EXPECT_NE(p.BlindTestCurrentXTwips(), before);
    const double at = p.BlindTestCurrentXTwips();
    press(f, Qt::Key_Return);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_TRUE(f->blindSpotMarked());
    EXPECT_DOUBLE_EQ(f->markedTargetX(), at);
    box->clear();
    box->answer(vbmsg::vbNo);
    press(f, Qt::Key_Return);
    EXPECT_FALSE(f->Timer1->isActive());
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbInformation);
    EXPECT_EQ(f->currentTestType(), 8);
    // A new measurement starts with the next Enter.
    press(f, Qt::Key_Return);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_FALSE(f->blindSpotMarked());
}

// The size keys move the size bar the same way in both tests, up to its ends and no further.
TEST_F(ComposedWindow, TheSizeKeysRunTheSameWayInBothTests) {
    const struct {
        Qt::Key key;
        int32_t fromMin;
        int32_t fromMax;
    } keys[] = {{Qt::Key_Up, 1, 0},         {Qt::Key_Down, 0, -1},
                {Qt::Key_PageUp, 99, 0},    {Qt::Key_MediaPrevious, 99, 0},
                {Qt::Key_PageDown, 0, -99}, {Qt::Key_MediaNext, 0, -99}};
    for (bool nearChart : {false, true}) {
        SCOPED_TRACE(nearChart);
        frmPosterComposed* f = nearChart ? openNearChart() : openComposed(eye(0, false));
        const int32_t min = f->scrollSize->Min();
        const int32_t max = f->scrollSize->Max();
        ASSERT_LT(min, max);
        for (const auto& k : keys) {
            SCOPED_TRACE(int(k.key));
            for (int32_t start : {min, max}) {
                f->scrollSize->setLogicalValue(start);
                mark(f);
                press(f, k.key);
                const int32_t step = start == min ? k.fromMin : k.fromMax;
                const int32_t expected = std::clamp(start + step, min, max);
                EXPECT_EQ(f->scrollSize->Value(), expected) << start;
                EXPECT_EQ(redrawn(f), expected != start) << start;
            }
        }
        f->unloadWindow();
        FormRegistry::unloadAll();
    }
}

// Escape does nothing; media Stop toggles the inversion, which sets the test up again.
TEST_F(ComposedWindow, EscapeDoesNothingAndMediaStopInverts) {
    frmPosterComposed* f = openNearChart();
    mark(f);
    box->clear();
    press(f, Qt::Key_Escape);
    EXPECT_TRUE(f->isLoaded());
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(redrawn(f));
    EXPECT_TRUE(box->shown().empty());

    const int32_t background = f->picSelPosterColor->BackColor();
    const int32_t text = f->picSelTextColor->BackColor();
    press(f, Qt::Key_MediaStop);
    EXPECT_TRUE(f->chkInvert->isChecked());
    EXPECT_TRUE(f->invertedColours());
    EXPECT_TRUE(redrawn(f));
    EXPECT_EQ(f->poster().PosterBackColor(), text);
    EXPECT_EQ(box->shown().back().prompt, GetLabel(33) + " " + vb::CStr(2.5) + " m");
    press(f, Qt::Key_MediaStop);
    EXPECT_FALSE(f->invertedColours());
    EXPECT_EQ(f->poster().PosterBackColor(), background);
}

// The contrast keys step the near chart's letters through the gradient, not past its ends.
TEST_F(ComposedWindow, TheContrastKeysStepTheGradient) {
    frmPosterComposed* f = openNearChart();
    const int32_t start = f->poster().LetterForeColor();
    press(f, Qt::Key_VolumeUp);
    EXPECT_EQ(f->scrollContrast->value(), 1);
    EXPECT_EQ(f->lblContrastValue->text(), "10");
    EXPECT_NE(f->poster().LetterForeColor(), start);
    press(f, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(f->scrollContrast->value(), 0);
    EXPECT_EQ(f->poster().LetterForeColor(), start);
    press(f, Qt::Key_VolumeDown);
    EXPECT_EQ(f->scrollContrast->value(), 0);
}

// Test-bar mode: "8" restarts the blind spot with the eye dialog, "1" sets a test this window does not
// draw and stops the timer, "9" matches no button. Optotype-bar mode in the near chart: "1" to "7" choose
// the sets, "8" and "9" do nothing.
TEST_F(ComposedWindow, TheDigitsInBothBarModes) {
    frmPosterComposed* f = openNearChart();
    ASSERT_EQ(f->barMode(), 0);
    typePound(f);
    EXPECT_EQ(f->barMode(), 1);
    EXPECT_TRUE(f->picBottom->isVisible());
    const struct {
        char digit;
        int32_t optotype;
    } sets[] = {{'3', 3}, {'8', 3}, {'9', 3}, {'7', 7}, {'1', 1}};
    for (const auto& k : sets) {
        SCOPED_TRACE(k.digit);
        type(f, k.digit);
        EXPECT_EQ(f->currentOptotype(), k.optotype);
        EXPECT_EQ(f->poster().OptoType(), k.optotype);
        EXPECT_EQ(f->currentTestType(), 9);
    }

    type(f, '(');
    EXPECT_EQ(f->barMode(), 0);
    EXPECT_TRUE(f->picTop->isVisible());
    mark(f);
    type(f, '9');
    EXPECT_EQ(f->currentTestType(), 9);
    EXPECT_FALSE(redrawn(f));
    f->Timer1->start();
    type(f, '1');
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(f->currentTestType(), 1);
    EXPECT_FALSE(redrawn(f));
    EXPECT_EQ(f->lastTestButton(), 0);

    const size_t asked = dialogs.asked().size();
    dialogs.then(eye(1, false));
    type(f, '8');
    EXPECT_EQ(dialogs.asked().size(), asked + 1);
    EXPECT_EQ(f->currentTestType(), 8);
    EXPECT_EQ(f->poster().TestType(), 8);
    EXPECT_TRUE(redrawn(f));
}

// A chosen colour becomes the box's and prepares and draws the near chart again in it; a cancelled
// dialog changes and shows nothing.
TEST_F(ComposedWindow, AColourChoiceRedrawsAndACancelChangesNothing) {
    frmPosterComposed* f = openNearChart();
    box->clear();
    mark(f);
    QTest::mouseClick(f->picSelPosterColor, Qt::LeftButton);
    ASSERT_EQ(files->asked.size(), 1u);
    EXPECT_EQ(files->asked[0].kind, "color");
    EXPECT_FALSE(redrawn(f));
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(f->picSelPosterColor->BackColor(), gAppOptions->PosterColor());

    files->colors.push_back(0x00C0FFEE);
    QTest::mouseClick(f->picSelPosterColor, Qt::LeftButton);
    EXPECT_EQ(f->picSelPosterColor->BackColor(), 0x00C0FFEE);
    EXPECT_EQ(f->poster().PosterBackColor(), 0x00C0FFEE);
    EXPECT_TRUE(redrawn(f));
    EXPECT_EQ(f->scrollSize->Value(), f->poster().ScrollMax());
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(33) + " " + vb::CStr(2.5) + " m");

    files->colors.push_back(0x00102030);
    QTest::mouseClick(f->picSelTextColor, Qt::LeftButton);
    EXPECT_EQ(f->poster().ScaleForeColor(), 0x00102030);
}

// A press in the top strip with no bar open only stores the position; the bottom strip opens the
// optotype bar.
TEST_F(ComposedWindow, TheTopStripOpensNoBar) {
    frmPosterComposed* f = openNearChart();
    ASSERT_TRUE(f->barsHidden());
    QTest::mousePress(f->picPoster, Qt::LeftButton, Qt::NoModifier, QPoint(40, 3));
    QTest::mouseRelease(f->picPoster, Qt::LeftButton, Qt::NoModifier, QPoint(40, 3));
    EXPECT_FALSE(f->picTop->isVisible());
    EXPECT_EQ(f->lastMousePosition().y(), vb::CLng(3 * f->picPoster->unitsPerPixel()));
    QTest::mousePress(f->picPoster, Qt::LeftButton, Qt::NoModifier, QPoint(40, f->picPoster->height() - 3));
    EXPECT_TRUE(f->picBottom->isVisible());
}

// The exit item shows the chart window again when this window took its place, whatever the dual-monitor
// switch says; opened by itself (from the main menu), it shows no chart window.
TEST_F(ComposedWindow, TheExitItemShowsTheChartWindowOnlyWhereItTookItsPlace) {
    for (bool fromChart : {false, true}) {
        for (bool dual : {false, true}) {
            SCOPED_TRACE(testing::Message() << (fromChart ? "from the chart window" : "by itself")
                                            << (dual ? ", switch on" : ", switch off"));
            gDualMonitorEnabled = dual;
            frmPosterComposed* f = nullptr;
            if (fromChart) {
                frmPoster* chart = open(7);
                dialogs.then(eye(0, false));
                chart->menuItem("mnuBrisvueIni")->trigger();
                QApplication::processEvents();
                ASSERT_FALSE(chart->isVisible());
                f = FormRegistry::form<frmPosterComposed>();
            } else {
                f = openComposed(eye(0, false));
            }
            ASSERT_TRUE(f->isVisible());
            f->menuItem("mnuEsci")->trigger();
            QApplication::processEvents();
            EXPECT_FALSE(f->isLoaded());
            EXPECT_FALSE(f->isVisible());
            EXPECT_EQ(FormRegistry::form<frmPoster>()->isVisible(), fromChart);
            FormRegistry::unloadAll();
        }
    }
    gDualMonitorEnabled = false;
}

// The chart window's exercise item shows this window in its place and unloads the chart window.
TEST_F(ComposedWindow, TheChartWindowsExerciseItemOpensThisWindow) {
    frmPoster* chart = open(7);
    dialogs.then(eye(0, false));
    chart->menuItem("mnuBrisvueIni")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(chart->isLoaded());
    frmPosterComposed* f = FormRegistry::form<frmPosterComposed>();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowModality(), Qt::NonModal);
    EXPECT_EQ(f->currentTestType(), 8);
    EXPECT_EQ(dialogs.asked().back(), "frmSelTestEyeWithOption");
}
