#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "chart/cposter.h"
#include "core/ctolvan.h"
#include "core/labels.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "posterwindowtest.h"
#include "screens/frmtestconsole.h"

// The chart window worked from a distance: the keys and the remote control's media keys reach the window
// before its controls, and the mouse opens the bars.

namespace {

constexpr int32_t kMark = 0x00FF00;

// Where the key goes: the control that has the focus, as the keyboard would send it.
QWidget* keyTarget(frmPoster* f) {
    return f->focusWidget() ? f->focusWidget() : f;
}

void press(frmPoster* f, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyTarget(f), key, modifiers);
}

void type(frmPoster* f, char c) {
    QTest::keyClick(keyTarget(f), c);
}

void typePound(frmPoster* f) {
    QTest::sendKeyEvent(QTest::Click, keyTarget(f), Qt::Key_sterling, QString(QChar(0x00A3)), Qt::NoModifier);
}

// A pixel that only a new drawing of the chart takes away.
void mark(frmPoster* f) {
    f->picPoster->PSet(0, 0, kMark);
}

bool redrawn(frmPoster* f) {
    return f->picPoster->Point(0, 0) != kMark;
}

struct SizeCase {
    const char* name;
    int16_t button;
    Qt::Key key;
    int32_t from;
    int32_t to;  // equal to from: nothing changes and nothing is drawn
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class PosterSizeKeys : public PosterWindow, public ::testing::WithParamInterface<SizeCase> {};

// LogMAR: pages 1 to 17 on a normal bar; flag and Pelli-Robson: a reversed bar from 15 (minimum, left) to
// 1 (maximum, right); blind spot: 1 to 10.
TEST_P(PosterSizeKeys, MoveTheSizeBarTowardItsEndsAndDrawThePage) {
    const SizeCase& c = GetParam();
    frmPoster* f = open(7);
    f->optTest_Click(c.button);
    f->scrollSize->setLogicalValue(c.from);
    ASSERT_EQ(f->scrollSize->Value(), c.from);
    mark(f);
    press(f, c.key);
    EXPECT_EQ(f->scrollSize->Value(), c.to);
    EXPECT_EQ(redrawn(f), c.to != c.from);
    if (c.to != c.from && c.button != 7) {
        EXPECT_EQ(f->poster().CurrentScrollIndex(), c.to);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PosterSizeKeys,
    ::testing::Values(
        SizeCase{"LogMarUp", 0, Qt::Key_Up, 1, 2}, SizeCase{"LogMarUpAtTheEnd", 0, Qt::Key_Up, 17, 17},
        SizeCase{"LogMarDown", 0, Qt::Key_Down, 5, 4}, SizeCase{"LogMarDownAtTheEnd", 0, Qt::Key_Down, 1, 1},
        SizeCase{"LogMarPageUp", 0, Qt::Key_PageUp, 3, 17},
        SizeCase{"LogMarPageUpAtTheEnd", 0, Qt::Key_PageUp, 17, 17},
        SizeCase{"LogMarPageDown", 0, Qt::Key_PageDown, 9, 1},
        SizeCase{"LogMarPageDownAtTheEnd", 0, Qt::Key_PageDown, 1, 1},
        SizeCase{"LogMarPreviousTrack", 0, Qt::Key_MediaPrevious, 2, 17},
        SizeCase{"LogMarNextTrack", 0, Qt::Key_MediaNext, 16, 1}, SizeCase{"FlagUp", 2, Qt::Key_Up, 5, 4},
        SizeCase{"FlagUpAtTheEnd", 2, Qt::Key_Up, 1, 1}, SizeCase{"FlagDown", 2, Qt::Key_Down, 5, 6},
        SizeCase{"FlagDownAtTheEnd", 2, Qt::Key_Down, 15, 15},
        SizeCase{"FlagPageUp", 2, Qt::Key_PageUp, 8, 1},
        SizeCase{"FlagPageUpAtTheEnd", 2, Qt::Key_PageUp, 1, 1},
        SizeCase{"FlagPageDown", 2, Qt::Key_PageDown, 8, 15},
        SizeCase{"FlagNextTrackAtTheEnd", 2, Qt::Key_MediaNext, 15, 15},
        SizeCase{"PelliRobsonPreviousTrack", 4, Qt::Key_MediaPrevious, 15, 1},
        SizeCase{"BlindSpotUp", 7, Qt::Key_Up, 4, 5}, SizeCase{"BlindSpotUpAtTheEnd", 7, Qt::Key_Up, 10, 10},
        SizeCase{"BinocularUpDoesNothing", 6, Qt::Key_Up, 1, 1},
        SizeCase{"BinocularPageUpDoesNothing", 6, Qt::Key_PageUp, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PosterWindow, TheSizeKeysDoNothingOnTheDialNorBeforeAnyTest) {
    frmPoster* f = open(7);
    f->scrollSize->setBounds(1, 10);
    f->scrollSize->setLogicalValue(3);
    for (const int16_t button : {-1, 8}) {
        SCOPED_TRACE(testing::Message() << "test button " << button);
        if (button >= 0) {
            f->optTest_Click(button);
        }
        mark(f);
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
            press(f, key);
        }
        EXPECT_EQ(f->scrollSize->Value(), 3);
        EXPECT_FALSE(redrawn(f));
    }
}

// With the mask ticked the size keys do nothing, while Left and Right move the mask along the letters.
TEST_F(PosterWindow, TheMaskBlocksTheSizeKeysAndMovesWithLeftAndRight) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    f->scrollSize->setLogicalValue(5);
    f->chkMask->setChecked(true);
    const CPoster& chart = f->poster();
    EXPECT_FALSE(f->chkCursor->isEnabled());
    const int32_t row = chart.CursorRowIndex();
    EXPECT_EQ(chart.CursorColIndex(), 1);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_MediaNext,
                              Qt::Key_MediaPrevious}) {
        press(f, key);
    }
    EXPECT_EQ(f->scrollSize->Value(), 5);
    press(f, Qt::Key_Right);
    EXPECT_EQ(chart.CursorRowIndex(), row);
    EXPECT_EQ(chart.CursorColIndex(), 2);
    press(f, Qt::Key_Left);
    EXPECT_EQ(chart.CursorColIndex(), 1);
    // The mask shows the letter it points at alone.
    EXPECT_FALSE(f->shapeCursor->isVisible());
}

