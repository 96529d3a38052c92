/*
 * Starts a Python SMTP server as a child process and learns its port from the first line it
 * prints. From then on the log file is the only source: each query reads it again from the start,
 * one JSON object per line, and so sees what has been written up to that moment. The command list
 * and the wait for closed sessions are both built on the filtered records.
 */
#include "support/smtptestserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <algorithm>

namespace {

// Limit in milliseconds for the whole start, shared by all the reads.
constexpr int kStartMs = 20000;

QString tlsArgument(SmtpTestServer::Tls tls) {
    switch (tls) {
        case SmtpTestServer::Tls::StartTls:
            return QStringLiteral("starttls");
        case SmtpTestServer::Tls::Implicit:
            return QStringLiteral("implicit");
        case SmtpTestServer::Tls::None:
            break;
    }
    return QStringLiteral("none");
}

}  // namespace

// logFile_ needs dir_ to be constructed already, so dir_ must stay declared before it.
SmtpTestServer::SmtpTestServer(const Options& options) : logFile_(dir_.filePath(QStringLiteral("smtp.log"))) {
    QStringList arguments = {QStringLiteral(VELTRIX_SOURCE_DIR "/tests/support/smtpserver.py"),
                             QStringLiteral("--log"),
                             logFile_,
                             QStringLiteral("--tls"),
                             tlsArgument(options.tls),
                             QStringLiteral("--login"),
                             options.login,
                             QStringLiteral("--reject-recipient"),
                             options.rejectRecipient};
    if (options.tls != Tls::None) {
        arguments << QStringLiteral("--cert") << options.certificateFile << QStringLiteral("--key")
                  << options.keyFile;
    }
    // Errors of the script go to the test's own error output, which leaves standard output for the
    // port line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has Debian's aiosmtpd.
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    QDeadlineTimer deadline(kStartMs);
    QByteArray output;
    while (!deadline.hasExpired() && !output.contains('\n')) {
        // At least 1 ms is passed, as the deadline may run out between the loop's check and this
        // call.
        if (!process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            // A failed wait with the process still running is only a timeout; the loop condition
            // deals with that.
            if (process_.state() == QProcess::NotRunning) {
                break;
            }
        }
        output += process_.readAllStandardOutput();
    }
    if (output.startsWith("PORT ")) {
        // "PORT 2525" gives 2525; text that is no number gives 0 and is reported as a failure
        // below.
        port_ = output.mid(5).trimmed().toInt();
    }
    if (port_ <= 0) {
        failure_ = QStringLiteral("the SMTP test server did not start: %1 %2")
                       .arg(process_.errorString(), QString::fromUtf8(output));
    }
}

SmtpTestServer::~SmtpTestServer() {
    if (process_.state() != QProcess::NotRunning) {
        // The child first gets its input closed and five seconds to end by itself; killing it is
        // the fallback. It has ended before the members, and with them the log's folder, are
        // destroyed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QList<QJsonObject> SmtpTestServer::records() const {
    QList<QJsonObject> out;
    QFile file(logFile_);
    if (!file.open(QIODevice::ReadOnly)) {
        // A log that cannot be opened reads the same as one with no records.
        return out;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline after the last record leaves an empty piece.
        if (!line.isEmpty()) {
            out << QJsonDocument::fromJson(line).object();
        }
    }
    return out;
}

QList<QJsonObject> SmtpTestServer::records(const QString& event) const {
    QList<QJsonObject> out;
    for (const QJsonObject& record : records()) {
        if (record.value(QStringLiteral("event")).toString() == event) {
            out << record;
        }
    }
    return out;
}

QStringList SmtpTestServer::commands() const {
    QStringList out;
    for (const QJsonObject& record : records(QStringLiteral("command"))) {
        out << record.value(QStringLiteral("name")).toString();
    }
    return out;
}

bool SmtpTestServer::waitForClosedSessions(int count, int msecs) const {
    QDeadlineTimer deadline(msecs);
    // Counts all sessions closed since the server started, not since this call.
    while (records(QStringLiteral("closed")).size() < count) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Lets a mail client living on this thread go on and finish its session.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}
