#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "platform/controlarray.h"
#include "platform/property.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Edits one exercise of the shared set WizardEsercizi, the one at position ExIndex (set before the dialog
// is shown). Every field is loaded when the dialog first shows; Confirm checks them all and writes them
// all back, Cancel writes nothing. Modal; unloaded when it closes.
class frmBrisvueExercise : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, ExIndex, 0)

public:
    frmBrisvueExercise();

    void setVisible(bool visible) override;

    QGroupBox* Frame1;
    QLabel* lblFileName;
    // The text file's full path as its caption.
    QLabel* lblFile;
    QPushButton* Command1;
    QLabel* lblDesc;
    QLineEdit* txtDesc;
    QLabel* lblBackground;
    // The colour swatches: the colour as background, its decimal text in the property "Tag".
    QLabel* lblbackcolor;
    QPushButton* Command2;

    QGroupBox* Frame3;
    QLabel* lblFontName;
    QComboBox* cboFontList;
    QLabel* lblFontDim;
    QLineEdit* txtDimFont;
    QLabel* lblFontColor;
    QLabel* lblForecolor;
    QPushButton* Command3;

    QGroupBox* Frame2;
    QLabel* lblRip;
    QLineEdit* txtRip;
    QLabel* lblNumDays;
    QLineEdit* txtNumDays;

    QGroupBox* Frame4;
    QLabel* lblAcc;
    QLineEdit* txtAcc;
    QLabel* lblSpegn;
    QLineEdit* txtSpegn;
    QLabel* lblDurata;
    QLineEdit* txtDurata;

    // 0 Cancel, 1 Confirm, 2 Help.
    ControlArray<QPushButton> cmd{QStringLiteral("cmd")};

    // Fills the font list with its one entry and selects it.
    void AddFonList();
    // The controls from the record at that position, and back into it.
    void LoadData(int32_t position);
    void SaveData(int32_t position);
    // The checks in their order; the first that fails shows its message, takes the focus to its box and
    // gives false.
    bool CheckData();
    // The first list entry equal to the name, compared exactly; 0 when none is.
    int32_t getFontIndex(const QString& fontName) const;

    static QString tagOf(const QLabel* swatch);

protected:
    void done(int result) override;

private:
    void SetCaptions();
    void chooseFile();
    void chooseColor(QLabel* swatch);
    void confirm();

    bool loaded_ = false;
};