TEST_F(PosterWindow, TheCursorFollowsLeftAndRightUnderTheLetters) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    press(f, Qt::Key_Back);
    ASSERT_TRUE(f->chkCursor->isChecked());
    const CPoster& chart = f->poster();
    EXPECT_FALSE(f->chkMask->isEnabled());
    EXPECT_TRUE(f->shapeCursor->isVisible());
    const QRect first = f->shapeCursor->geometry();
    press(f, Qt::Key_Right);
    EXPECT_EQ(chart.CursorColIndex(), 2);
    EXPECT_GT(f->shapeCursor->x(), first.x());
    press(f, Qt::Key_Left);
    EXPECT_EQ(f->shapeCursor->geometry(), first);
}

// Cursor and mask exclude each other: a ticked box disables the other until it is unticked, and no key ticks
// a disabled box.
TEST_F(PosterWindow, CursorAndMaskExcludeEachOther) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    f->chkMask->setChecked(true);
    press(f, Qt::Key_Back);
    EXPECT_FALSE(f->chkCursor->isChecked());
    EXPECT_FALSE(f->chkCursor->isEnabled());
    f->chkMask->setChecked(false);
    EXPECT_TRUE(f->chkCursor->isEnabled());
    press(f, Qt::Key_Back);
    EXPECT_TRUE(f->chkCursor->isChecked());
    EXPECT_FALSE(f->chkMask->isEnabled());
    press(f, Qt::Key_Back);
    EXPECT_FALSE(f->chkCursor->isChecked());
    EXPECT_TRUE(f->chkMask->isEnabled());
    EXPECT_FALSE(f->shapeCursor->isVisible());
    // A new test unticks both and leaves both usable.
    f->chkMask->setChecked(true);
    f->optTest_Click(2);
    EXPECT_FALSE(f->chkMask->isChecked());
    EXPECT_TRUE(f->chkCursor->isEnabled());
    EXPECT_TRUE(f->chkMask->isEnabled());
}

struct ContrastCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int from;
    int to;
    const char* label;
};

