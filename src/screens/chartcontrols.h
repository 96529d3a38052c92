#pragma once

#include <QToolButton>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/controlarray.h"

class QCheckBox;
class QTimer;
class QWidget;

// What the chart windows' bars and boxes do alike: the test bar (picTop) and the optotype bar
// (picBottom) that slide over the chart picture, the check boxes worked from the keys, and the
// three-Enter blind-spot measurement.
namespace chartcontrols {

// The bar hidden and the picture in front of it, with the focus.
void hideBar(QWidget* picture, QWidget* bar);
// The bar shown in front of the picture; the other bar hidden.
void showBar(QWidget* picture, QWidget* bar, QWidget* other);
// The focus on the preferred button, or on the first enabled, visible one when it is not usable.
void focusFirstEnabled(ControlArray<QToolButton>& buttons, int preferred);
// The optotype button the optotype bar gives the focus to: the last one pressed, else the first set's
// when it is shown, else the last glyph's.
int optotypeFocusIndex(int lastPressed, ControlArray<QToolButton>& optOpto, const QWidget* bar);

// A mouse-down at height y (pixels) on the picture while no bar is open: the bottom strip opens the
// optotype bar, the top strip the test bar where the window lets it, anywhere else closes both and
// gives the picture the focus.
enum class TopStrip { OpensTestBar, DoesNothing };
void pictureMouseDown(double y, QWidget* picture, QWidget* top, QWidget* bottom, TopStrip topStrip);

// Browser back: the focus to the next control while a bar is open, else the cursor box toggled.
void browserBack(QWidget* window, const QWidget* top, const QWidget* bottom, QCheckBox* cursor);

// A box toggled from a key; a disabled box stays as it is.
void toggle(QCheckBox* box);
// Enter on the focused control: one of the boxes toggles, an enabled, visible button is pressed. False
// when the focused control does nothing with it.
bool enterOnFocusedControl(QWidget* focused, std::initializer_list<QCheckBox*> boxes);

// One Enter of the blind-spot measurement: the first starts the target moving, the second marks where it
// vanished (targetX) and lets it go on, the third stops it. True on the third: the window then ends the
// measurement with the mark.
bool blindSpotEnter(QTimer& timer, bool& marked, double& markedX, const std::function<double()>& targetX);

// Both box sizes in twips and in millimetres are known: the blind spot can be measured.
bool screenCalibrated();

// The test controls of a chart window's bar or of the console's panel that depend on the running test.
struct RunningTestControls {
    std::vector<QWidget*> size;           // scrollSize, lblSize
    std::vector<QWidget*> contrast;       // scrollContrast, lblContrast, lblContrastValue
    std::vector<QWidget*> invert;         // chkInvert
    std::vector<QWidget*> cursorAndMask;  // chkCursor, chkMask
    std::vector<QWidget*> letterSets;     // optOpto 0 to 6
    std::vector<QWidget*> glyphSets;      // optOpto 7 and 8
    std::vector<QWidget*> lettersPerRow;  // lblNumLettersForRow, cboNumLettersForRow
    std::vector<QWidget*> rows;           // lblNumRows, cboNumRows
};
// Shows the controls that the test of the column uses (0 to 8: test types 1 to 8 and 10), hides the rest.
void showControlsOfTest(const RunningTestControls& controls, int column);

}  // namespace chartcontrols
