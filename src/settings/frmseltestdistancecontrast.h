/*
 * Declares the dialog that asks for distance and visus together. The inputs are copied into the
 * controls when the dialog is shown, and the results are copied out when Ok passes its checks. An
 * input set while the dialog is open does not refill the controls, though the minimum distance is
 * still read whenever a distance is worked out.
 */
#pragma once

#include <QDialog>
#include <QPushButton>

#include "platform/controlarray.h"

class QLabel;
class QLineEdit;
class QScrollBar;

// Asks at which distance a contrast test runs and with which visus.
class frmSelTestDistanceContrast : public QDialog {
    Q_OBJECT
public:
    frmSelTestDistanceContrast();

    QLabel* lblMsg;
    QLabel* Label1;
    QScrollBar* scrollDistance;
    QLabel* Label2;
    QLabel* lblDistance;
    QLabel* Label3;
    QLineEdit* txtTestVisus;
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // Inputs, metres.
    double MinTestDistance() const { return minTestDistance_; }
    void setMinTestDistance(double value) { minTestDistance_ = value; }
    double MaxTestDistance() const { return maxTestDistance_; }
    void setMaxTestDistance(double value) { maxTestDistance_ = value; }
    // Input: the visus shown first.
    double MinTestVisus() const { return minTestVisus_; }
    void setMinTestVisus(double value) { minTestVisus_ = value; }
    // Input, kept for the caller; the check does not use it.
    double MaxTestVisus() const { return maxTestVisus_; }
    void setMaxTestVisus(double value) { maxTestVisus_ = value; }
    // Results.
    double SelTestDistance() const { return selTestDistance_; }
    void setSelTestDistance(double value) { selTestDistance_ = value; }
    double SelTestVisus() const { return selTestVisus_; }
    void setSelTestVisus(double value) { selTestVisus_ = value; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void load();
    void showDistance();
    void confirm();

    // True from the first show event until done(); it keeps a repeated show from loading again.
    bool loaded_ = false;
    double minTestDistance_ = 0;
    double maxTestDistance_ = 0;
    double minTestVisus_ = 0;
    double maxTestVisus_ = 0;
    // Closing without Ok leaves both results unchanged, so the caller tells a choice from a
    // cancellation by the dialog's result code.
    double selTestDistance_ = 0;
    double selTestVisus_ = 0;
};
