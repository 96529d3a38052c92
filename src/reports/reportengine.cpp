#include "reports/reportengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QPdfWriter>
#include <QPointer>
#include <QSqlDatabase>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/database.h"
#include "platform/clock.h"
#include "platform/documentfile.h"
#include "platform/vberror.h"
#include "reports/reportdefinitionreader.h"
#include "reports/reporterrors.h"
#include "reports/reportpreview.h"

namespace {

class BusyWhileAlive {
public:
    explicit BusyWhileAlive(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyWhileAlive() { busy_ = false; }
    BusyWhileAlive(const BusyWhileAlive&) = delete;
    BusyWhileAlive& operator=(const BusyWhileAlive&) = delete;

private:
    bool& busy_;
};

// Thrown through the layout when its rendering was stopped.
struct Stopped {};

// The least time between two hand-overs to this thread: pages come faster than anyone reads their count,
// and each hand-over costs this thread a wake-up, the status line and the scroll bar drawn again.
constexpr std::chrono::milliseconds kHandOverEvery{50};

// Packs the pages a layout gives, in their order, on a thread of its own while the layout goes on, and
// hands each on packed. A few pages wait their turn at most; a layout that gives more waits for room.
class Packing {
public:
    explicit Packing(std::function<void(PackedPage&&)> packed)
        : packed_(std::move(packed)), thread_([this] { run(); }) {}
    ~Packing() { finish(); }
    Packing(const Packing&) = delete;
    Packing& operator=(const Packing&) = delete;

    // Throws what stopped the packing, if something did.
    void add(ReportDocument::Page&& page) {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return waiting_.size() < kWaiting || failure_; });
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            waiting_.push_back(std::move(page));
        }
        work_.notify_one();
    }

    // Waits until every page given is handed on, or the packing has stopped; what stopped it, if something
    // did.
    std::exception_ptr finish() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        work_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
        return failure_;
    }

private:
    static constexpr size_t kWaiting = 32;

    void run() {
        for (;;) {
            ReportDocument::Page page;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return !waiting_.empty() || closed_; });
                if (waiting_.empty()) {
                    return;
                }
                page = std::move(waiting_.front());
                waiting_.pop_front();
            }
            room_.notify_one();
            try {
                packed_(PackedPage(page));
            } catch (...) {
                {
                    const std::lock_guard lock(mutex_);
                    failure_ = std::current_exception();
                    waiting_.clear();
                }
                room_.notify_all();
                return;
            }
        }
    }

    std::function<void(PackedPage&&)> packed_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<ReportDocument::Page> waiting_;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// Unpacks pages on a thread of its own, a few ahead of the one that takes them, in their order; each packed
// page is let go of once unpacked.
class Unpacking {
public:
    explicit Unpacking(std::vector<PackedPage> pages)
        : pages_(std::move(pages)), thread_([this] { run(); }) {}
    ~Unpacking() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        room_.notify_one();
        thread_.join();
    }
    Unpacking(const Unpacking&) = delete;
    Unpacking& operator=(const Unpacking&) = delete;

    // The next page; nullopt after the last. Throws what kept a page from being unpacked.
    std::optional<ReportDocument::Page> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !unpacked_.empty() || done_; });
        if (unpacked_.empty()) {
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return std::nullopt;
        }
        ReportDocument::Page page = std::move(unpacked_.front());
        unpacked_.pop_front();
        lock.unlock();
        room_.notify_one();
        return page;
    }

private:
    static constexpr size_t kAhead = 8;

    void run() {
        std::exception_ptr failure;
        try {
            for (PackedPage& packed : pages_) {
                ReportDocument::Page page = packed.unpack();
                // The window's own copy is all that stays.
                packed = PackedPage();
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] { return unpacked_.size() < kAhead || closed_; });
                if (closed_) {
                    return;
                }
                unpacked_.push_back(std::move(page));
                lock.unlock();
                ready_.notify_one();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            failure_ = failure;
            done_ = true;
        }
        ready_.notify_one();
    }

    std::vector<PackedPage> pages_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<ReportDocument::Page> unpacked_;
    bool done_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// Connections a rendering opened on the calling thread, closed there once it is done.
