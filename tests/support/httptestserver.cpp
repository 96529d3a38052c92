/*
 * Answers HTTP requests from the routing table inside the test's own event loop, so nothing is
 * served unless that loop runs. A connection gets one answer: the request is gathered until its
 * headers are complete, its path is recorded and looked up, and the response's settings decide
 * whether the answer is whole, chunked or left hanging.
 */
#include "support/httptestserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>

HttpTestServer::HttpTestServer(const QHostAddress& address) : server_(new QTcpServer(this)) {
    // Port 0 lets the system pick a free port; baseUrl reports the one chosen.
    if (!server_->listen(address, 0)) {
        throw std::runtime_error("cannot listen on " + address.toString().toStdString());
    }
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // readyRead can come several times for one request, and the property keeps a later
                // one from being answered again.
                if (socket->property("answered").toBool() || !socket->canReadLine()) {
                    return;
                }
                // Peeking leaves the bytes in the socket, so a request that arrives in pieces is
                // looked at afresh until the blank line is there.
                const QByteArray head = socket->peek(64 * 1024);
                if (!head.contains("\r\n\r\n")) {
                    return;
                }
                socket->setProperty("answered", true);
                const QByteArray requestLine = socket->readLine().trimmed();
                socket->readAll();
                answer(socket, requestLine);
            });
        }
    });
}

HttpTestServer::~HttpTestServer() = default;

QString HttpTestServer::baseUrl() const {
    return QStringLiteral("http://%1:%2/")
        .arg(server_->serverAddress().toString())
        .arg(server_->serverPort());
}

// "GET /a?b=1 HTTP/1.1" gives the path "/a?b=1", so a route matches only with its exact query. The
// path is recorded before any stall, so unanswered requests are listed too.
void HttpTestServer::answer(QTcpSocket* socket, const QByteArray& requestLine) {
    const QList<QByteArray> parts = requestLine.split(' ');
    const QString path = parts.size() >= 2 ? QString::fromLatin1(parts[1]) : QString();
    requests_ << path;
    const auto it = routes_.find(path);
    const Response response = it != routes_.end() ? it->second : Response{404, "Not Found"};
    if (response.stall == Stall::BeforeHeaders) {
        return;
    }
    QByteArray headers = "HTTP/1.1 " + QByteArray::number(response.status) +
                         (response.status == 200 ? " OK" : " Error") +
                         "\r\nContent-Type: application/octet-stream\r\n";
    if (response.contentLength) {
        headers += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    if (!response.location.isEmpty()) {
        headers += "Location: " + response.location + "\r\n";
    }
    headers += "Connection: close\r\n\r\n";
    // Content-Length, when sent, still names the full size: for a body of 10 bytes, 5 follow and
    // the connection stays open.
    if (response.stall == Stall::AfterHeaders) {
        socket->write(headers + response.body.left(response.body.size() / 2));
        return;
    }
    if (response.pauseAfter > 0) {
        socket->write(headers);
        writeInChunks(socket, response.body, response.pauseAfter, response.pauseMs);
        return;
    }
    socket->write(headers + response.body);
    // Qt closes the socket only after the pending bytes are written.
    socket->disconnectFromHost();
}

// Sends one chunk and schedules itself for the rest: 10 bytes in chunks of 4 go out as 4, 4 and 2,
// with two pauses. The chunk must be above zero, or the rest would never shrink; answer calls this
// only then.
void HttpTestServer::writeInChunks(QTcpSocket* socket, const QByteArray& body, qsizetype chunk, int pauseMs) {
    socket->write(body.left(chunk));
    if (body.size() <= chunk) {
        socket->disconnectFromHost();
        return;
    }
    const QByteArray rest = body.mid(chunk);
    // With the socket as context, the timer is dropped if the socket is destroyed during the
    // pause.
    QTimer::singleShot(pauseMs, socket,
                       [socket, rest, chunk, pauseMs] { writeInChunks(socket, rest, chunk, pauseMs); });
}
