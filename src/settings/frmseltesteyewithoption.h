#pragma once

#include <QCheckBox>

#include "settings/eyeselectiondialog.h"

// Asks which eye the blind-spot test runs on, and whether it runs on that eye only.
class frmSelTestEyeWithOption : public EyeSelectionDialog {
    Q_OBJECT
public:
    frmSelTestEyeWithOption();

    QCheckBox* chkOnlySelectedEye;

    // Result: true when the test runs on the selected eye only.
    bool OnlySelectedEye() const { return onlySelectedEye_; }
    void setOnlySelectedEye(bool value) { onlySelectedEye_ = value; }

protected:
    void load() override;
    void confirm() override;

private:
    bool onlySelectedEye_ = false;
};