class OwnConnections {
public:
    explicit OwnConnections(QString prefix) : prefix_(std::move(prefix)) {}
    ~OwnConnections() {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(prefix_)) {
                QSqlDatabase connection = QSqlDatabase::database(name, false);
                db::release(connection);
            }
        }
    }
    OwnConnections(const OwnConnections&) = delete;
    OwnConnections& operator=(const OwnConnections&) = delete;
    const QString& prefix() const { return prefix_; }

private:
    QString prefix_;
};

QString connectionPrefix(const char* use) {
    static std::atomic<quint64> serial{0};
    return QStringLiteral("report-%1-%2:").arg(QLatin1String(use)).arg(++serial);
}

}  // namespace

report::OutputFailed::OutputFailed(const QString& file, const QString& reason)
    : VbError(kOutputFailed,
              QStringLiteral("The file %1 cannot be written: %2")
                  .arg(QDir::toNativeSeparators(file),
                       reason.isEmpty() ? QStringLiteral("the pages cannot be painted") : reason)),
      file_(file),
      reason_(reason) {}

struct ReportEngine::Job {
    // Read and written on the engine's thread only.
    ReportEngine* engine = nullptr;
    QPointer<ReportPreview> preview;
    std::function<void(int)> onPages;
    std::function<void(std::exception_ptr)> onFinished;
    std::thread thread;
    // A file's pages are counted, not handed over.
    bool toFile = false;
    int delivered = 0;
    QDate day;
    std::chrono::steady_clock::time_point lastDelivered;
    bool deliveryTimed = false;

    std::atomic<bool> stop{false};

    // Shared with the layout's thread.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PackedPage> ready;
    int laidOut = 0;
    bool finished = false;
    bool deliveryAsked = false;
    std::exception_ptr failure;
};

ReportEngine::ReportEngine() = default;

ReportEngine::~ReportEngine() {
    cancel();
}

void ReportEngine::load(const QString& file, const QString& reportName) {
    cancel();
    laidOut_ = {};
    report_.reset();
    report_ = ReportDefinitionReader::read(file, reportName);
}

void ReportEngine::unload() {
    cancel();
    laidOut_ = {};
    report_.reset();
}

Report& ReportEngine::report() const {
    if (!report_) {
        throw VbError(report::kNoReportLoaded, QStringLiteral("No report is loaded."));
    }
    return *report_;
}

ReportField* ReportEngine::field(const QString& name) const {
    return report_ ? report_->field(name) : nullptr;
}

ReportDataSource& ReportEngine::dataSource() const {
    return report().dataSource();
}

Report& ReportEngine::startable() {
    Report& loaded = report();
    if (isBusy()) {
        throw VbError(report::kBusy, QStringLiteral("The report is being rendered."));
    }
    return loaded;
}

void ReportEngine::render(ReportPreview& preview) {
    Report& loaded = startable();
    BusyWhileAlive busy(busy_);
    laidOut_ = {};
    const QDate today = clockSource().now().date();
    preview.setDocument(loaded.layout(today));
    laidOut_ = {&preview, today, preview.pageCount()};
}

void ReportEngine::startRendering(ReportPreview& preview, std::function<void(int pages)> onPages,
                                  std::function<void(std::exception_ptr failure)> onFinished) {
    const Report& loaded = startable();
    auto job = std::make_shared<Job>();
    job->engine = this;
    job->preview = &preview;
    job->onPages = std::move(onPages);
    job->onFinished = std::move(onFinished);
    laidOut_ = {};
    preview.begin(loaded.pageLayout());
    const QDate today = clockSource().now().date();
    job->day = today;
    job_ = job;
    Job* raw = job.get();
    job->thread = std::thread([raw, weak = std::weak_ptr<Job>(job), &loaded, today] {
        std::exception_ptr failure;
        {
            const OwnConnections connections(connectionPrefix("layout"));
            // Packed beside the layout: the two take about as long as each other.
            Packing packing([&](PackedPage&& packed) {
                bool ask = false;
                {
                    // Never held up by the engine's thread: the pages wait packed here as small as they are
                    // in the preview.
                    const std::lock_guard lock(raw->mutex);
                    if (raw->stop) {
                        throw Stopped{};
                    }
                    raw->ready.push_back(std::move(packed));
                    ++raw->laidOut;
                    ask = !std::exchange(raw->deliveryAsked, true);
                }
                raw->changed.notify_all();
                if (ask) {
                    if (auto j = weak.lock()) {
                        askDelivery(j);
                    }
                }
            });
            const auto noting = [&](const std::exception_ptr& stopped) {
                try {
                    std::rethrow_exception(stopped);
                } catch (const Stopped&) {
                } catch (...) {
                    failure = std::current_exception();
                }
            };
            try {
                loaded.layout(
                    today,
                    [&](ReportDocument::Page&& page) {
                        if (raw->stop) {
                            throw Stopped{};
                        }
                        packing.add(std::move(page));
                    },
                    connections.prefix());
            } catch (...) {
                noting(std::current_exception());
            }
            // The pages laid out before a failure still reach the preview.
            if (const std::exception_ptr stopped = packing.finish(); stopped && !failure) {
                noting(stopped);
            }
        }
        finishJob(raw, weak, failure);
    });
}

