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
#include "screens/frmposter.h"

namespace {

// Key codes of the window's key-down handling, as the remote control and the keyboard send them.
enum KeyCode : int32_t {
    kNoKey = 0,
    kEscape = 27,
    kPageUp = 33,
    kPageDown = 34,
    kLeft = 37,
    kUp = 38,
    kRight = 39,
    kDown = 40,
    kKeypadPlus = 107,
    kKeypadMinus = 109,
    kBrowserBack = 166,
    kVolumeDown = 174,
    kVolumeUp = 175,
    kNextTrack = 176,
    kPreviousTrack = 177,
    kMediaStop = 178,
};

// Characters of the key-press handling.
enum CharCode : int32_t {
    kNoChar = 0,
    kEnter = 13,
    kLeftParenthesis = 40,
    kPound = 163,
};

int32_t keyCodeOf(const QKeyEvent* event) {
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    switch (event->key()) {
        case Qt::Key_Escape:
            return kEscape;
        case Qt::Key_PageUp:
            return kPageUp;
        case Qt::Key_PageDown:
            return kPageDown;
        case Qt::Key_Left:
            return kLeft;
        case Qt::Key_Up:
            return kUp;
        case Qt::Key_Right:
            return kRight;
        case Qt::Key_Down:
            return kDown;
        case Qt::Key_Plus:
            return keypad ? kKeypadPlus : kNoKey;
        case Qt::Key_Minus:
            return keypad ? kKeypadMinus : kNoKey;
        case Qt::Key_Back:
            return kBrowserBack;
        case Qt::Key_VolumeDown:
            return kVolumeDown;
        case Qt::Key_VolumeUp:
            return kVolumeUp;
        case Qt::Key_MediaNext:
            return kNextTrack;
        case Qt::Key_MediaPrevious:
            return kPreviousTrack;
        case Qt::Key_MediaStop:
            return kMediaStop;
        default:
            return kNoKey;
    }
}

// The character the key types, where the window acts on it; the pound sign is code 163 in both the
// window's code page and Unicode.
int32_t charCodeOf(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return kEnter;
    }
    const QString text = event->text();
    if (text.size() != 1) {
        return kNoChar;
    }
    const char16_t c = text.front().unicode();
    if (c == u'(' || c == u'\u00A3' || (c >= u'1' && c <= u'9')) {
        return int32_t(c);
    }
    return kNoChar;
}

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
    if (on && loaded_) {
        qApp->installEventFilter(keyPreview_);
    } else {
        qApp->removeEventFilter(keyPreview_);
    }
}

bool frmPoster::previewKey(QObject* receiver, QKeyEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != this || !loaded_) {
        return false;
    }
    const int32_t keyCode = keyCodeOf(event);
    const int32_t charCode = charCodeOf(event);
    if (keyCode == kNoKey && charCode == kNoChar) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut may take a key that the window handles, also on its way on to the control.
        event->accept();
        return true;
    }
    if (forwardingKey_) {
        return false;
    }
    // Accepted, so that the application does not hand the key on to the parents of its receiver, and
    // through them to this preview again: its way on to the control is the forwarding below.
    const auto handled = qScopeGuard([event] { event->accept(); });
    guard::run([&] { keyDown(keyCode); });
    if (loaded_ && charCode != kNoChar) {
        guard::run([&] { keyPress(charCode); });
    }
    if (!loaded_) {
        return true;
    }
    bool taken = false;
    if (charCode == kEnter) {
        guard::run([&] { taken = enterOnFocusedControl(); });
    }
    if (!taken && loaded_) {
        // The key goes on to the control it was meant for, past this preview.
        const QScopedValueRollback<bool> passing(forwardingKey_, true);
        QCoreApplication::sendEvent(receiver, event);
    }
    return true;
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
            if (scrollContrast->value() < scrollContrast->maximum()) {
                scrollContrast->setValue(scrollContrast->value() + 1);
            }
            break;
        case kKeypadMinus:
        case kVolumeDown:
            if (scrollContrast->value() > scrollContrast->minimum()) {
                scrollContrast->setValue(scrollContrast->value() - 1);
            }
            break;
        case kBrowserBack:
            if (!picTop->isHidden() || !picBottom->isHidden()) {
                QWidget* target = focusWidget() ? focusWidget() : this;
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &tab);
            } else {
                toggle(chkCursor);
            }
            break;
        case kMediaStop:
            toggle(chkInvert);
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
    const int32_t max = scrollSize->Max();
    const int32_t min = scrollSize->Min();
    // On a reversed bar the maximum end has the smaller number.
    const bool belowMax = normal ? v < max : v > max;
    const bool aboveMin = normal ? v > min : v < min;
    const int32_t towardMax = normal ? 1 : -1;
    int32_t next = v;
    switch (keyCode) {
        case kUp:
            next = belowMax ? v + towardMax : v;
            break;
        case kDown:
            next = aboveMin ? v - towardMax : v;
            break;
        case kPageUp:
        case kPreviousTrack:
            next = belowMax ? max : v;
            break;
        case kPageDown:
        case kNextTrack:
            next = aboveMin ? min : v;
            break;
        default:
            break;
    }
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
            ShowTestBar(false);
            optTest_Click(int16_t(digit - 1));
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
    if (!Timer1->isActive()) {
        blindSpotMarked_ = false;
        Timer1->start();
    } else if (!blindSpotMarked_) {
        blindSpotMarked_ = true;
        Timer1->stop();
        markedTargetX_ = mobjPoster->BlindTestCurrentXTwips();
        Timer1->start();
    } else {
        Timer1->stop();
        mobjPoster->BlindTestStopCursor(scrollSize->Value(), markedTargetX_);
    }
}

bool frmPoster::enterOnFocusedControl() {
    QWidget* focused = focusWidget();
    if (focused == chkCursor || focused == chkInvert) {
        toggle(static_cast<QCheckBox*>(focused));
        return true;
    }
    auto* button = qobject_cast<QAbstractButton*>(focused);
    if (button && !qobject_cast<QCheckBox*>(button) && button->isEnabled() && button->isVisible()) {
        button->click();
        return true;
    }
    return false;
}

void frmPoster::toggle(QCheckBox* box) {
    // A box the other one has disabled stays as it is: cursor and mask never run together.
    if (box->isEnabled()) {
        box->setChecked(!box->isChecked());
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
    // The bars' edges in the picture's own pixels: the picture lies at the top-left of the bars' area.
    const double y = event->position().y();
    if (y < picTop->height()) {
        picTop->raise();
        picTop->show();
        picPoster->lower();
    } else if (y > picBottom->y()) {
        picBottom->raise();
        picBottom->show();
        picPoster->lower();
    } else {
        picTop->hide();
        picBottom->hide();
        picPoster->raise();
        picPoster->setFocus();
    }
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
