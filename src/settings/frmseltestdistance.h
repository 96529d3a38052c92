/*
 * Lets the user choose a test distance with a scroll bar. The caller hands the range in through
 * the setters before the dialog is shown and takes the choice from SelTestDistance() afterwards.
 * The controls are public members, so code outside the class can reach them by name.
 */
#pragma once

#include <QDialog>
#include <QPushButton>

#include "platform/controlarray.h"

class QLabel;
class QScrollBar;

// Asks at which distance the test runs, in half-metre steps from the shortest distance offered.
class frmSelTestDistance : public QDialog {
    Q_OBJECT
public:
    frmSelTestDistance();

    QLabel* lblMsg;
    QLabel* lblSelWorkingDistance;
    QScrollBar* scrollDistance;
    QLabel* lblActualDistance;
    QLabel* lblDistance;
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // Inputs, metres.
    double MinTestDistance() const { return minTestDistance_; }
    void setMinTestDistance(double value) { minTestDistance_ = value; }
    double MaxTestDistance() const { return maxTestDistance_; }
    void setMaxTestDistance(double value) { maxTestDistance_ = value; }
    // Result, metres.
    double SelTestDistance() const { return selTestDistance_; }
    void setSelTestDistance(double value) { selTestDistance_ = value; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void load();
    void activate();
    void SetFonts();
    void showDistance();
    void confirm();

    bool loaded_ = false;
    // The range and the result start at 0, which is no usable range: both ends have to be set
    // before showing.
    double minTestDistance_ = 0;
    double maxTestDistance_ = 0;
    double selTestDistance_ = 0;
};