// The rendering thread's last step: what ended it is told to whoever waits, and the engine is asked to take
// the end unless it stopped the job.
void ReportEngine::finishJob(Job* raw, const std::weak_ptr<Job>& weak, const std::exception_ptr& failure) {
    {
        const std::lock_guard lock(raw->mutex);
        raw->failure = failure;
        raw->finished = true;
    }
    raw->changed.notify_all();
    if (!raw->stop) {
        if (auto j = weak.lock()) {
            askDelivery(j);
        }
    }
}

// The rendering's thread holds the job but never the engine: what it hands over reaches the engine through
// this thread's event loop, and only while the engine still waits for it.
void ReportEngine::askDelivery(const std::shared_ptr<Job>& job) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [job] {
            if (job->engine) {
                job->engine->deliverSoon(job);
            }
        },
        Qt::QueuedConnection);
}

// The pages that came soon after the last hand-over wait for the next one, with the others that come
// meanwhile; the end is handed over at once.
void ReportEngine::deliverSoon(const std::shared_ptr<Job>& job) {
    bool finished = false;
    {
        const std::lock_guard lock(job->mutex);
        finished = job->finished;
    }
    const auto since = std::chrono::steady_clock::now() - job->lastDelivered;
    if (finished || (!job->deliveryTimed && since >= kHandOverEvery)) {
        deliver(job);
        return;
    }
    if (job->deliveryTimed) {
        return;
    }
    job->deliveryTimed = true;
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(kHandOverEvery - since),
                       QCoreApplication::instance(), [job] {
                           job->deliveryTimed = false;
                           if (job->engine) {
                               job->engine->deliver(job);
                           }
                       });
}

void ReportEngine::deliver(const std::shared_ptr<Job>& job, bool end) {
    std::vector<PackedPage> pages;
    bool finished = false;
    std::exception_ptr failure;
    int done = 0;
    {
        const std::lock_guard lock(job->mutex);
        pages.swap(job->ready);
        job->deliveryAsked = false;
        finished = end && job->finished;
        failure = job->failure;
        done = job->laidOut;
    }
    job->lastDelivered = std::chrono::steady_clock::now();
    std::optional<int> progress;
    if (job->toFile) {
        if (done != job->delivered) {
            progress = done;
        }
    } else if (job->preview && !pages.empty()) {
        job->preview->addPages(std::move(pages));
        progress = job->preview->pageCount();
    }
    if (progress) {
        job->delivered = *progress;
    }
    if (!finished) {
        if (progress && job->onPages) {
            job->onPages(*progress);
        }
        return;
    }
    // The end comes once: the job is done with before anyone is told, who may start the next one.
    job->engine = nullptr;
    if (job->thread.joinable()) {
        job->thread.join();
    }
    if (job_ == job) {
        job_.reset();
    }
    if (!job->toFile && !failure && job->preview) {
        laidOut_ = {job->preview.data(), job->day, job->preview->pageCount()};
    }
    if (progress && job->onPages) {
        job->onPages(*progress);
    }
    if (job->onFinished) {
        job->onFinished(failure);
    }
}

bool ReportEngine::waitFor(int pages) {
    const std::shared_ptr<Job> job = job_;
    if (!job) {
        return true;
    }
    bool finished = false;
    {
        std::unique_lock lock(job->mutex);
        job->changed.wait(lock, [&] { return job->finished || job->laidOut >= pages; });
        finished = job->laidOut < pages;
    }
    // A layout that ran to its end after the pages waited for ends through the event loop, as a longer one
    // would: the caller sees it still running whatever the threads' timing.
    deliver(job, finished);
    return job_ != job;
}