TEST_F(PosterWindow, TheContrastKeysStepTheContrastAndItsLabel) {
    const ContrastCase cases[] = {
        {"keypad plus", Qt::Key_Plus, Qt::KeypadModifier, 0, 1, "10"},
        {"keypad plus at the top", Qt::Key_Plus, Qt::KeypadModifier, 10, 10, "100"},
        {"volume up", Qt::Key_VolumeUp, Qt::NoModifier, 3, 4, "40"},
        {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, 7, 6, "60"},
        {"volume down", Qt::Key_VolumeDown, Qt::NoModifier, 1, 0, "0"},
        {"volume down at the bottom", Qt::Key_VolumeDown, Qt::NoModifier, 0, 0, "0"},
        {"plus of the main keyboard", Qt::Key_Plus, Qt::NoModifier, 5, 5, "50"},
        {"minus of the main keyboard", Qt::Key_Minus, Qt::NoModifier, 5, 5, "50"},
    };
    frmPoster* f = open(7);
    f->optTest_Click(0);
    for (const ContrastCase& c : cases) {
        SCOPED_TRACE(c.name);
        f->scrollContrast->setValue(c.from);
        mark(f);
        press(f, c.key, c.modifiers);
        EXPECT_EQ(f->scrollContrast->value(), c.to);
        EXPECT_EQ(f->lblContrastValue->text(), c.label);
        EXPECT_EQ(redrawn(f), c.to != c.from);
    }
}

TEST_F(PosterWindow, TheStopKeyTogglesTheInvertedColours) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    press(f, Qt::Key_MediaStop);
    EXPECT_TRUE(f->chkInvert->isChecked());
    EXPECT_TRUE(f->invertedColours());
    EXPECT_EQ(f->poster().PosterBackColor(), 128);
    press(f, Qt::Key_MediaStop);
    EXPECT_FALSE(f->invertedColours());
}

// With a bar shown, Browser Back moves the focus along the bar's buttons and Enter presses the one focused.
TEST_F(PosterWindow, BrowserBackMovesAlongTheShownBarAndEnterPressesTheButton) {
    frmPoster* f = open(3);
    type(f, '(');
    ASSERT_TRUE(f->picTop->isVisible());
    EXPECT_FALSE(f->barsHidden());
    EXPECT_EQ(f->focusWidget(), f->optTest[0]);
    press(f, Qt::Key_Back);
    EXPECT_EQ(f->focusWidget(), f->optTest[1]);
    press(f, Qt::Key_Back);
    press(f, Qt::Key_Back);
    EXPECT_EQ(f->focusWidget(), f->optTest[3]);
    // Caller 3 offers no contrast charts and no binocular test: their buttons are passed by.
    press(f, Qt::Key_Back);
    for (const int skipped : {4, 5, 6}) {
        EXPECT_NE(f->focusWidget(), f->optTest[skipped]);
    }
    EXPECT_FALSE(f->chkCursor->isChecked());
    // Back from the last offered test: Enter presses it.
    f->optTest[3]->setFocus();
    press(f, Qt::Key_Return);
    EXPECT_EQ(f->currentTestType(), 4);
    EXPECT_EQ(f->lastTestButton(), 3);
    EXPECT_FALSE(f->picTop->isVisible());
}

TEST_F(PosterWindow, BrowserBackMovesAlongTheOptotypeBarWithoutTouchingTheCursor) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    typePound(f);
    ASSERT_TRUE(f->picBottom->isVisible());
    ASSERT_EQ(f->focusWidget(), f->optOpto[0]);
    press(f, Qt::Key_Back);
    EXPECT_EQ(f->focusWidget(), f->optOpto[1]);
    EXPECT_FALSE(f->chkCursor->isChecked());
}

TEST_F(PosterWindow, TheParenthesisAndThePoundSignOpenAndCloseTheirBars) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    type(f, '(');
    EXPECT_TRUE(f->picTop->isVisible());
    EXPECT_EQ(f->barMode(), 0);
    type(f, '(');
    EXPECT_FALSE(f->picTop->isVisible());
    EXPECT_TRUE(f->barsHidden());
    typePound(f);
    EXPECT_TRUE(f->picBottom->isVisible());
    EXPECT_EQ(f->barMode(), 1);
    typePound(f);
    EXPECT_FALSE(f->picBottom->isVisible());
    EXPECT_EQ(f->barMode(), 1);
}

