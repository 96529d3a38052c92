#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/controlarray.h"

class QGroupBox;
class QFrame;

// Chooses for each of nine tests whether its chart runs with the test monitor in landscape or portrait, and
// starts the calibration of either orientation on the test monitor itself.
class frmDualMonitorConfig : public QDialog {
    Q_OBJECT
public:
    frmDualMonitorConfig();

    QGroupBox* frameOrientation;
    ControlArray<QLabel> lblRes{QStringLiteral("lblRes")};
    ControlArray<QComboBox> cboRes{QStringLiteral("cboRes")};
    QGroupBox* frameCalibration;
    ControlArray<QPushButton> cmdCal{QStringLiteral("cmdCal")};
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};
    QFrame* Picture1;

private:
    void SetCaptions();
    void FillResolutionCombos();
    void LoadResolutionModes();
    void SaveResolutionModes();
    void calibrate(int index);
    void action(int index);
};
