#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP/1.1 server on a loopback address for one test: answers GET requests from a table of paths,
// records the path (with its query) of every request, and can stall or pause an answer on purpose.
class HttpTestServer : public QObject {
public:
    enum class Stall {
        None,
        BeforeHeaders,  // the connection is accepted and never answered
        AfterHeaders,   // the headers and half the body come, then nothing
    };
    struct Response {
        int status = 200;
        QByteArray body;
        Stall stall = Stall::None;
        // > 0: the body in chunks of that many bytes, pauseMs apart.
        qsizetype pauseAfter = 0;
        int pauseMs = 0;
        // Sent as the Location header when not empty.
        QByteArray location = {};
        // False: no Content-Length, the body ends where the connection does.
        bool contentLength = true;
    };

    // On 127.0.0.1 unless told another address.
    explicit HttpTestServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~HttpTestServer() override;

    // "http://<address>:<port>/"
    QString baseUrl() const;
    // Paths without a response get 404.
    void route(const QString& pathAndQuery, const Response& response) { routes_[pathAndQuery] = response; }
    void route(const QString& pathAndQuery, const QByteArray& body) { routes_[pathAndQuery] = {200, body}; }
    // A 302 to that address.
    void redirect(const QString& pathAndQuery, const QString& target) {
        Response response{302, {}};
        response.location = target.toUtf8();
        routes_[pathAndQuery] = response;
    }
    const QStringList& requests() const { return requests_; }

private:
    void answer(QTcpSocket* socket, const QByteArray& requestLine);
    static void writeInChunks(QTcpSocket* socket, const QByteArray& body, qsizetype chunk, int pauseMs);

    QTcpServer* server_;
    std::map<QString, Response> routes_;
    QStringList requests_;
};