// Before a test the optotype bar offers the seven letter sets, never the binocular glyphs: in a window
// opened for the first time and in one opened again after each kind of earlier test.
TEST_F(PosterWindow, TheOptotypeBarBeforeATestOffersTheLetterSetsAlsoWhenTheWindowIsOpenedAgain) {
    const auto offered = [](frmPoster* f) {
        std::set<int> out;
        for (const auto& [index, button] : f->optOpto.elements()) {
            if (button->isVisible()) {
                out.insert(index);
            }
        }
        return out;
    };
    const std::set<int> letterSets = {0, 1, 2, 3, 4, 5, 6};
    const struct {
        const char* before;
        int16_t test;  // -1: none
        int16_t set;   // -1: the test's own
    } cases[] = {
        {"the first opening", -1, -1},
        {"after an opening without a test", -1, -1},
        {"after a Sloan LogMAR chart", 0, 1},
        {"after the binocular test's spot", 6, 8},
        {"after the binocular test's ellipses", 6, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        frmPoster* f = open(7);
        typePound(f);
        ASSERT_TRUE(f->picBottom->isVisible());
        EXPECT_EQ(offered(f), letterSets);
        typePound(f);
        if (c.test >= 0) {
            f->optTest_Click(c.test);
            if (c.set >= 0) {
                f->optOpto_Click(c.set);
            }
            ASSERT_EQ(f->currentTestType(), c.test == 6 ? 7 : 1);
        }
        f->unloadWindow();
    }
}

struct DigitCase {
    const char* name;
    int16_t button;  // the test before the digit
    bool optotypeMode;
    char digit;
    int32_t testType;
    int32_t optotype;
};

// Bar mode 0: digits choose tests; bar mode 1: optotype sets, for the binocular test only its two glyphs.
TEST_F(PosterWindow, DigitsChooseTestsOrOptotypesByTheBarMode) {
    const DigitCase cases[] = {
        {"test 3", 0, false, '3', 3, 1},
        {"test 9", 0, false, '9', 10, 1},
        {"test 1", 2, false, '1', 1, 1},
        {"Landolt rings", 0, true, '5', 1, 5},
        {"no eighth set", 0, true, '8', 1, 1},
        {"children's pictures", 2, true, '7', 3, 7},
        {"binocular spot", 6, true, '9', 7, 8},
        {"binocular ellipses", 6, true, '8', 7, 9},
        {"binocular no letters", 6, true, '3', 7, 9},
    };
    for (const DigitCase& c : cases) {
        SCOPED_TRACE(c.name);
        frmPoster* f = open(7);
        f->optTest_Click(c.button);
        if (c.optotypeMode) {
            typePound(f);
        } else {
            type(f, '(');
        }
        type(f, c.digit);
        EXPECT_EQ(f->currentTestType(), c.testType);
        EXPECT_EQ(f->currentOptotype(), c.optotype);
        EXPECT_TRUE(f->picTop->isHidden());
        f->unloadWindow();
    }
}

// A digit offers only the tests whose buttons the caller's field allows, as the mouse does: a digit of a
// disabled test sets nothing up, asks nothing and draws nothing. Run from the console, the console's own
// caller decides.
TEST_F(PosterWindow, ADigitOfADisabledTestDoesNothing) {
    const struct {
        int32_t caller;
        int32_t consoleCaller;
    } callers[] = {{1, -1}, {2, -1}, {3, -1},  {4, -1},  {5, -1}, {6, -1},
                   {8, -1}, {9, -1}, {10, -1}, {11, -1}, {0, 3},  {0, 1}};
    for (const auto& c : callers) {
        SCOPED_TRACE(testing::Message() << "caller " << c.caller << ", console's caller " << c.consoleCaller);
        if (c.consoleCaller >= 0) {
            FormRegistry::form<frmTestConsole>()->setFormCaller(c.consoleCaller);
        }
        frmPoster* f = open(c.caller);
        const std::set<int> enabled = enabledTests(f);
        ASSERT_FALSE(enabled.empty());
        ASSERT_LT(enabled.size(), 9u);
        for (char digit = '1'; digit <= '9'; ++digit) {
            if (enabled.count(digit - '1') > 0) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "digit " << digit);
            const int32_t before = f->currentTestType();
            mark(f);
            box->clear();
            type(f, digit);
            EXPECT_EQ(f->currentTestType(), before);
            EXPECT_TRUE(box->shown().empty());
            EXPECT_FALSE(redrawn(f));
        }
        // An allowed test still starts by its digit.
        type(f, char('1' + *enabled.begin()));
        EXPECT_NE(f->currentTestType(), 0);
        f->unloadWindow();
        FormRegistry::unloadAll();
    }
}

