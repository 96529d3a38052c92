#pragma once

#include <QDialog>
#include <QString>

#include "platform/controlarray.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// One message (sender, subject, body) sent separately to each patient chosen from those with an e-mail
// address. Modal. A row is deselected as soon as its message has gone, so after a failure the rows still
// selected are exactly those not yet sent.
class frmMailing : public QDialog {
    Q_OBJECT
public:
    frmMailing();

    // The item-data roles of a list row: the patient's key and the address the message goes to.
    static constexpr int kPatientIdRole = Qt::UserRole;
    static constexpr int kAddressRole = Qt::UserRole + 1;

    QGroupBox* Frame2;
    QLabel* lblKeyword;
    QLineEdit* txtKeyword;
    QListWidget* lstPatients;
    // 0 select all, 1 deselect all.
    ControlArray<QPushButton> cmdSel{QStringLiteral("cmdSel")};
    QGroupBox* Frame3;
    QLabel* lblFrom;
    QLineEdit* txtFrom;
    QLabel* lblSubject;
    QLineEdit* txtSubject;
    QLabel* lblBody;
    QPlainTextEdit* txtBody;
    // 0 close, 1 send.
    ControlArray<QPushButton> cmdAzione{QStringLiteral("cmdAzione")};

    bool sending() const { return sending_; }

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetCaptions();
    void LoadSmtpConfig();
    void LoadSender();
    void FillPatientList();
    bool CheckData();
    void SendMailing();
    void send();
    void setRunning(bool running);

    QString smtpServer_;
    QString smtpPort_;
    QString smtpUserName_;
    QString smtpPwd_;
    bool sending_ = false;
};
