#pragma once

#include <QDialog>
#include <QString>

#include "platform/controlarray.h"
#include "platform/property.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

// Asks which kind of record a new one is. RecType is "E" examination, "P" lens implant, "L" low-vision
// assessment, "N" after Cancel, and stays as it was when the window is closed from its title bar. A kind
// whose window is not part of the program yet cannot be chosen. The caller creates an instance, runs it
// modally, reads RecType and releases it.
class frmSelExaminationType : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(QString, RecType, QString())

public:
    frmSelExaminationType();

    QGroupBox* Frame1;
    // 0 examination, 1 implant, 2 low vision.
    ControlArray<QRadioButton> optType{QStringLiteral("optType")};
    // 0 Cancel, 1 Confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void action(int index);

    bool loaded_ = false;
};