// The first Enter starts the target, the second marks it, the third measures and shows the angles.
TEST_F(PosterWindow, ThreeEntersMeasureTheBlindSpot) {
    frmPoster* f = open(7);
    f->optTest_Click(7);
    box->clear();
    press(f, Qt::Key_Return);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_FALSE(f->blindSpotMarked());
    for (int tick = 0; tick < 3; ++tick) {
        QMetaObject::invokeMethod(f->Timer1, "timeout");
    }
    const double first = f->poster().BlindTestCurrentXTwips();
    press(f, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_TRUE(f->blindSpotMarked());
    EXPECT_DOUBLE_EQ(f->markedTargetX(), first);
    QMetaObject::invokeMethod(f->Timer1, "timeout");
    EXPECT_TRUE(box->shown().empty());
    press(f, Qt::Key_Return);
    EXPECT_FALSE(f->Timer1->isActive());
    ASSERT_EQ(box->shown().size(), 1u);
    const QString angles = box->shown()[0].prompt;
    EXPECT_TRUE(angles.startsWith(GetLabel(97))) << angles.toStdString();
    EXPECT_TRUE(angles.contains(GetLabel(98)));
    EXPECT_TRUE(angles.contains(GetLabel(99)));
    EXPECT_DOUBLE_EQ(f->poster().BlindTestCurrentXTwips(), 0);
    // A fourth Enter starts a new measurement.
    press(f, Qt::Key_Return);
    EXPECT_TRUE(f->Timer1->isActive());
    EXPECT_FALSE(f->blindSpotMarked());
}

TEST_F(PosterWindow, EnterWithoutTheCursorOnALetterChartDoesNothing) {
    frmPoster* f = open(3);
    f->optTest_Click(0);
    box->clear();
    press(f, Qt::Key_Return);
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(f->isLoaded());
    EXPECT_FALSE(f->Timer1->isActive());
}

// Enter toggles a focused cursor or invert box after the window's own handling.
TEST_F(PosterWindow, EnterTogglesTheFocusedCursorAndInvertBoxes) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    typePound(f);
    for (QCheckBox* box : {f->chkCursor, f->chkInvert}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus();
        press(f, Qt::Key_Return);
        EXPECT_TRUE(box->isChecked());
        press(f, Qt::Key_Return);
        EXPECT_FALSE(box->isChecked());
    }
}

class PosterSiblingKeys : public PosterWindow {
protected:
    void SetUp() override {
        PosterWindow::SetUp();
        ASSERT_TRUE(QDir(folder.path()).mkpath("TestData"));
        gCommandLine = "IDP=5 IDV=7 FIELD=VA";
        gSiblingLink = std::make_unique<CTolvan>(folder.path());
    }
    void TearDown() override {
        gSiblingLink.reset();
        gCommandLine.clear();
        PosterWindow::TearDown();
    }
};

// Enter with the cursor offers the cursor's row to the sibling program.
TEST_F(PosterSiblingKeys, EnterOffersTheCursorsRowToTheSibling) {
    const ScopedLocale locale(dotLocale());
    frmPoster* f = open(7);
    f->optTest_Click(0);
    press(f, Qt::Key_Back);
    const int32_t row = f->poster().CursorRowIndex();
    box->clear();
    box->answer(vbmsg::vbYes);
    press(f, Qt::Key_Return);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt,
              GetLabel(35) + vb::FormatGrouped0_00(f->poster().getProgressionItemVisus(row)) + GetLabel(36));
    EXPECT_EQ(gSiblingLink, nullptr);
    EXPECT_FALSE(f->isLoaded());
}

// On a contrast chart the cursor's row names no letter: no result and no error.
TEST_F(PosterSiblingKeys, EnterOnAContrastChartOffersNothing) {
    frmPoster* f = open(7);
    for (const int16_t button : {4, 5}) {
        f->optTest_Click(button);
        f->chkCursor->setChecked(true);
        box->clear();
        press(f, Qt::Key_Return);
        EXPECT_TRUE(box->shown().empty());
        EXPECT_NE(gSiblingLink, nullptr);
        EXPECT_TRUE(f->isLoaded());
    }
}

