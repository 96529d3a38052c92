#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>
#include <map>
#include <optional>

class QEventLoop;
class QSocketNotifier;

// Runs libcurl transfers through its multi interface, driven by the Qt event loop: the sockets are
// watched by socket notifiers and libcurl's time-outs by a timer, so the windows keep painting while a
// transfer runs, though the caller waits for its end.
class CurlTransfer : public QObject {
public:
    explicit CurlTransfer(QObject* parent = nullptr);
    ~CurlTransfer() override;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Runs the prepared handle to its end, processing events meanwhile, and returns its result. The time
    // limits are the handle's own options.
    CURLcode run(CURL* easy);
    bool running() const { return loop_ != nullptr; }

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void forget(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    void collectResults();

    CURLM* multi_;
    QTimer timer_;
    std::map<curl_socket_t, Watch> watches_;
    QEventLoop* loop_ = nullptr;
    CURL* easy_ = nullptr;
    std::optional<CURLcode> result_;
};
