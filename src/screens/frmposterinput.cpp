// The chart window worked from a distance: the keys it sees before its controls (keyboard and the media
// keys of a remote control), the mouse on the chart and on the test bar, and the optotype bar's boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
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
#include "screens/chartkeypreview.h"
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

void frmPoster::setKeyPreview(bool on) {
    keyPreview_->setInstalled(on);
}

void frmPoster::keyDown(int32_t keyCode) {
    switch (keyCode) {
        case kEscape:
            leaveToCaller();
            break;
        case kUp:
        case kDown:
        case kPageUp:
        case kPreviousTrack:
        case kPageDown:
        case kNextTrack:
            sizeKey(keyCode);
            break;
        case kRight:
        case kLeft: {
            const int32_t direction = keyCode == kRight ? 2 : 1;
            if (chkCursor->isChecked()) {
                MoveCursorByKey(scrollSize->Value(), direction);
            }
            if (chkMask->isChecked()) {
                MoveMaskByKey(scrollSize->Value(), direction);
            }
            break;
        }
        case kKeypadPlus:
        case kVolumeUp:
        case kKeypadMinus:
        case kVolumeDown:
            stepContrast(keyCode, *scrollContrast);
            break;
        case kBrowserBack:
            chartcontrols::browserBack(this, picTop, picBottom, chkCursor);
            break;
        case kMediaStop:
            chartcontrols::toggle(chkInvert);
            break;
        default:
            break;
    }
}

void frmPoster::sizeKey(int32_t keyCode) {
    const bool normal = normalSizeBar(testType_);
    if (chkMask->isChecked() || !(normal || reversedSizeBar(testType_))) {
        return;
    }
    const int32_t v = scrollSize->Value();
    const int32_t next = nextSizeValue(keyCode, v, scrollSize->Min(), scrollSize->Max(), normal);
    if (next != v) {
        scrollSize->setLogicalValue(next);
    }
}

void frmPoster::keyPress(int32_t charCode) {
    if (charCode == kLeftParenthesis) {
        barMode_ = 0;
        ShowTestBar(picTop->isHidden());
    } else if (charCode == kPound) {
        barMode_ = 1;
        ShowOptotypeBar(picBottom->isHidden());
    } else if (charCode >= '1' && charCode <= '9') {
        const int32_t digit = charCode - '0';
        if (barMode_ == 0) {
            // The keys follow the mouse: a test the caller's field cannot take is not offered.
            QToolButton* button = optTest[digit - 1];
            if (button && button->isEnabled()) {
                ShowTestBar(false);
                optTest_Click(int16_t(digit - 1));
            }
        } else if (testType_ == 7 ? digit >= 8 : digit <= 7) {
            optOpto_Click(int16_t(digit - 1));
        }
    } else if (charCode == kEnter) {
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
}

// The first Enter starts the target moving, the second marks where it vanished, the third gives the chart
// where it came back, from which the chart reports the blind spot.
void frmPoster::blindSpotEnter() {
    if (chartcontrols::blindSpotEnter(*Timer1, blindSpotMarked_, markedTargetX_,
                                      [this] { return mobjPoster->BlindTestCurrentXTwips(); })) {
        mobjPoster->BlindTestStopCursor(scrollSize->Value(), markedTargetX_);
    }
}

bool frmPoster::enterOnFocusedControl() {
    return chartcontrols::enterOnFocusedControl(focusWidget(), {chkCursor, chkInvert});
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

void frmPoster::picPoster_MouseDown(QMouseEvent* event) {
    const double units = picPoster->unitsPerPixel();
    lastMouse_ = QPoint(vb::CLng(event->position().x() * units), vb::CLng(event->position().y() * units));
    if (!barsHidden_) {
        return;
    }
    chartcontrols::pictureMouseDown(event->position().y(), picPoster, picTop, picBottom,
                                    chartcontrols::TopStrip::OpensTestBar);
}

void frmPoster::picPoster_Click() {
    if (mobjPoster) {
        mobjPoster->LetterClicked(scrollSize->Value(), lastMouse_.x(), lastMouse_.y());
    }
}

void frmPoster::picTop_MouseDown() {
    picTop->raise();
    picTop->show();
}
