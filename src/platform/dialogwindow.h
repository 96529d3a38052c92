#pragma once

class QWidget;

// A title and a close button only: a modal dialog that could be minimised would leave the window it
// blocks with nothing to bring it back.
void closeButtonOnly(QWidget* dialog);
