#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "platform/property.h"
#include "reports/mailconnectionsettings.h"

class CurlTransfer;

// One e-mail message and the means to send it: the caller sets the server, the login, the sender, the
// recipient, the subject and the bodies, then calls Send. Properties keep their values between sends, so
// one message object can go to several recipients in turn.
class CMail : public QObject {
    Q_OBJECT
public:
    explicit CMail(QObject* parent = nullptr);
    ~CMail() override;

    VELTRIX_PROPERTY(QString, Server, {})
    VELTRIX_PROPERTY(QString, Port, {})
    VELTRIX_PROPERTY(QString, AuthUserName, {})
    VELTRIX_PROPERTY(QString, AuthPwd, {})
    VELTRIX_PROPERTY(QString, MailFrom, {})
    VELTRIX_PROPERTY(QString, MailCC, {})
    VELTRIX_PROPERTY(QString, MailSendTo, {})
    VELTRIX_PROPERTY(QString, MailSubject, {})
    VELTRIX_PROPERTY(QString, MailBody, {})
    VELTRIX_PROPERTY(QString, MailBodyHtml, {})
    // File name (without folder) and full path of the attachment; it goes only when the file at the path
    // has exactly that name.
    VELTRIX_PROPERTY(QString, AttachmentName, {})
    VELTRIX_PROPERTY(QString, AttachmentPath, {})

public:
    // Sends the message and returns once the server has taken it; the windows keep painting meanwhile.
    // The login goes only when user name and password are both given. Any failure is a VbError, shown by
    // nobody here: one on the way to the server says what failed in the user's language, naming the
    // server, then "number - description" of the mail library, and is also raised as Error with the
    // latter. The object must outlive the call.
    void Send();

    const MailConnectionSettings& connectionSettings() const { return settings_; }
    void setConnectionSettings(const MailConnectionSettings& settings) { settings_ = settings; }

signals:
    void Error(int16_t Number, const QString& Description);
    void SttatusCahnged(const QString& status);

private:
    CurlTransfer* moSMTP;
    MailConnectionSettings settings_;
};