// The window sees its keys before any shortcut could take them.
TEST_F(PosterWindow, AShortcutOfTheSameKeyDoesNotTakeItFromTheWindow) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    auto* shortcut = new QAction(f);
    shortcut->setShortcut(Qt::Key_PageUp);
    shortcut->setShortcutContext(Qt::ApplicationShortcut);
    f->addAction(shortcut);
    QSignalSpy triggered(shortcut, &QAction::triggered);
    press(f, Qt::Key_PageUp);
    EXPECT_EQ(f->scrollSize->Value(), 17);
    EXPECT_EQ(triggered.count(), 0);
}

// The keys pass on to the focused control after the window: Left on a bar button moves the focus too.
TEST_F(PosterWindow, AKeyReachesTheFocusedControlAfterTheWindow) {
    frmPoster* f = open(7);
    type(f, '(');
    ASSERT_EQ(f->focusWidget(), f->optTest[0]);
    press(f, Qt::Key_Right);
    EXPECT_EQ(f->focusWidget(), f->optTest[1]);
}

TEST_F(PosterWindow, AnotherWindowKeepsItsKeys) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    QWidget other;
    other.show();
    f->scrollSize->setLogicalValue(5);
    QTest::keyClick(&other, Qt::Key_PageUp);
    EXPECT_EQ(f->scrollSize->Value(), 5);
}

struct PressCase {
    const char* name;
    bool barsHiddenBefore;
    double y;  // share of the picture's height
    bool top;
    bool bottom;
};

// A press with both bars hidden opens the bar of its edge, or hides both in the middle; once a bar is open
// a press opens nothing. The place is kept for the click in every case.
TEST_F(PosterWindow, MousePressesOnTheChartOpenTheBars) {
    const PressCase cases[] = {
        {"top strip", true, 0.02, true, false},
        {"bottom strip", true, 0.98, false, true},
        {"middle", true, 0.5, false, false},
        {"top strip with a bar open", false, 0.02, false, true},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        frmPoster* f = open(7);
        f->optTest_Click(0);
        if (!c.barsHiddenBefore) {
            typePound(f);
            ASSERT_FALSE(f->barsHidden());
        }
        const QPoint at(40, int(f->picPoster->height() * c.y));
        QTest::mousePress(f->picPoster, Qt::LeftButton, {}, at);
        EXPECT_EQ(f->picTop->isVisible(), c.top);
        EXPECT_EQ(f->picBottom->isVisible(), c.bottom);
        EXPECT_EQ(f->barsHidden(), c.barsHiddenBefore);
        const double tpp = f->twipsPerPixel();
        EXPECT_EQ(f->lastMousePosition(), QPoint(vb::CLng(at.x() * tpp), vb::CLng(at.y() * tpp)));
        if (!c.top && !c.bottom) {
            EXPECT_EQ(f->focusWidget(), f->picPoster);
        }
        QTest::mouseRelease(f->picPoster, Qt::LeftButton, {}, at);
        f->unloadWindow();
    }
}

TEST_F(PosterWindow, APressOnTheTestBarBringsItToTheFront) {
    frmPoster* f = open(7);
    type(f, '(');
    f->picPoster->raise();
    QTest::mousePress(f->picTop, Qt::LeftButton, {}, QPoint(f->picTop->width() - 5, 5));
    EXPECT_TRUE(f->picTop->isVisible());
    EXPECT_EQ(f->picTop->parentWidget()->children().last(), f->picTop);
}

TEST_F(PosterWindow, AWindowLoadedAgainHasBothBoxesUsable) {
    frmPoster* f = open(7);
    f->optTest_Click(0);
    f->chkMask->setChecked(true);
    f->unloadWindow();
    open(7);
    EXPECT_FALSE(f->chkMask->isChecked());
    EXPECT_TRUE(f->chkCursor->isEnabled());
    EXPECT_TRUE(f->chkMask->isEnabled());
}

TEST_F(PosterWindow, TheCheckBoxGuardStartsClearOnANewWindow) {
    frmPoster* f = open(7);
    f->chkInvert->setChecked(true);
    EXPECT_FALSE(f->invertedColours());
    f->chkMask->setChecked(true);
    EXPECT_TRUE(f->chkCursor->isEnabled());
}

}  // namespace
