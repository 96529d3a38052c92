#pragma once

#include "settings/eyeselectiondialog.h"

// Asks which eye the test runs on.
class frmSelTestEye : public EyeSelectionDialog {
    Q_OBJECT
public:
    frmSelTestEye();
};
