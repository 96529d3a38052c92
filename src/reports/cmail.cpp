/*
 * Sends one e-mail over SMTP or SMTPS through libcurl. Send checks the properties, composes the
 * whole message in memory, sets up an easy handle for it and has the CurlTransfer run that handle,
 * with readUpload supplying the bytes. A refusal beforehand and a failed transfer both leave as a
 * VbError; the latter is raised as the Error signal first. What the handle points to are locals of
 * Send, so the transfer has to be over before Send returns.
 */
#include "reports/cmail.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/labels.h"
#include "platform/clock.h"
#include "platform/vberror.h"
#include "reports/curltransfer.h"
#include "reports/mailmessage.h"

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

void ensureCurl() {
    // The static runs the global start once per process, even with several threads, and keeps its
    // result: after a failure, later calls throw too.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        throw VbError(VbError::InvalidProcedureCall, QString::fromUtf8(curl_easy_strerror(initialised)));
    }
}

[[noreturn]] void refuse(int label, const QString& value = QString()) {
    QString text = GetLabel(label);
    // The test is for null, not empty: a value never set gives the label alone, an empty but
    // non-null one still adds the colon.
    if (!value.isNull()) {
        text += QStringLiteral(": ") + value;
    }
    throw VbError(VbError::InvalidProcedureCall, text);
}

void checkAddress(const QString& address) {
    if (!MailMessage::isPlainAddress(address)) {
        refuse(1600, address);
    }
}

// A whole number from 1 to 65535; 0 otherwise.
int portNumber(const QString& text) {
    const QString digits = text.trimmed();
    // Five digits at most keep toInt far from overflow; the explicit range turns away signs and
    // the digits of other scripts.
    if (digits.isEmpty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 0;
    }
    const int port = digits.toInt();
    // "70000" passes the digit test and ends here as 0; "0" gives 0 by itself, so both count as no
    // port.
    return port <= 65535 ? port : 0;
}

// The composed message and how many of its bytes libcurl has been given.
struct Upload {
    QByteArray data;
    qsizetype at = 0;
};

// Hands libcurl the next piece, no larger than its buffer or what is left. With 100000 bytes and a
// buffer of 65536 the calls give 65536, then 34464, then 0, which means the end.
size_t readUpload(char* buffer, size_t size, size_t count, void* source) {
    auto* upload = static_cast<Upload*>(source);
    const qsizetype n =
        std::min<qsizetype>(static_cast<qsizetype>(size * count), upload->data.size() - upload->at);
    memcpy(buffer, upload->data.constData() + upload->at, static_cast<size_t>(n));
    upload->at += n;
    return static_cast<size_t>(n);
}

// The library's own words for a failure, with its number: what support looks up.
QString libraryText(CURLcode code, const char* detail, long reply) {
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    const QString more = QString::fromUtf8(detail).trimmed();
    // The detail is left out when libcurl wrote none or it merely repeats the general text.
    if (!more.isEmpty() && more != text) {
        text += QStringLiteral(" (") + more + QLatin1Char(')');
    }
    // The server's own refusal, when the text does not give it already.
    if (reply >= 400 && !text.contains(QString::number(reply))) {
        text += QStringLiteral(" [%1]").arg(reply);
    }
    // A refused login with reply 535 and no detail reads "67 - Login denied [535]".
    return QString::number(static_cast<int>(code)) + QStringLiteral(" - ") + text;
}

// What failed, in the user's language and naming the server; the library's words follow it.
int failureLabel(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return 2240;
        case CURLE_LOGIN_DENIED:
            return 2241;
        case CURLE_PEER_FAILED_VERIFICATION:
            return 2242;
        case CURLE_USE_SSL_FAILED:
            return 2243;
        case CURLE_OPERATION_TIMEDOUT:
            return 2244;
        // Codes without a text of their own share this one; the number from libraryText still
        // tells them apart.
        default:
            return 2245;
    }
}

}  // namespace

CMail::CMail(QObject* parent) : QObject(parent) {
    ensureCurl();
    // Owned by this object as its QObject parent, so the destructor has nothing to delete.
    moSMTP = new CurlTransfer(this);
}

CMail::~CMail() = default;