void ReportEngine::cancel() {
    const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
    if (!job) {
        return;
    }
    job->engine = nullptr;
    {
        const std::lock_guard lock(job->mutex);
        job->stop = true;
    }
    job->changed.notify_all();
    if (job->thread.joinable()) {
        job->thread.join();
    }
}

void ReportEngine::renderToFile(const QString& file, int format) {
    std::exception_ptr failure;
    startRenderingToFile(file, format, nullptr, {}, [&](std::exception_ptr f) { failure = std::move(f); });
    waitFor(INT_MAX);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ReportEngine::startRenderingToFile(const QString& file, int format, const ReportPreview* laidOut,
                                        std::function<void(int pages)> onPages,
                                        std::function<void(std::exception_ptr failure)> onFinished) {
    if (format != kPdf) {
        throw VbError(report::kUnknownOutputFormat,
                      QStringLiteral("The output format %1 is unknown.").arg(format));
    }
    const Report& loaded = startable();
    const QDate today = clockSource().now().date();
    // The pages the window shows are this report's, laid out for today: painted as they are, they give the
    // file a new layout would, without reading every row again.
    const bool whole = laidOut && laidOut == laidOut_.preview && laidOut_.day == today &&
                       laidOut->pageCount() == laidOut_.pages && laidOut_.pages > 0;
    std::vector<PackedPage> pages;
    if (whole) {
        pages = laidOut->packedPages();
    }
    auto writer = std::make_shared<documentfile::Writer>(file);
    if (const std::optional<QString> failure = writer->open()) {
        throw report::OutputFailed(file, *failure);
    }
    auto job = std::make_shared<Job>();
    job->engine = this;
    job->toFile = true;
    job->day = today;
    job->onPages = std::move(onPages);
    job->onFinished = std::move(onFinished);
    job_ = job;
    Job* raw = job.get();
    job->thread =
        std::thread([raw, weak = std::weak_ptr<Job>(job), &loaded, today, whole, pages = std::move(pages),
                     writer, file, title = loaded.name(), layout = loaded.pageLayout()]() mutable {
            // The disk refused a write: the rest is not painted.
            struct Refused {};
            std::exception_ptr failure;
            try {
                std::optional<QString> reason;
                bool painted = false;
                try {
                    QPdfWriter pdf(&writer->device());
                    pdf.setResolution(ReportDocument::kResolution);
                    pdf.setCreator(QStringLiteral("Veltrix"));
                    pdf.setTitle(title);
                    ReportDocument::Output output(pdf, layout);
                    bool taken = true;
                    const auto write = [&](const ReportDocument::Page& page) {
                        if (raw->stop) {
                            throw Stopped{};
                        }
                        taken = taken && output.add(page);
                        if (writer->failure()) {
                            throw Refused{};
                        }
                        bool ask = false;
                        {
                            const std::lock_guard lock(raw->mutex);
                            ++raw->laidOut;
                            ask = !std::exchange(raw->deliveryAsked, true);
                        }
                        raw->changed.notify_all();
                        if (ask) {
                            if (auto j = weak.lock()) {
                                askDelivery(j);
                            }
                        }
                    };
                    if (whole) {
                        // Unpacked beside the painting, which has enough to do.
                        Unpacking unpacking(std::move(pages));
                        while (const std::optional<ReportDocument::Page> page = unpacking.next()) {
                            write(*page);
                        }
                    } else {
                        const OwnConnections connections(connectionPrefix("file"));
                        loaded.layout(
                            today, [&](ReportDocument::Page&& page) { write(page); }, connections.prefix());
                    }
                    painted = taken && output.finish();
                } catch (const Refused&) {
                }
                reason = writer->failure();
                if (!reason && !painted) {
                    reason = QString();
                }
                if (!reason) {
                    reason = writer->sync();
                }
                if (!reason) {
                    // A Cancel that came while the file was synced still keeps the target as it was.
                    const std::lock_guard lock(raw->mutex);
                    if (raw->stop) {
                        throw Stopped{};
                    }
                }
                if (!reason) {
                    reason = writer->commit();
                }
                if (reason) {
                    throw report::OutputFailed(file, *reason);
                }
            } catch (const Stopped&) {
            } catch (...) {
                failure = std::current_exception();
            }
            writer->discard();
            finishJob(raw, weak, failure);
        });
}
