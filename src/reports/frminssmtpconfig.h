#pragma once

#include <QDialog>
#include <optional>

#include "core/records.h"
#include "platform/controlarray.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The practice's SMTP settings: server, port, user name and password of the one row of tblSmtpConfig.
// Modal; Confirm writes all four values (the password protected), Cancel and the frame's close none.
class frmInsSmtpConfig : public QDialog {
    Q_OBJECT
public:
    frmInsSmtpConfig();

    QGroupBox* Frame3;
    QLabel* lblServerName;
    QLineEdit* txtServerName;
    QLabel* lblPorta;
    QLineEdit* txtPorta;
    QLabel* lblUsername;
    QLineEdit* txtUsername;
    QLabel* lblPassword;
    QLineEdit* txtPassword;
    // 0 cancel, 1 confirm.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

protected:
    void done(int result) override;

private:
    void SetCaptions();
    void LoadRecord();
    bool CheckData();
    void SaveRecord();
    void confirm();

    // The row as loaded, compared under the save's write lock with the row as it is then; no key when none
    // was stored.
    std::optional<qint64> rowKey_;
    rec::LoadedRow loadedRow_;
};
