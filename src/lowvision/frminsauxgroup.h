#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/property.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One aid group: its name, colour and hidden flag. Mode 1 makes a group of the practice; any other mode
// edits the group IDScheda, of which a catalogue group keeps its name and colour (the start-up copy of the
// catalogue rewrites them) and changes only its hidden flag. Deletes itself once closed.
class frmInsAuxGroup : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    VELTRIX_PROPERTY(int32_t, IDScheda, 0)

public:
    frmInsAuxGroup();

    QGroupBox* Frame2;
    QLabel* lblGroupName;
    QLineEdit* txtGroupName;
    QLabel* lblGroupBackcolor;
    QLabel* picBackColor;
    QPushButton* cmdColor;
    QCheckBox* chkHidden;
    // 0 Cancel, 1 Confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    // The colour number the colour box shows.
    int32_t backColor() const { return backColor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void SetCaptions();
    void LoadRecord(int32_t groupId);
    bool CheckData();
    void SaveRecord();
    void confirm();
    void chooseColor();
    void setBackColor(int32_t number);

    int32_t backColor_ = 0;
    bool catalogue_ = false;
    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
};
