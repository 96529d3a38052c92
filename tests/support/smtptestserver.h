#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The loopback SMTP server of the mail tests (smtpserver.py beside this file, on the system's Python with
// its aiosmtpd), on 127.0.0.1 at a port the system picks, for the life of the object. What the server saw
// is read back from its log: commands, logins, messages with their decoded parts, ends of sessions.
class SmtpTestServer {
public:
    enum class Tls { None, StartTls, Implicit };
    struct Options {
        Tls tls = Tls::None;
        QString certificateFile;
        QString keyFile;
        // "user:password" the server accepts.
        QString login;
        // RCPT of this address is refused with 550.
        QString rejectRecipient;
    };

    explicit SmtpTestServer(const Options& options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // Empty when the server runs; otherwise why it does not.
    const QString& failure() const { return failure_; }
    int port() const { return port_; }

    QList<QJsonObject> records() const;
    QList<QJsonObject> records(const QString& event) const;
    QList<QJsonObject> messages() const { return records(QStringLiteral("message")); }
    // The command names in the order they arrived.
    QStringList commands() const;
    // Waits, processing events, until that many sessions have ended; false when the time ran out.
    bool waitForClosedSessions(int count, int msecs = 10000) const;

private:
    QTemporaryDir dir_;
    QString logFile_;
    QProcess process_;
    int port_ = 0;
    QString failure_;
};
