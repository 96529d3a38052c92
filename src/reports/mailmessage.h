#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One message as it goes to the server: its headers and a body of a plain-text and an HTML alternative,
// with the attachment beside them when there is one. Lines end in CR LF, every part is UTF-8 in base64.
struct MailMessage {
    QString from;
    QString to;
    QString cc;  // empty: no Cc header
    QString subject;
    QString body;
    QString bodyHtml;
    bool hasAttachment = false;
    QString attachmentName;
    QByteArray attachment;
    QDateTime date;
    // With its angle brackets, as newMessageId gives it.
    QString messageId;

    QByteArray compose() const;

    // A Message-ID no other message has: the time and a random part, at the sender's domain (or at
    // "localhost" when that domain cannot stand in one).
    static QString newMessageId(const QString& from, const QDateTime& at);

    // A bare address: one "@" with text before and after it, and no blank, control character or angle
    // bracket.
    static bool isPlainAddress(const QString& address);
    // The Subject header's value: printable ASCII as it is, anything else as UTF-8 encoded words.
    static QByteArray encodedSubject(const QString& subject);
    // Typed text as an HTML body that shows it as typed: "<", ">", "&" and quotes escaped, a line break
    // element ending each line but the last.
    static QString htmlFromText(const QString& text);
};