void CMail::Send() {
    // Windows keep working during a transfer, so a second call can arrive before the first has
    // returned.
    if (moSMTP->running()) {
        throw VbError(VbError::InvalidProcedureCall, QStringLiteral("A message is being sent already."));
    }
    // Everything is checked before the server is reached, so a message refused here sends nothing.
    const QString server = Server().trimmed();
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    // Strict mode rejects a host with characters not allowed there, such as a space, instead of
    // repairing it; the scheme is set again once the port is known.
    url.setHost(server, QUrl::StrictMode);
    if (server.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        refuse(1604, Server());
    }
    const int port = portNumber(Port());
    if (port == 0) {
        refuse(1603, Port());
    }
    const bool implicitTls = port == settings_.implicitTlsPort;
    // The implicit TLS port wins over the setting for a plain link.
    const bool plain = settings_.plainLinkWithoutLogin && !implicitTls;
    url.setScheme(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setPort(port);
    const bool login = !AuthUserName().isEmpty() && !AuthPwd().isEmpty();
    // A password would cross this link unencrypted, so the message is refused rather than sent
    // without the login.
    if (login && plain) {
        refuse(1606);
    }
    checkAddress(MailFrom());
    checkAddress(MailSendTo());
    if (!MailCC().isEmpty()) {
        checkAddress(MailCC());
    }
    // A line break would end the subject's header line and let the rest pass as further headers.
    if (MailSubject().contains(QLatin1Char('\r')) || MailSubject().contains(QLatin1Char('\n'))) {
        refuse(1601);
    }

    MailMessage message;
    message.from = MailFrom();
    message.to = MailSendTo();
    message.cc = MailCC();
    message.subject = MailSubject();
    message.body = MailBody();
    message.bodyHtml = MailBodyHtml();
    message.date = clockSource().now();
    message.messageId = MailMessage::newMessageId(MailFrom(), message.date);
    if (!AttachmentName().isEmpty()) {
        const QFileInfo file(AttachmentPath());
        // A missing file or a different name lets the message go without attachment; a matching
        // file that cannot be opened stops the sending.
        if (file.isFile() && file.fileName() == AttachmentName()) {
            QFile content(AttachmentPath());
            if (!content.open(QIODevice::ReadOnly)) {
                throw VbError(VbError::FileNotFound,
                              content.errorString() + QStringLiteral(": ") + AttachmentPath());
            }
            message.hasAttachment = true;
            message.attachmentName = AttachmentName();
            message.attachment = content.readAll();
        }
    }
    Upload upload{message.compose()};

    Easy easy(curl_easy_init());
    if (!easy) {
        throw VbError(VbError::InvalidProcedureCall, QStringLiteral("The mail client could not be started."));
    }
    CURL* e = easy.get();
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray urlText = url.toEncoded();
    const QByteArray from = "<" + MailFrom().toUtf8() + ">";
    // The list copies each string, so the temporaries may go, but libcurl keeps only a pointer to
    // the list itself.
    List recipients(curl_slist_append(nullptr, MailSendTo().toUtf8().constData()));
    // Delivery follows this envelope list, not the message's headers, so the copy's address has to
    // be here too.
    if (!MailCC().isEmpty()) {
        curl_slist_append(recipients.get(), MailCC().toUtf8().constData());
    }
    const QByteArray trustStore = QFile::encodeName(settings_.trustStoreFile);
    const QByteArray user = AuthUserName().toUtf8();
    const QByteArray password = AuthPwd().toUtf8();
    // libcurl takes whole seconds here, so milliseconds are rounded up: 1500 gives 2. At least 1,
    // because 0 would switch the low-speed check off.
    const long stallSeconds = std::max(1L, static_cast<long>((settings_.stallTimeoutMs + 999) / 1000));

    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(e, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the transfer fail when the server offers no TLS, rather than go on
    // unencrypted.
    curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(plain ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustStore.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, trustStore.constData());
        // Clears the default certificate directory, so that the given file alone decides which
        // issuers are accepted.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    if (login) {
        curl_easy_setopt(e, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(e, CURLOPT_READDATA, &upload);
    // The size is known beforehand, so libcurl can announce it to a server that supports this.
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.totalTimeoutMs));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds);
    // Gives up when less than one byte a second moves for stallSeconds, well before the total
    // limit if that is long.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // Keeps libcurl from using signals for its timeouts, which are unsuited to a program with
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Each message on a connection of its own, closed when it has gone.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

    emit SttatusCahnged(QStringLiteral("Sending to %1:%2").arg(url.host()).arg(port));
    const CURLcode result = moSMTP->run(e);
    if (result != CURLE_OK) {
        // Stays 0 when no server reply came, and libraryText then adds none.
        long reply = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply);
        const QString library = libraryText(result, detail, reply);
        emit Error(static_cast<int16_t>(result), library);
        // The caller shows it, once.
        throw VbError(static_cast<int>(result),
                      GetLabel(failureLabel(result)).arg(server) + QStringLiteral("\n\n") + library);
    }
    emit SttatusCahnged(QStringLiteral("Message sent"));
}
