// The chart window worked from a distance: the keys it sees before its controls (keyboard and the media
// keys of a remote control), the mouse on the chart, and the optotype bar's boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "chart/cposter.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "screens/chartcontrols.h"
#include "screens/chartkeys.h"
#include "screens/frmposter.h"

using namespace chartkeys;

namespace {

// The size bar of these test types runs from the chart's first page to its last; that of the reversed
// ones from the last to the first.
bool normalSizeBar(int32_t testType) {
    return testType == 1 || testType == 4 || testType == 8;
}

bool reversedSizeBar(int32_t testType) {
    return testType == 2 || testType == 3 || testType == 5 || testType == 6;
}

}  // namespace

void frmPoster::escapeKey() {
    leaveToCaller();
}

void frmPoster::sizeKey(int32_t keyCode) {
    const bool normal = normalSizeBar(testType_);
    if (chkMask->isChecked() || !(normal || reversedSizeBar(testType_))) {
        return;
    }
    stepSize(keyCode, normal);
}

void frmPoster::arrowKey(int32_t direction) {
    if (chkCursor->isChecked()) {
        MoveCursorByKey(scrollSize->Value(), direction);
    }
    if (chkMask->isChecked()) {
        MoveMaskByKey(scrollSize->Value(), direction);
    }
}

void frmPoster::enterKey() {
    if (chkCursor->isChecked()) {
        // The cursor's row names no letter of a contrast chart, so it has no contrast to offer.
        if (testType_ == 5 || testType_ == 6) {
            return;
        }
        SaveTestForTolvan(mobjPoster->CursorRowIndex(), 0);
    }
    if (loaded_ && testType_ == 8) {
        blindSpotEnter();
    }
}

// The first Enter starts the target moving, the second marks where it vanished, the third gives the chart
// where it came back, from which the chart reports the blind spot.
void frmPoster::blindSpotEnter() {
    if (chartcontrols::blindSpotEnter(*Timer1, blindSpotMarked_, markedTargetX_,
                                      [this] { return mobjPoster->BlindTestCurrentXTwips(); })) {
        mobjPoster->BlindTestStopCursor(scrollSize->Value(), markedTargetX_);
    }
}

void frmPoster::MoveCursorByKey(int32_t vnScrollIndex, int32_t veDirection) {
    CPoster& chart = *mobjPoster;
    switch (testType_) {
        case 1:
        case 4:
            chart.MoveCursor(vnScrollIndex, veDirection);
            break;
        case 2:
            if (chart.EtdrsScrollEnabled()) {
                chart.MoveCursorFromTop(vnScrollIndex, veDirection);
            } else {
                chart.MoveCursor(vnScrollIndex, veDirection);
            }
            break;
        case 3:
        case 5:
        case 6:
            chart.MoveCursorFromTop(vnScrollIndex, veDirection);
            break;
        default:
            break;
    }
}

void frmPoster::MoveMaskByKey(int32_t vnScrollIndex, int32_t veDirection) {
    CPoster& chart = *mobjPoster;
    switch (testType_) {
        case 1:
        case 4:
            chart.MoveMask(vnScrollIndex, veDirection);
            break;
        case 2:
            if (chart.EtdrsScrollEnabled()) {
                chart.MoveMaskFromTop(vnScrollIndex, veDirection);
            } else {
                chart.MoveMask(vnScrollIndex, veDirection);
            }
            break;
        case 3:
        case 5:
        case 6:
            chart.MoveMaskFromTop(vnScrollIndex, veDirection);
            break;
        default:
            break;
    }
}

void frmPoster::chkInvert_Click(bool ticked) {
    if (checkBoxGuard_) {
        inverted_ = ticked;
        refreshTest();
    }
}

void frmPoster::chkCursor_Click(bool ticked) {
    if (ticked) {
        chkMask->setEnabled(false);
        if (mobjPoster && mobjPoster->LetterCountCurrentScroll() >= 1) {
            MoveCursorByKey(scrollSize->Value(), 0);
        }
    } else {
        chkMask->setEnabled(true);
        shapeCursor->hide();
    }
}

void frmPoster::chkMask_Click(bool ticked) {
    if (!checkBoxGuard_) {
        return;
    }
    if (ticked) {
        chkCursor->setEnabled(false);
        if (mobjPoster && mobjPoster->LetterCountCurrentScroll() >= 1) {
            MoveMaskByKey(scrollSize->Value(), 0);
        }
    } else {
        chkCursor->setEnabled(true);
        shapeCursor->hide();
        refreshTest();
    }
}

void frmPoster::picPoster_Click() {
    if (mobjPoster) {
        mobjPoster->LetterClicked(scrollSize->Value(), lastMouse_.x(), lastMouse_.y());
    }
}

void frmPoster::drawChart() {
    DrawRunningTest();
}
