// The composed chart window worked from a distance: the keys it sees before its controls, the mouse on
// the chart, and the controls of its bars. The keys and bars work as the chart window's, with no mask,
// Escape doing nothing and the size bar running the same way in both tests.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "chart/cpostercomposed.h"
#include "core/ctolvan.h"
#include "core/generale.h"
#include "platform/dialogservice.h"
#include "platform/guard.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "screens/chartcontrols.h"
#include "screens/chartkeys.h"
#include "screens/frmpostercomposed.h"

using namespace chartkeys;

namespace {

bool composedTest(int32_t testType) {
    return testType == 8 || testType == 9;
}

}  // namespace

void frmPosterComposed::connectControls() {
    connect(optTest.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { optTest_Click(int16_t(index)); }));
    connect(optOpto.notifier(), &ControlArraySignals::clicked, this,
            guarded([this](int index) { optOpto_Click(int16_t(index)); }));
    connect(cmdTolvan, &QToolButton::clicked, this, guarded([] {
                if (gSiblingLink && gSiblingLink->isEnabled()) {
                    gSiblingLink->LaunchTolvan();
                }
            }));
    connect(scrollSize, &LogicalScrollBar::logicalChanged, this, guarded([this] {
                if (!settingUp_) {
                    DrawComposedTest();
                }
            }));
    connect(scrollContrast, &QScrollBar::valueChanged, this, guarded([this](int value) {
                lblContrastValue->setText(QString::number(10 * value));
                if (!settingUp_) {
                    DrawComposedTest();
                }
            }));
    connect(cboNumLettersForRow, &QComboBox::currentIndexChanged, this, guarded([this] {
                if (listClickGuard_) {
                    listClickGuard_ = false;
                    return;
                }
                refreshTest();
            }));
    connect(chkInvert, &QCheckBox::toggled, this, guarded([this](bool checked) {
                inverted_ = checked;
                refreshTest();
            }));
    connect(chkCursor, &QCheckBox::toggled, this,
            guarded([this](bool checked) { chkCursor_Click(checked); }));
    // A failing tick stops the timer before its error is shown, so that no second tick follows it.
    connect(Timer1, &QTimer::timeout, this, guarded([this] {
                try {
                    timer1Tick();
                } catch (...) {
                    Timer1->stop();
                    throw;
                }
            }));
}

void frmPosterComposed::keyDown(int32_t keyCode) {
    switch (keyCode) {
        case kUp:
        case kDown:
        case kPageUp:
        case kPreviousTrack:
        case kPageDown:
        case kNextTrack:
            if (composedTest(testType_)) {
                const int32_t v = scrollSize->Value();
                const int32_t next = nextSizeValue(keyCode, v, scrollSize->Min(), scrollSize->Max(), true);
                if (next != v) {
                    scrollSize->setLogicalValue(next);
                }
            }
            break;
        case kRight:
        case kLeft:
            if (chkCursor->isChecked()) {
                MoveCursorByKey(scrollSize->Value(), keyCode == kRight ? 2 : 1);
            }
            break;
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

void frmPosterComposed::keyPress(int32_t charCode) {
    // A typed key whose handling fails ends there without a message.
    try {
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
        } else if (charCode == kEnter && testType_ == 8 && chartTestType_ == 8) {
            if (chartcontrols::blindSpotEnter(*Timer1, blindSpotMarked_, markedTargetX_,
                                              [this] { return mobjPoster->BlindTestCurrentXTwips(); })) {
                if (singleEye_) {
                    mobjPoster->BlindTestStopCursorSinlgeEye(scrollSize->Value(), markedTargetX_);
                } else {
                    mobjPoster->BlindTestStopCursor(scrollSize->Value(), markedTargetX_);
                }
            }
        }
    } catch (...) {
    }
}

bool frmPosterComposed::enterOnFocusedControl() {
    return chartcontrols::enterOnFocusedControl(focusWidget(), {chkCursor, chkInvert});
}

void frmPosterComposed::MoveCursorByKey(int32_t vnScrollIndex, int32_t veDirection) {
    if (testType_ == 9) {
        mobjPoster->MoveCursor(vnScrollIndex, veDirection);
    }
}

void frmPosterComposed::chkCursor_Click(bool ticked) {
    if (ticked) {
        if (mobjPoster && mobjPoster->LetterCountCurrentScroll() >= 1) {
            MoveCursorByKey(scrollSize->Value(), 0);
        }
    } else {
        shapeCursor->hide();
    }
}

void frmPosterComposed::colourBox_Click(PictureSurface* box) {
    // A cancelled dialog, or any failure, ends the handling without a message.
    try {
        const std::optional<int32_t> colour = dialogService().color(this, box->BackColor());
        if (!colour) {
            return;
        }
        box->setBackColor(*colour);
        box->Cls();
        if (SetupComposedTest(-1)) {
            DrawComposedTest();
        }
    } catch (...) {
    }
}

void frmPosterComposed::picPoster_MouseDown(QMouseEvent* event) {
    const double units = picPoster->unitsPerPixel();
    lastMouse_ = QPoint(vb::CLng(event->position().x() * units), vb::CLng(event->position().y() * units));
    if (barsHidden_) {
        chartcontrols::pictureMouseDown(event->position().y(), picPoster, picTop, picBottom,
                                        chartcontrols::TopStrip::DoesNothing);
    }
}

void frmPosterComposed::picPoster_Click() {
    if (mobjPoster) {
        // A failing hit test is skipped, as on the chart window.
        try {
            mobjPoster->LetterClicked(scrollSize->Value(), lastMouse_.x(), lastMouse_.y());
        } catch (const VbError&) {
        }
    }
}
