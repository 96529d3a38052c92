#pragma once

#include "settings/eyeselectiondialog.h"

// Asks which eye is the predominant one, after the binocular test.
class frmSelTestPredominantEye : public EyeSelectionDialog {
    Q_OBJECT
public:
    frmSelTestPredominantEye();
};
