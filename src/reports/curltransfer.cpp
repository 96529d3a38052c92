/*
 * Bridges libcurl's event-driven multi interface to Qt. run() adds the caller's easy handle and
 * waits in a nested event loop, while libcurl tells onSocket() which sockets to watch and
 * onTimer() when it wants to be woken. A socket notifier or the timer then fires into act(), which
 * hands the event to libcurl and lets collectResults() look for the end; that stores result_ and
 * quits the loop. One transfer runs at a time, and loop_ marks it.
 */
#include "reports/curltransfer.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <algorithm>
#include <climits>

#include "platform/vberror.h"

namespace {

void dropNotifier(QSocketNotifier*& notifier) {
    if (notifier) {
        // Possibly the notifier whose signal is being handled.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
}

}  // namespace

CurlTransfer::CurlTransfer(QObject* parent) : QObject(parent), multi_(curl_multi_init()) {
    if (!multi_) {
        throw VbError(VbError::InvalidProcedureCall, QStringLiteral("The mail client could not be started."));
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

// The easy handle is detached before the multi handle is cleaned up. The notifiers go last,
// because the cleanup may still call onSocket(), which works on watches_.
CurlTransfer::~CurlTransfer() {
    if (easy_) {
        curl_multi_remove_handle(multi_, easy_);
    }
    curl_multi_cleanup(multi_);
    for (auto& [socket, w] : watches_) {
        delete w.read;
        delete w.write;
    }
}

CURLcode CurlTransfer::run(CURL* easy) {
    if (loop_) {
        throw VbError(VbError::InvalidProcedureCall, QStringLiteral("A message is being sent already."));
    }
    // A code left from the previous run would end the waiting loop before this transfer had begun.
    result_.reset();
    easy_ = easy;
    if (const CURLMcode added = curl_multi_add_handle(multi_, easy); added != CURLM_OK) {
        easy_ = nullptr;
        throw VbError(VbError::InvalidProcedureCall, QString::fromUtf8(curl_multi_strerror(added)));
    }
    QEventLoop loop;
    loop_ = &loop;
    // A loop ended from outside (the program quitting) does not end the transfer.
    while (!result_) {
        loop.exec();
    }
    loop_ = nullptr;
    // Removal comes before the timer is stopped, because it can itself call onTimer().
    curl_multi_remove_handle(multi_, easy);
    easy_ = nullptr;
    timer_.stop();
    return *result_;
}

int CurlTransfer::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (what == CURL_POLL_REMOVE) {
        transfer->forget(socket);
    } else {
        transfer->watch(socket, what);
    }
    return 0;
}

int CurlTransfer::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    // libcurl passes -1 to cancel the timer; 0 asks for action at once, which here becomes the
    // next pass of the event loop.
    if (timeoutMs < 0) {
        transfer->timer_.stop();
    } else {
        // Never acted on from inside libcurl's own call: the timer fires from the event loop.
        transfer->timer_.start(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
    }
    return 0;
}

// The wanted events are a bit mask: CURL_POLL_INOUT enables both notifiers, and a later
// CURL_POLL_IN switches the write one off but keeps it for reuse.
void CurlTransfer::watch(curl_socket_t socket, int what) {
    Watch& w = watches_[socket];
    const auto need = [this, socket](QSocketNotifier*& notifier, QSocketNotifier::Type type, bool wanted,
                                     int events) {
        if (wanted && !notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, events] { act(socket, events); });
        }
        if (notifier) {
            notifier->setEnabled(wanted);
        }
    };
    need(w.read, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0, CURL_CSELECT_IN);
    need(w.write, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0, CURL_CSELECT_OUT);
}

void CurlTransfer::forget(curl_socket_t socket) {
    const auto it = watches_.find(socket);
    if (it == watches_.end()) {
        return;
    }
    dropNotifier(it->second.read);
    dropNotifier(it->second.write);
    watches_.erase(it);
}

void CurlTransfer::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    // libcurl reports a finished transfer through its message queue, so the queue is read after
    // each action.
    collectResults();
}

void CurlTransfer::collectResults() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            result_ = message->data.result;
            if (loop_) {
                loop_->quit();
            }
        }
    }
}
