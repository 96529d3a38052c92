#pragma once

#include <QDialog>
#include <QVariant>
#include <cstdint>

#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/property.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One user of the program, created (Mode 1) or changed (any other Mode, the row IDScheda). Always editable:
// Cancel closes without writing, Confirm checks, saves and closes. A stored password is never shown; an
// empty password box keeps it. The administrator row can change its password only.
class frmInsUser : public QDialog {
    Q_OBJECT
    VELTRIX_PROPERTY(int32_t, Mode, 0)
    VELTRIX_PROPERTY(int32_t, IDScheda, -1)

public:
    frmInsUser();

    QGroupBox* Frame3;
    QLabel* lblFullname;
    QLineEdit* txtFullame;
    QLabel* lblUsername;
    QLineEdit* txtUsername;
    QLabel* lblPassword;
    QLineEdit* txtPassword;
    QCheckBox* chkEnabled;

    // 0 Cancel, 1 Confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void SetCaptions();
    bool CheckData();
    // False when the user has no row (or no user type).
    bool LoadRecord(int32_t id);
    // False, with nothing written, when another user took the name since CheckData.
    bool SaveRecord();
    void confirm();
    bool refuseTakenName();
    // Whether another user already signs in with the typed name, letter case aside.
    bool nameTakenByAnother() const;

    bool loaded_ = false;
    // The row as loaded or last saved: a save refuses a row that another user wrote meanwhile.
    rec::LoadedRow storedRow_;
    bool administrator_ = false;
    // The administrator row's columns as loaded, written back unchanged.
    QVariant storedUsername_;
    QVariant storedFullname_;
    QVariant storedEnabled_;
};
