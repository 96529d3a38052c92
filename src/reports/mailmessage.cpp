#include "reports/mailmessage.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>
#include <QVector>
#include <algorithm>

namespace {

// Base64 never starts a line with "-", so no part can contain these lines.
constexpr char kMixedBoundary[] = "=_part_mixed";
constexpr char kAlternativeBoundary[] = "=_part_alternative";
constexpr int kBase64LineLength = 76;
// An encoded word is at most 75 characters; "=?UTF-8?B?" and "?=" leave 63, that is 45 bytes of text.
constexpr int kEncodedWordBytes = 45;

const QByteArray kCrLf("\r\n");

bool isPrintableAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

QByteArray base64Lines(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength) {
        out += encoded.mid(at, kBase64LineLength) + kCrLf;
    }
    return out;
}

// Text parts carry their line breaks in the canonical form, whatever form the text had.
QByteArray canonicalText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out.toUtf8();
}

QByteArray textPart(const char* subtype, const QString& text) {
    return QByteArray("Content-Type: text/") + subtype + "; charset=UTF-8" + kCrLf +
           "Content-Transfer-Encoding: base64" + kCrLf + kCrLf + base64Lines(canonicalText(text));
}

// A file name as a header parameter: quoted when it is printable ASCII, else in the extended form.
QByteArray nameParameter(const char* name, const QString& value) {
    if (isPrintableAscii(value)) {
        QByteArray quoted = value.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return QByteArray(name) + "=\"" + quoted + '"';
    }
    return QByteArray(name) + "*=UTF-8''" + value.toUtf8().toPercentEncoding("!#$&+^`|~");
}

// The characters of an atom; a dot-atom is atoms joined by single dots.
bool isAtomText(QChar c) {
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           specials.contains(c);
}

bool isDotAtom(const QString& text) {
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')) ||
        text.contains(QStringLiteral(".."))) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'.' || isAtomText(c); });
}

QByteArray boundaryLine(const char* boundary, bool last = false) {
    return QByteArray("--") + boundary + (last ? "--" : "") + kCrLf;
}

}  // namespace

bool MailMessage::isPlainAddress(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1 || address.indexOf(QLatin1Char('@'), at + 1) >= 0) {
        return false;
    }
    for (const QChar c : address) {
        // Control characters (NUL, the C0 range and DEL) would end or split the command that carries it.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace() || c == u'<' || c == u'>') {
            return false;
        }
    }
    return true;
}

QByteArray MailMessage::encodedSubject(const QString& subject) {
    if (isPrintableAscii(subject)) {
        return subject.toLatin1();
    }
    // Words end between characters, never inside one's UTF-8 bytes.
    QList<QByteArray> words;
    QByteArray word;
    for (const char32_t c : subject.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        if (word.size() + bytes.size() > kEncodedWordBytes) {
            words << word;
            word.clear();
        }
        word += bytes;
    }
    words << word;
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty()) {
            out += kCrLf + ' ';
        }
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QString MailMessage::htmlFromText(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList escaped;
    for (const QString& line : lines.split(QLatin1Char('\n'))) {
        escaped << line.toHtmlEscaped();
    }
    // The line ends stay after the elements, so the part reads as the text in its source too.
    return escaped.join(QStringLiteral("<br>\n"));
}

QString MailMessage::newMessageId(const QString& from, const QDateTime& at) {
    // A domain beyond ASCII goes in its ASCII form; one that is no dot-atom would make the header
    // malformed.
    QString domain = QString::fromLatin1(QUrl::toAce(from.mid(from.lastIndexOf(QLatin1Char('@')) + 1)));
    if (!isDotAtom(domain)) {
        domain = QStringLiteral("localhost");
    }
    // The system's generator: the program's own random source is a short sequence seeded from the clock,
    // so two workstations of one practice could draw the same values.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    QString randomPart;
    for (const quint32 word : random) {
        randomPart += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return QLatin1Char('<') + QString::number(at.toMSecsSinceEpoch(), 36) + QLatin1Char('.') + randomPart +
           QLatin1Char('@') + domain + QLatin1Char('>');
}

QByteArray MailMessage::compose() const {
    QByteArray out;
    // The C locale's day and month names and a numeric zone, whatever the user's locale.
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + kCrLf;
    out += "Message-ID: " + messageId.toLatin1() + kCrLf;
    out += "From: " + from.toUtf8() + kCrLf;
    out += "To: " + to.toUtf8() + kCrLf;
    if (!cc.isEmpty()) {
        out += "Cc: " + cc.toUtf8() + kCrLf;
    }
    out += "Subject: " + encodedSubject(subject) + kCrLf;
    out += "MIME-Version: 1.0" + kCrLf;

    const QByteArray alternativeType =
        QByteArray("Content-Type: multipart/alternative; boundary=\"") + kAlternativeBoundary + '"' + kCrLf;
    QByteArray alternative = boundaryLine(kAlternativeBoundary) + textPart("plain", body) +
                             boundaryLine(kAlternativeBoundary) + textPart("html", bodyHtml) +
                             boundaryLine(kAlternativeBoundary, true);
    if (!hasAttachment) {
        return out + alternativeType + kCrLf + alternative;
    }
    out += QByteArray("Content-Type: multipart/mixed; boundary=\"") + kMixedBoundary + '"' + kCrLf + kCrLf;
    out += boundaryLine(kMixedBoundary) + alternativeType + kCrLf + alternative;
    out += boundaryLine(kMixedBoundary);
    out += "Content-Type: application/octet-stream; " + nameParameter("name", attachmentName) + kCrLf;
    out += "Content-Disposition: attachment; " + nameParameter("filename", attachmentName) + kCrLf;
    out += "Content-Transfer-Encoding: base64" + kCrLf + kCrLf + base64Lines(attachment);
    out += boundaryLine(kMixedBoundary, true);
    return out;
}
