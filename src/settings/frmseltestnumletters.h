#pragma once

#include <QDialog>
#include <QPushButton>
#include <cstdint>

#include "platform/controlarray.h"

class QComboBox;
class QLabel;

// Asks how many letters of the row the patient read, after the ETDRS test.
class frmSelTestNumLetters : public QDialog {
    Q_OBJECT
public:
    frmSelTestNumLetters();

    QLabel* lblMsg;
    QLabel* lblNumReadLetters;
    QComboBox* cboNumLetters;
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // Result: 1 to 5.
    int32_t SelTestNumLetters() const { return selTestNumLetters_; }
    void setSelTestNumLetters(int32_t value) { selTestNumLetters_ = value; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void load();
    void FillNumLettersCombo();
    void confirm();

    bool loaded_ = false;
    int32_t selTestNumLetters_ = 0;
};
