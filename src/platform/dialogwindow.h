#pragma once

class QWidget;

// How the program's dialogs sit on the screen.

// A title and a close button only: a modal dialog that could be minimised would leave the window it
// blocks with nothing to bring it back.
void closeButtonOnly(QWidget* dialog);

// Centres the window's outer frame in the work area of the screen it belongs on (its parent's, else the
// active window's, else its own); a frame larger than the work area starts at the work area's corner.
// Meant for a showEvent, after the window has its size.
void centreOnScreen(QWidget* window);
