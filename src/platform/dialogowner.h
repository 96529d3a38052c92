#pragma once

class QWidget;

// The window that the program's questions stand over: message boxes and the small selection dialogs. It is
// the active window, unless a window has taken the questions for a while: the test console while its test
// runs on the other monitor, so that no question faces the patient.
QWidget* dialogOwner();

// The window the user works in: the active one or, for the moment between two questions when none is
// active, the one that holds the program modal. Nullptr when neither is shown.
QWidget* workingWindow();

// From now until release, the questions stand over owner (while it is shown). Releasing by a window that
// does not hold them changes nothing.
void takeDialogs(QWidget* owner);
void releaseDialogs(QWidget* owner);

// For a dialog that has no parent, about to be shown: while a window holds the questions, the dialog
// belongs to it and stands centred over it, whole on its monitor. Otherwise nothing changes.
void standOverDialogOwner(QWidget* dialog);
