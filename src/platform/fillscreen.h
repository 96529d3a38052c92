#pragma once

class QScreen;
class QWidget;

// Shows a borderless window maximised over the work area of the screen (its own when none is given).
// The size is given before the window is shown: a window never sized takes its size hint at its first
// showing, and the hint of a window whose children are placed by hand is empty or tiny. The window
// system does not map a window of no size at all, so such a window would stay invisible.
void showFillingScreen(QWidget* window, QScreen* screen = nullptr);

// Whether the window stands on the screen, not only marked visible: shown, with its native window shown.
bool isOnScreen(const QWidget* window);
