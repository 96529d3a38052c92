/*
 * Moves bars, focus and check boxes for the chart windows by acting directly on the widgets passed
 * in. No state is kept here: what must last between calls, such as the blind-spot mark, lives with
 * the caller and comes in by reference. Stacking order and visibility are changed together, since
 * picture and bars overlap.
 */
#include "screens/chartcontrols.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "core/cappoptions.h"
#include "core/generale.h"

namespace chartcontrols {

// The focus is set last because Qt moves it elsewhere when the widget holding it is hidden, as a
// button on the bar may be.
void hideBar(QWidget* picture, QWidget* bar) {
    picture->show();
    picture->raise();
    bar->hide();
    bar->lower();
    picture->show();
    picture->setFocus();
}

// The picture ends up visible again but below the bar. The focus is not touched here;
// focusFirstEnabled can place it.
void showBar(QWidget* picture, QWidget* bar, QWidget* other) {
    if (other->isVisible()) {
        other->hide();
    }
    picture->hide();
    picture->lower();
    bar->show();
    bar->raise();
    picture->show();
}

void focusFirstEnabled(ControlArray<QToolButton>& buttons, int preferred) {
    // isHidden rather than isVisible: a button whose bar is not on screen yet still counts as
    // usable. If no button qualifies, the focus stays where it was.
    const auto usable = [](const QToolButton* b) { return b && b->isEnabled() && !b->isHidden(); };
    QToolButton* target = buttons[preferred];
    if (!usable(target)) {
        target = nullptr;
        for (const auto& [index, button] : buttons.elements()) {
            if (usable(button)) {
                target = button;
                break;
            }
        }
    }
    if (target) {
        target->setFocus();
    }
}

int optotypeFocusIndex(int lastPressed, ControlArray<QToolButton>& optOpto, const QWidget* bar) {
    if (lastPressed != -1) {
        return lastPressed;
    }
    // isVisibleTo asks whether the button would show if the bar did, so the answer holds while the
    // bar is still hidden.
    return optOpto[0]->isVisibleTo(bar) ? 0 : 8;
}

// With a top bar 80 high and the bottom bar at y 520, 79 falls in the top strip, 80 to 520 in the
// middle and 521 in the bottom. Under DoesNothing a press in the top strip changes nothing, not
// even closing a bar.
void pictureMouseDown(double y, QWidget* picture, QWidget* top, QWidget* bottom, TopStrip topStrip) {
    // The bars' edges in the picture's own pixels: the picture lies at the top-left of the bars' area.
    if (y < top->height()) {
        if (topStrip == TopStrip::OpensTestBar) {
            top->raise();
            top->show();
            picture->lower();
        }
    } else if (y > bottom->y()) {
        bottom->raise();
        bottom->show();
        picture->lower();
    } else {
        top->hide();
        bottom->hide();
        picture->raise();
        picture->setFocus();
    }
}

void browserBack(QWidget* window, const QWidget* top, const QWidget* bottom, QCheckBox* cursor) {
    if (!top->isHidden() || !bottom->isHidden()) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        // This Tab has no text and no code in chartkeys, so the key preview lets it pass.
        // sendEvent delivers it at once, which is why it can live on the stack.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &tab);
    } else {
        toggle(cursor);
    }
}

void toggle(QCheckBox* box) {
    if (box->isEnabled()) {
        box->setChecked(!box->isChecked());
    }
}

// A listed box consumes Enter even when disabled and left unchanged. A check box outside the list
// is not clicked and gives false.
bool enterOnFocusedControl(QWidget* focused, std::initializer_list<QCheckBox*> boxes) {
    for (QCheckBox* box : boxes) {
        if (focused == box) {
            toggle(box);
            return true;
        }
    }
    auto* button = qobject_cast<QAbstractButton*>(focused);
    if (button && !qobject_cast<QCheckBox*>(button) && button->isEnabled() && button->isVisible()) {
        button->click();
        return true;
    }
    return false;
}

// The timer and marked together hold the step: stopped means first Enter, running unmarked second,
// running marked third. After the third, markedX stays readable until a new measurement marks
// again.
bool blindSpotEnter(QTimer& timer, bool& marked, double& markedX, const std::function<double()>& targetX) {
    if (!timer.isActive()) {
        marked = false;
        timer.start();
        return false;
    }
    if (!marked) {
        marked = true;
        // The target stands still while its position is read, then moves on.
        timer.stop();
        markedX = targetX();
        timer.start();
        return false;
    }
    timer.stop();
    return true;
}

bool screenCalibrated() {
    const CCalibrationOptions& c = gAppOptions->Calibration();
    return c.BoxWidthTwips() > 0 && c.BoxWidthMm() > 0 && c.BoxHeightTwips() > 0 && c.BoxHeightMm() > 0;
}

// The column indexes shown without a check, so it must be 0 to 8. Column 6 leaves just the glyph
// sets, column 7 just the size controls, and column 8 hides all the groups.
void showControlsOfTest(const RunningTestControls& controls, int column) {
    struct Row {
        const std::vector<QWidget*>& controls;
        bool shown[9];
    };
    const Row table[] = {
        {controls.size, {true, true, true, true, true, true, false, true, false}},
        {controls.contrast, {true, true, true, true, false, false, false, false, false}},
        {controls.invert, {true, true, true, false, false, false, false, false, false}},
        {controls.cursorAndMask, {true, true, true, true, true, true, false, false, false}},
        {controls.letterSets, {true, false, true, true, true, true, false, false, false}},
        {controls.glyphSets, {false, false, false, false, false, false, true, false, false}},
        {controls.lettersPerRow, {true, true, true, false, true, true, false, false, false}},
        {controls.rows, {true, false, true, true, true, true, false, false, false}},
    };
    for (const Row& row : table) {
        for (QWidget* w : row.controls) {
            w->setVisible(row.shown[column]);
        }
    }
}

}  // namespace chartcontrols
