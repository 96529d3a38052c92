/*
 * Sends mail through CMail to a local SMTP test server and checks what that server recorded:
 * envelope, headers, tree of parts, login and commands. The MailSender fixture supplies a fixed
 * clock, a temporary folder and a recording message box; a test starts a server, gives the mail
 * its connection settings, fills in a complete message and then changes what it is about. A failed
 * Send throws a VbError, and one that fails once the server has been contacted also emits
 * CMail::Error. MailSenderTls adds certificates for the encrypted links. The message id test needs
 * neither fixture nor server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "core/labels.h"
#include "platform/vberror.h"
#include "reports/cmail.h"
#include "reports/mailmessage.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"
#include "support/smtptestserver.h"
#include "support/testcertificate.h"

namespace {

using Tls = SmtpTestServer::Tls;

const QString kLogin = QStringLiteral("mario.rossi");
// Beyond ASCII and with a blank: it must reach the server unchanged.
const QString kPassword = QStringLiteral("pàss wörd:1");

// A value that is no array gives an empty list, so a field absent from the server's record fails a
// comparison instead of stopping the test.
QStringList strings(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& v : value.toArray()) {
        out << v.toString();
    }
    return out;
}

// The server's record is JSON, so a part's bytes travel in base64 and are compared here byte for
// byte; a missing field decodes to no bytes.
QByteArray dataOf(const QJsonObject& part) {
    return QByteArray::fromBase64(part.value("data_b64").toString().toLatin1());
}

// The content types of a message's tree of parts, as "multipart/mixed(multipart/alternative(...),...)".
QString shape(const QJsonObject& node) {
    QString out = node.value("content_type").toString();
    // A leaf gives its content type alone. A node with "parts" adds its children in their order,
    // each through the same function, so a mixed node holding a text and a PDF gives
    // "multipart/mixed(text/plain,application/pdf)".
    if (node.contains("parts")) {
        QStringList parts;
        for (const QJsonValue& part : node.value("parts").toArray()) {
            parts << shape(part.toObject());
        }
        out += "(" + parts.join(",") + ")";
    }
    return out;
}

// Walks down by child index, counted from 0: {1} is the root's second part, {0, 1} the second part
// of its first, {} the root itself. An index out of range gives an empty object, so the
// expectation on it fails without a crash.
QJsonObject part(const QJsonObject& node, std::initializer_list<int> path) {
    QJsonObject at = node;
    for (int i : path) {
        at = at.value("parts").toArray().at(i).toObject();
    }
    return at;
}

// Base of the sending tests. The server is not a member: each test starts its own, since the
// options differ, and holds it for as long as it sends.
class MailSender : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A fatal failure here keeps the test's body from running, but TearDown still runs;
        // resetting the empty clock there does no harm.
        ASSERT_TRUE(dir.isValid());
        auto fixed = std::make_unique<FakeClock>();
        // The expected Date header, "Mon, 09 Mar 2026 08:30:15 +0000", is this instant; change
        // both together.
        fixed->time = QDateTime(QDate(2026, 3, 9), QTime(8, 30, 15), QTimeZone::utc());
        clock.emplace(std::move(fixed));
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the fixed clock goes before the base fixture.
        clock.reset();
        DatabaseTest::TearDown();
    }

    // Takes the options by value to add the login, so that each server expects the same pair. A
    // start that fails is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value; the server is handed back even then.
    std::unique_ptr<SmtpTestServer> start(SmtpTestServer::Options options) {
        options.login = kLogin + ":" + kPassword;
        auto server = std::make_unique<SmtpTestServer>(options);
        EXPECT_EQ(server->failure(), "");
        return server;
    }
    std::unique_ptr<SmtpTestServer> startPlain(const QString& rejectRecipient = QString()) {
        SmtpTestServer::Options options;
        options.rejectRecipient = rejectRecipient;
        return start(options);
    }
    // The certificate passed here is the one the server presents, while trusting() chooses the one
    // the client accepts; a test makes them differ to have the handshake refused.
    std::unique_ptr<SmtpTestServer> startTls(Tls tls, const TestCertificate& certificate) {
        SmtpTestServer::Options options;
        options.tls = tls;
        options.certificateFile = certificate.certificateFile();
        options.keyFile = certificate.keyFile();
        return start(options);
    }

    // A message ready to go to the server, without login.
    static void fill(CMail& mail, const SmtpTestServer& server) {
        // The host is given as an address, so a certificate passes for it only if it names
        // IP:127.0.0.1. Copy, login, attachment and connection settings are not touched here: what
        // a test set on the mail earlier stays when it is filled again.
        mail.setServer("127.0.0.1");
        mail.setPort(QString::number(server.port()));
        mail.setMailFrom("studio@example.org");
        mail.setMailSendTo("anna.rossi@example.org");
        mail.setMailSubject("Promemoria");
        mail.setMailBody("Gentile paziente,\nLa aspettiamo.");
        mail.setMailBodyHtml("<p>Gentile paziente,<br>La aspettiamo.</p>");
    }
    // Lets a message go over an unencrypted link as long as it has no login; with a login the same
    // settings make Send refuse with label 1606.
    static MailConnectionSettings plainLink() {
        MailConnectionSettings settings;
        settings.plainLinkWithoutLogin = true;
        return settings;
    }
    // The certificate file itself serves as the trust store, so a server that presents another one
    // is not trusted.
    static MailConnectionSettings trusting(const TestCertificate& certificate) {
        MailConnectionSettings settings;
        settings.trustStoreFile = certificate.certificateFile();
        return settings;
    }
    // The VbError's description; nullopt when Send succeeds.
    static std::optional<QString> sendFailure(CMail& mail) {
        // Only VbError is turned into a result. Another kind of exception leaves the function and
        // fails the test.
        try {
            mail.Send();
        } catch (const VbError& e) {
            return e.description();
        }
        return std::nullopt;
    }
    // The file is closed when "out" goes out of scope, so the bytes are written out before the
    // caller uses the path.
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    ScopedRecordingMsgBox box;
    // Optional because the clock can be put in place only during SetUp, once the base fixture is
    // ready.
    std::optional<ScopedClock> clock;
};

}  // namespace

// Only the recipient changes between the two sends, so the second message also shows that the
// object keeps its other values and adds no leftover of the first: one To address, one copy, the
// same two parts.
TEST_F(MailSender, OneMessageSentTwiceReachesEachRecipientWithItsHeadersAndBothParts) {
    auto server = startPlain();
    ASSERT_GT(server->port(), 0);
    CMail mail;
    mail.setConnectionSettings(plainLink());
    fill(mail, *server);
    // Longer than one encoded word, with letters beyond ASCII on both sides of the split.
    const QString subject = "Promemoria: la Sua visita oculistica è fissata per lunedì – Studio Ottico Àlfa";
    mail.setMailSubject(subject);
    mail.setMailCC("archivio@example.org");
    // Mixes bare LF with CR LF on purpose. Each line end must arrive as one CR LF, neither left
    // bare nor doubled: "\r\n\n" here becomes "\r\n\r\n" in the text expected below.
    mail.setMailBody("Gentile paziente,\nLa aspettiamo lunedì.\r\n\nCordiali saluti");
    mail.setMailBodyHtml("<p>Gentile paziente,<br>La aspettiamo luned&igrave;.</p>");
    QSignalSpy status(&mail, &CMail::SttatusCahnged);
    QSignalSpy errors(&mail, &CMail::Error);

    mail.Send();
    mail.setMailSendTo("b-verdi@example.com");
    mail.Send();

    const QList<QJsonObject> messages = server->messages();
    ASSERT_EQ(messages.size(), 2);
    const QString recipients[] = {"anna.rossi@example.org", "b-verdi@example.com"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject& m = messages[i];
        EXPECT_EQ(m.value("mail_from").toString(), "studio@example.org");
        // The envelope lists the main recipient first and the copy second; the lists are compared
        // in order.
        EXPECT_EQ(strings(m.value("rcpt_tos")), QStringList({recipients[i], "archivio@example.org"}));
        const QJsonObject headers = m.value("headers").toObject();
        EXPECT_EQ(headers.value("From").toString(), "studio@example.org");
        EXPECT_EQ(headers.value("To").toString(), recipients[i]);
        EXPECT_EQ(headers.value("Cc").toString(), "archivio@example.org");
        EXPECT_EQ(headers.value("Subject").toString(), subject);
        // As a mail reader reads it back.
        EXPECT_EQ(headers.value("Date").toString(), "Mon, 09 Mar 2026 08:30:15 +0000");
        EXPECT_EQ(headers.value("MIME-Version").toString(), "1.0");
        const QJsonObject body = m.value("body").toObject();
        // Without an attachment the alternative node is the root, with the plain text ahead of the
        // HTML, so {0} is the text and {1} the HTML.
        EXPECT_EQ(shape(body), "multipart/alternative(text/plain,text/html)");
        EXPECT_EQ(part(body, {0}).value("charset").toString(), "utf-8");
        EXPECT_EQ(QString::fromUtf8(dataOf(part(body, {0}))),
                  "Gentile paziente,\r\nLa aspettiamo lunedì.\r\n\r\nCordiali saluti");
        EXPECT_EQ(part(body, {1}).value("charset").toString(), "utf-8");
        EXPECT_EQ(QString::fromUtf8(dataOf(part(body, {1}))),
                  "<p>Gentile paziente,<br>La aspettiamo luned&igrave;.</p>");
    }
    EXPECT_EQ(errors.count(), 0);
    // A lower bound over both sends together: how many status changes one send reports is left
    // open.
    EXPECT_GE(status.count(), 2);
    EXPECT_TRUE(box->shown().empty());
}

// A msg-id of dot-atoms, at the sender's domain in its ASCII form, or at localhost when that domain cannot
// stand in one; never the same twice, even at the same instant.
TEST(MailMessageId, StandsAtTheSendersDomainOrAtLocalhostAndIsNeverRepeated) {
    const QDateTime at(QDate(2026, 3, 9), QTime(8, 30, 15), QTimeZone::utc());
    // Runs of allowed characters joined by single dots, so "a.b" matches while ".a", "a..b" and
    // "a." do not. The brackets around the repeated tail count as a capture group.
    const QString dotAtom = "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*";
    // Group 1 is the repeated tail of the left side, which makes the whole domain group 2, the one
    // read below.
    const QRegularExpression dotAtoms("^<" + dotAtom + "@(" + dotAtom + ")>$");
    // The first three domains can be used, once put in lower case and, for "ottica-àlfa.it", in
    // ASCII form. The others hold brackets, parentheses or a quote, or have an empty label from a
    // leading, doubled or closing dot, and fall back to localhost.
    const struct {
        QString from;
        const char* domain;
    } cases[] = {
        {"studio@example.org", "example.org"},
        {"studio@Mail.Example.ORG", "mail.example.org"},
        {QString::fromUtf8("studio@ottica-àlfa.it"), "xn--ottica-lfa-n4a.it"},
        {"studio@exa(mple).org", "localhost"},
        {"studio@[127.0.0.1]", "localhost"},
        {"studio@.example.org", "localhost"},
        {"studio@example..org", "localhost"},
        {"studio@exa\"mple.org", "localhost"},
        {"studio@example.org.", "localhost"},
    };
    // One set for all the cases: it also catches a repeat between two different senders that both
    // end at localhost, not just within a pair. Nine cases with two ids each must leave 18
    // entries.
    QSet<QString> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toStdString());
        const QString id = MailMessage::newMessageId(c.from, at);
        const QRegularExpressionMatch match = dotAtoms.match(id);
        ASSERT_TRUE(match.hasMatch()) << id.toStdString();
        EXPECT_EQ(match.captured(2), c.domain);
        ids << id << MailMessage::newMessageId(c.from, at);
    }
    EXPECT_EQ(ids.size(), 2 * int(std::size(cases)));
}

TEST_F(MailSender, AttachesTheFileOnlyWhenItsNameMatchesExactly) {
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i) {
        // 7 shares no factor with 256, so the first 256 steps already give each byte value once,
        // NUL, CR and LF included; i = 37 gives 259 % 256 = 3. Bytes altered on the way as if they
        // were text would show up.
        bytes += char(i * 7 % 256);
    }
    // A folder whose name matches exactly: it exists, yet it is not a file and must not be
    // attached.
    QDir(dir.path()).mkdir("cartella");
    const QString odd = QString::fromUtf8("referto è \"1\".bin");
    // The attachment goes along only if the path leads to an existing file and its name equals the
    // given one, case included: "Referto.pdf" does not match "referto.pdf". In the other cases the
    // message still goes out, with its two bodies alone and no error.
    const struct {
        const char* onDisk;  // nullptr: no such file
        QString name;
        bool attached;
    } cases[] = {
        {"referto.pdf", "referto.pdf", true}, {"referto.pdf", "Referto.pdf", false},
        {"referto.pdf", "", false},           {nullptr, "mancante.pdf", false},
        {"cartella", "cartella", false},      {"referto.pdf", "altro.pdf", false},
    };
    auto server = startPlain();
    CMail mail;
    mail.setConnectionSettings(plainLink());
    fill(mail, *server);
    file("referto.pdf", bytes);
    file(odd, bytes);
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        mail.setAttachmentName(c.name);
        // For a null onDisk the path names a file that was not created, while the attachment name
        // agrees with it, so only the absence of the file can decide.
        mail.setAttachmentPath(dir.filePath(c.onDisk ? c.onDisk : "mancante.pdf"));
        mail.Send();
        // The server keeps the messages of the earlier cases, so the count must grow by exactly
        // one per send; that also makes last() the message of this case.
        ASSERT_EQ(server->messages().size(), ++sent);
        const QJsonObject body = server->messages().last().value("body").toObject();
        if (c.attached) {
            EXPECT_EQ(
                shape(body),
                "multipart/mixed(multipart/alternative(text/plain,text/html),application/octet-stream)");
            // With an attachment the alternative node moves down to child 0 of a mixed root, and
            // the file is child 1.
            EXPECT_EQ(part(body, {1}).value("filename").toString(), c.name);
            EXPECT_EQ(dataOf(part(body, {1})), bytes);
        } else {
            EXPECT_EQ(shape(body), "multipart/alternative(text/plain,text/html)");
        }
    }
    // A name beyond ASCII, with quotes, arrives as it was given.
    mail.setAttachmentName(odd);
    mail.setAttachmentPath(dir.filePath(odd));
    mail.Send();
    const QJsonObject body = server->messages().last().value("body").toObject();
    EXPECT_EQ(part(body, {1}).value("filename").toString(), odd);
    EXPECT_EQ(dataOf(part(body, {1})), bytes);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(MailSender, RefusesBadAddressesSubjectsServersAndPortsBeforeReachingTheServer) {
    auto server = startPlain();
    using Set = std::function<void(CMail&)>;
    const struct {
        const char* what;
        Set change;
        int label;
    } cases[] = {
        {"empty sender", [](CMail& m) { m.setMailFrom(""); }, 1600},
        {"sender with a blank", [](CMail& m) { m.setMailFrom("studio ottico@example.org"); }, 1600},
        {"sender with a tab", [](CMail& m) { m.setMailFrom("studio\t@example.org"); }, 1600},
        {"sender in brackets", [](CMail& m) { m.setMailFrom("<studio@example.org>"); }, 1600},
        {"sender with a name", [](CMail& m) { m.setMailFrom("Studio <studio@example.org>"); }, 1600},
        {"sender with two @", [](CMail& m) { m.setMailFrom("studio@@example.org"); }, 1600},
        {"sender without @", [](CMail& m) { m.setMailFrom("studio.example.org"); }, 1600},
        {"sender with nothing before @", [](CMail& m) { m.setMailFrom("@example.org"); }, 1600},
        {"sender with nothing after @", [](CMail& m) { m.setMailFrom("studio@"); }, 1600},
        {"sender with a header after it",
         [](CMail& m) { m.setMailFrom("s@example.org\r\nBcc: x@example.org"); }, 1600},
        {"empty recipient", [](CMail& m) { m.setMailSendTo(""); }, 1600},
        {"recipient with a line feed", [](CMail& m) { m.setMailSendTo("anna@example.org\nx@example.org"); },
         1600},
        {"recipient with a closing bracket", [](CMail& m) { m.setMailSendTo("anna@example.org>"); }, 1600},
        {"recipient with a NUL", [](CMail& m) { m.setMailSendTo(QString("anna@example.org") + QChar(0)); },
         1600},
        {"recipient with a NUL inside",
         [](CMail& m) { m.setMailSendTo("anna" + QString(QChar(0)) + "@example.org"); }, 1600},
        {"recipient with a start of heading", [](CMail& m) { m.setMailSendTo("anna\x01@example.org"); },
         1600},
        {"recipient with an escape", [](CMail& m) { m.setMailSendTo("anna@exa\x1bmple.org"); }, 1600},
        {"recipient with a unit separator", [](CMail& m) { m.setMailSendTo("anna@example.org\x1f"); }, 1600},
        {"recipient with a DEL", [](CMail& m) { m.setMailSendTo("anna\x7f@example.org"); }, 1600},
        {"sender with a backspace", [](CMail& m) { m.setMailFrom("studio\b@example.org"); }, 1600},
        {"copy with a NUL", [](CMail& m) { m.setMailCC("archivio@example.org" + QString(QChar(0))); }, 1600},
        {"copy with a blank", [](CMail& m) { m.setMailCC("archivio @example.org"); }, 1600},
        {"subject with CR LF", [](CMail& m) { m.setMailSubject("Ciao\r\nBcc: x@example.org"); }, 1601},
        {"subject with LF", [](CMail& m) { m.setMailSubject("Ciao\nx"); }, 1601},
        {"subject with CR", [](CMail& m) { m.setMailSubject("Ciao\rx"); }, 1601},
        {"empty port", [](CMail& m) { m.setPort(""); }, 1603},
        {"port 0", [](CMail& m) { m.setPort("0"); }, 1603},
        {"port 65536", [](CMail& m) { m.setPort("65536"); }, 1603},
        {"port with a letter", [](CMail& m) { m.setPort("25a"); }, 1603},
        {"port with a sign", [](CMail& m) { m.setPort("-25"); }, 1603},
        {"empty server", [](CMail& m) { m.setServer(""); }, 1604},
        {"server with a path", [](CMail& m) { m.setServer("127.0.0.1/x"); }, 1604},
        {"server with a login", [](CMail& m) { m.setServer("user@127.0.0.1"); }, 1604},
        {"login on a plain link",
         [](CMail& m) {
             // Both values are needed for this case: with one of them empty no login takes place,
             // as the StartTls test shows.
             m.setAuthUserName("mario");
             m.setAuthPwd("segreto");
         },
         1606},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMail mail;
        mail.setConnectionSettings(plainLink());
        fill(mail, *server);
        // Comes after fill(), which would overwrite the spoiled value.
        c.change(mail);
        QSignalSpy errors(&mail, &CMail::Error);
        const std::optional<QString> failure = sendFailure(mail);
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith(GetLabel(c.label))) << failure->toStdString();
        // These refusals are raised by the exception alone; the Error signal is expected only once
        // a server is involved.
        EXPECT_EQ(errors.count(), 0);
    }
    EXPECT_TRUE(box->shown().empty());
    // One message that goes: the only session the server ever had.
    CMail mail;
    mail.setConnectionSettings(plainLink());
    fill(mail, *server);
    // Blanks around the port are accepted, so " 2525 " works as 2525, although a letter or a sign
    // is refused above.
    mail.setPort(" " + mail.Port() + " ");
    mail.Send();
    // Wait until the session is recorded as closed before counting. Had a refused case opened a
    // connection, there would be more than one record.
    ASSERT_TRUE(server->waitForClosedSessions(1));
    EXPECT_EQ(server->records("closed").size(), 1);
    EXPECT_EQ(server->messages().size(), 1);
}

TEST_F(MailSender, ARefusalOfTheServerIsRaisedAndFailsTheSendForTheCallerToShow) {
    // The server turns down this one recipient with a 550 reply, so the failure comes in the
    // middle of the session, after the checks made before connecting have passed.
    auto server = startPlain("chiuso@example.org");
    CMail mail;
    mail.setConnectionSettings(plainLink());
    fill(mail, *server);
    mail.setMailSendTo("chiuso@example.org");
    QSignalSpy errors(&mail, &CMail::Error);
    // Stays 0 if Send throws nothing, which the check after the try block tells from a real error
    // number.
    int number = 0;
    QString description;
    try {
        mail.Send();
        ADD_FAILURE() << "sent";
    } catch (const VbError& e) {
        number = e.number();
        description = e.description();
    }
    EXPECT_NE(number, 0);
    // Must hold before errors[0] is read: indexing an empty spy would be out of range.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].value<int16_t>(), number);
    // The library's words with their number, after what failed in the user's language.
    const QString library = errors[0][1].toString();
    EXPECT_TRUE(library.startsWith(QString::number(number) + " - ")) << library.toStdString();
    EXPECT_TRUE(library.contains("550")) << library.toStdString();
    // Signal and exception must agree: the description is the label with the host filled in, a
    // blank line, then the very text the signal carried.
    EXPECT_EQ(description, GetLabel(2245).arg("127.0.0.1") + "\n\n" + library);
    // Shown once, by the caller.
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(server->messages().empty());
}

TEST_F(MailSender, WindowsKeepWorkingWhileSendingAndASecondSendMeanwhileIsRefused) {
    auto server = startPlain();
    CMail mail;
    mail.setConnectionSettings(plainLink());
    fill(mail, *server);
    bool ranDuringSend = false;
    std::optional<QString> nested;
    // The timer can fire only if Send lets events be handled while it waits, since this thread is
    // inside Send until it returns. Without that the flag would still be false when checked.
    QTimer::singleShot(0, [&] {
        ranDuringSend = true;
        // Calls the same object again from inside its own Send. sendFailure catches the refusal
        // here, so that no exception passes through the event loop.
        nested = sendFailure(mail);
    });
    mail.Send();
    EXPECT_TRUE(ranDuringSend);
    EXPECT_TRUE(nested.has_value());
    // One message: the inner call sent nothing and did not disturb the outer one.
    EXPECT_EQ(server->messages().size(), 1);
}

TEST_F(MailSender, AServerThatNeverAnswersEndsTheSendAtItsTimeLimit) {
    // Listening is enough for the client to connect, as the system completes the connection by
    // itself; nobody accepts it or writes the greeting the client waits for.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    CMail mail;
    MailConnectionSettings settings = plainLink();
    // Both limits are in milliseconds and kept short, so that the test ends soon; the send has to
    // give up by itself, since the silent side does not close the connection.
    settings.totalTimeoutMs = 1500;
    settings.stallTimeoutMs = 1000;
    mail.setConnectionSettings(settings);
    // Set by hand because fill() takes its port from an SmtpTestServer.
    mail.setServer("127.0.0.1");
    mail.setPort(QString::number(silent.serverPort()));
    mail.setMailFrom("studio@example.org");
    mail.setMailSendTo("anna@example.org");
    try {
        mail.Send();
        ADD_FAILURE() << "sent";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 28) << e.description().toStdString();  // the operation timed out
        // A time-out has its own label, 2244, where a refusal by the server has 2245; the text
        // after it keeps the same form, number first.
        EXPECT_TRUE(e.description().startsWith(GetLabel(2244).arg("127.0.0.1") + "\n\n28 - "))
            << e.description().toStdString();
    }
    EXPECT_TRUE(box->shown().empty());
}

namespace {

// Adds three certificates in the test's folder. "trusted" and "stranger" both name the address the
// client connects to, so only the trust store tells them apart; "othername" is for a host the
// client does not ask for, so it can fail on the name even when trusted.
class MailSenderTls : public MailSender {
protected:
    void SetUp() override {
        // Runs first, as it checks the folder that the certificates are then given.
        MailSender::SetUp();
        trusted.emplace(dir.path(), "trusted", "IP:127.0.0.1");
        stranger.emplace(dir.path(), "stranger", "IP:127.0.0.1");
        otherName.emplace(dir.path(), "othername", "DNS:mail.example.invalid");
    }
    static void login(CMail& mail) {
        mail.setAuthUserName(kLogin);
        mail.setAuthPwd(kPassword);
    }
    // Compares first occurrences and is false if either command is missing: with "STARTTLS, AUTH,
    // MAIL", AUTH is before MAIL (1 < 2), while an absent second command has index -1 and no index
    // is below that.
    static bool before(const QStringList& commands, const QString& first, const QString& second) {
        return commands.indexOf(first) >= 0 && commands.indexOf(first) < commands.indexOf(second);
    }

    std::optional<TestCertificate> trusted, stranger, otherName;
};

}  // namespace

TEST_F(MailSenderTls, StartTlsCarriesTheLoginOnlyWhenBothValuesAreGiven) {
    // A login needs both user and password. With either one empty the message must still go, over
    // TLS, but without AUTH.
    const struct {
        QString user, password;
        bool logsIn;
    } cases[] = {
        {kLogin, kPassword, true},
        {kLogin, "", false},
        {"", kPassword, false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " / " + c.password.toStdString());
        // A new server for each case, so that messages, commands and logins count from zero.
        auto server = startTls(Tls::StartTls, *trusted);
        CMail mail;
        mail.setConnectionSettings(trusting(*trusted));
        fill(mail, *server);
        mail.setAuthUserName(c.user);
        mail.setAuthPwd(c.password);
        mail.Send();
        ASSERT_EQ(server->messages().size(), 1);
        const QStringList commands = server->commands();
        // Checked in the cases without a login too: the addresses and the text must not go out
        // before the link is encrypted.
        EXPECT_TRUE(before(commands, "STARTTLS", "MAIL")) << commands.join(" ").toStdString();
        const QList<QJsonObject> logins = server->records("auth");
        if (c.logsIn) {
            ASSERT_EQ(logins.size(), 1);
            EXPECT_EQ(logins[0].value("login").toString(), kLogin);
            EXPECT_EQ(logins[0].value("password").toString(), kPassword);
            // The order matters as much as the values: the password may leave only after
            // encryption starts, and the server must know the sender before it gets MAIL.
            EXPECT_TRUE(before(commands, "STARTTLS", "AUTH"));
            EXPECT_TRUE(before(commands, "AUTH", "MAIL"));
        } else {
            EXPECT_TRUE(logins.empty());
            EXPECT_FALSE(commands.contains("AUTH"));
        }
    }
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(MailSenderTls, NoLoginOrMessageReachesAServerThatIsNotProtectedOrNotTrusted) {
    const struct {
        const char* what;
        Tls tls;
        // Null for the server without TLS; otherwise points into one of the fixture's
        // certificates, which outlive the loop.
        const TestCertificate* presented;
        int label;
    } cases[] = {
        {"no STARTTLS offered", Tls::None, nullptr, 2243},
        {"a certificate nobody trusts", Tls::StartTls, &*stranger, 2242},
        {"a trusted certificate for another host", Tls::StartTls, &*otherName, 2242},
        {"implicit TLS, a certificate nobody trusts", Tls::Implicit, &*stranger, 2242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The box belongs to the fixture and would carry over what an earlier case showed.
        box->clear();
        auto server = c.presented ? startTls(c.tls, *c.presented) : startPlain();
        CMail mail;
        MailConnectionSettings settings = trusting(*trusted);
        if (c.presented == &*otherName) {
            settings.trustStoreFile = otherName->certificateFile();
        }
        // Tells the client to begin TLS at once on this port; otherwise it would wait for a
        // greeting in clear and fail for a different reason than the certificate.
        if (c.tls == Tls::Implicit) {
            settings.implicitTlsPort = server->port();
        }
        mail.setConnectionSettings(settings);
        fill(mail, *server);
        login(mail);
        QSignalSpy errors(&mail, &CMail::Error);
        const std::optional<QString> failure = sendFailure(mail);
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith(GetLabel(c.label).arg("127.0.0.1") + "\n\n"))
            << failure->toStdString();
        EXPECT_EQ(errors.count(), 1);
        // Whoever called shows it, once.
        EXPECT_TRUE(box->shown().empty());
        // A session whose TLS starts with the connection reaches the server's commands only after the
        // handshake, which failed here.
        if (c.tls != Tls::Implicit) {
            // Without the wait the commands could be read while the session is still going, and
            // one that arrives late would be missed.
            ASSERT_TRUE(server->waitForClosedSessions(1));
        }
        const QStringList commands = server->commands();
        // Bars the commands that carry the login, the addresses or the text. Those that open the
        // session, such as EHLO or STARTTLS, may appear.
        for (const char* never : {"AUTH", "MAIL", "RCPT", "DATA"}) {
            EXPECT_FALSE(commands.contains(never)) << never << " in " << commands.join(" ").toStdString();
        }
        EXPECT_TRUE(server->records("auth").empty());
        EXPECT_TRUE(server->messages().empty());
    }
}

TEST_F(MailSenderTls, ImplicitTlsOnItsPortAndStartTlsOnEveryOther) {
    auto implicit = startTls(Tls::Implicit, *trusted);
    CMail mail;
    MailConnectionSettings settings = trusting(*trusted);
    // The client picks the kind of TLS by comparing its port with this one: equal means TLS from
    // the first byte, different means STARTTLS.
    settings.implicitTlsPort = implicit->port();
    mail.setConnectionSettings(settings);
    fill(mail, *implicit);
    login(mail);
    mail.Send();
    ASSERT_EQ(implicit->messages().size(), 1);
    // The link is encrypted before the first command, so a STARTTLS here would mean that the wrong
    // mode was used.
    EXPECT_FALSE(implicit->commands().contains("STARTTLS"));
    ASSERT_EQ(implicit->records("auth").size(), 1);
    EXPECT_EQ(implicit->records("auth")[0].value("password").toString(), kPassword);

    // The same server on a port that is not the implicit one: the client waits for a greeting in clear
    // that never comes, and nothing is sent.
    settings.implicitTlsPort = 465;
    // Neither side speaks first, the server awaiting a handshake and the client a greeting, so
    // only the time limit ends the send.
    settings.totalTimeoutMs = 1500;
    mail.setConnectionSettings(settings);
    EXPECT_TRUE(sendFailure(mail).has_value());
    // The one message is that of the first send.
    EXPECT_EQ(implicit->messages().size(), 1);

    // A STARTTLS server taken for an implicit one: no TLS handshake, nothing sent.
    auto startTlsServer = startTls(Tls::StartTls, *trusted);
    // Built anew, which also drops the short time limit of the step before.
    settings = trusting(*trusted);
    settings.implicitTlsPort = startTlsServer->port();
    mail.setConnectionSettings(settings);
    // Moves the same mail to the new server. The login set at the start is still on it, so the
    // check for no "auth" record has a password to look out for.
    fill(mail, *startTlsServer);
    EXPECT_TRUE(sendFailure(mail).has_value());
    EXPECT_TRUE(startTlsServer->messages().empty());
    EXPECT_TRUE(startTlsServer->records("auth").empty());
}
