#pragma once

#include <QDialog>
#include <cstdint>

#include "platform/controlarray.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class WizardGridDelegate;
class WizardGridModel;

// Builds a set of 1 to 12 exercises on the shared set WizardEsercizi, edited in the grid or in the
// exercise editor, and saves it as an exercise file with the texts copied beside it. Idle (no set: New,
// Close and Help on) or editing (a set: Edit, Cancel, Confirm and Help on). Modal; unloaded when it closes.
class frmBrisvueWizard : public QDialog {
    Q_OBJECT
public:
    frmBrisvueWizard();

    QLabel* lblFont;
    QLabel* lblDuration;
    QTableView* VSFlexGrid1;
    QCheckBox* chkCheckjWordEnabled;
    QWidget* picCmd;
    // 1 New, 2 Close, 3 Edit, 4 Cancel, 5 Help, 6 Confirm.
    ControlArray<QPushButton> cmd{QStringLiteral("cmd")};

    WizardGridModel* gridModel() const { return model_; }
    WizardGridDelegate* gridDelegate() const { return delegate_; }

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The numbers of column 0 are the grid's own: every row shows its number.
    void SetCaptions();
    void SetButtons(bool idle);
    void AddExercises(int32_t count);
    void ShowExerciseRow(int32_t row);
    void ShowExercises();
    void ClearGrid();
    bool CheckRows();

    void newSet();
    void editRow();
    void cancelSet();
    void confirmSet();
    bool cellEdited(int32_t row, int column, const QString& text);
    void cellButtonClick(int32_t row, int column);
    // lblFont and lblDuration over the columns they name.
    void placeGroupCaptions();

    int32_t ExerciseCount = 0;
    WizardGridModel* model_;
    WizardGridDelegate* delegate_;
    QWidget* captions_;
};
