#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QPushButton>

#include "platform/controlarray.h"

class QFrame;
class QLabel;
class QLineEdit;
class PictureSurface;

// Measures the test monitor's picture in two steps: a rectangle measured with a ruler (twips per
// millimetre), then the letter "P" grown or shrunk until it fills a 70 mm square (font pixels per
// millimetre). Confirm stores the set of the selected orientation and records the monitor's resolution.
class frmCalibration : public QDialog {
    Q_OBJECT
public:
    frmCalibration();

    ControlArray<QGroupBox> Frame1{QStringLiteral("Frame1")};
    QFrame* Shape1;
    QLineEdit* txtShapeHeight;
    QLineEdit* txtShapeWidth;
    QLabel* lblHeightMM;
    QLabel* lblWidthMm;
    PictureSurface* picLetterTest;
    QLabel* Label5;
    ControlArray<QPushButton> cmdHeight{QStringLiteral("cmdHeight")};
    ControlArray<QPushButton> cmdWidth{QStringLiteral("cmdWidth")};
    QLabel* lblHeight;
    QLabel* lblWidth;
    QFrame* Picture2;
    ControlArray<QPushButton> cmdSroll{QStringLiteral("cmdSroll")};
    QFrame* Picture1;
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    int step() const { return step_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate();
    void next();
    void back();
    void letterSize(bool height, int index);
    void confirm();
    void DrawLetter(PictureSurface* picture, const QString& text, int cellHeight, int cellWidth);
    void drawCurrentLetter();

    int step_ = 0;
};
