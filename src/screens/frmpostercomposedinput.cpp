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

void frmPosterComposed::sizeKey(int32_t keyCode) {
    if (composedTest(testType_)) {
        stepSize(keyCode, true);
    }
}

void frmPosterComposed::arrowKey(int32_t direction) {
    if (chkCursor->isChecked()) {
        MoveCursorByKey(scrollSize->Value(), direction);
    }
}

void frmPosterComposed::keyPress(int32_t charCode) {
    // A typed key whose handling fails ends there without a message.
    try {
        ChartWindow::keyPress(charCode);
    } catch (...) {
    }
}

void frmPosterComposed::enterKey() {
    if (testType_ != 8 || chartTestType_ != 8) {
        return;
    }
    if (chartcontrols::blindSpotEnter(*Timer1, blindSpotMarked_, markedTargetX_,
                                      [this] { return mobjPoster->BlindTestCurrentXTwips(); })) {
        if (singleEye_) {
            mobjPoster->BlindTestStopCursorSinlgeEye(scrollSize->Value(), markedTargetX_);
        } else {
            mobjPoster->BlindTestStopCursor(scrollSize->Value(), markedTargetX_);
        }
    }
}

void frmPosterComposed::MoveCursorByKey(int32_t vnScrollIndex, int32_t veDirection) {
    if (testType_ == 9) {
        mobjPoster->MoveCursor(vnScrollIndex, veDirection);
    }
}

void frmPosterComposed::chkInvert_Click(bool ticked) {
    inverted_ = ticked;
    refreshTest();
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

void frmPosterComposed::boxClicked(QWidget* box) {
    colourBox_Click(static_cast<PictureSurface*>(box));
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

void frmPosterComposed::picPoster_Click() {
    if (mobjPoster) {
        // A failing hit test is skipped, as on the chart window.
        try {
            mobjPoster->LetterClicked(scrollSize->Value(), lastMouse_.x(), lastMouse_.y());
        } catch (const VbError&) {
        }
    }
}

void frmPosterComposed::drawChart() {
    DrawComposedTest();
}
