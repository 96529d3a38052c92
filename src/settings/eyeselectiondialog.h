#pragma once

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <cstdint>

#include "platform/controlarray.h"

class QLabel;
class QVBoxLayout;

// What the three eye windows share: the two eyes side by side with an option each, the message above
// them and the single Ok button. The right eye is offered at every activation.
class EyeSelectionDialog : public QDialog {
    Q_OBJECT
public:
    QLabel* lblMsg;
    QLabel* picEyeRight;
    QLabel* picEyeLeft;
    // 0 right eye, 1 left eye.
    ControlArray<QRadioButton> optEye{QStringLiteral("optEye")};
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // Result: 0 right eye, 1 left eye.
    int32_t SelTestEyeType() const { return selTestEyeType_; }
    void setSelTestEyeType(int32_t value) { selTestEyeType_ = value; }

protected:
    EyeSelectionDialog(const QString& designName, const QString& caption);

    // The row under the eyes, for a window's own controls.
    QVBoxLayout* extraRows() const { return extraRows_; }
    // A new window's controls, again after every close.
    virtual void load();
    // Sets the results from the controls.
    virtual void confirm();
    // Called once every control exists.
    void finishConstruction();

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void activate();
    void setFonts();

    QVBoxLayout* extraRows_;
    bool loaded_ = false;
    int32_t selTestEyeType_ = 0;
};
