#include "reports/reportengine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QPdfWriter>
#include <QPointer>
#include <QSqlDatabase>
#include <atomic>
#include <condition_variable>
#include <mutex>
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

// Pages laid out ahead of the preview at most: a layout the window does not take in (its event loop held
// up) waits for it rather than piling pages up.
constexpr size_t kPagesAhead = 16;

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

struct ReportEngine::Job {
    // Read and written on the engine's thread only.
    ReportEngine* engine = nullptr;
    QPointer<ReportPreview> preview;
    std::function<void(int)> onPages;
    std::function<void(std::exception_ptr)> onFinished;
    std::thread thread;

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
    report_.reset();
    report_ = ReportDefinitionReader::read(file, reportName);
}

void ReportEngine::unload() {
    cancel();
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
    preview.setDocument(loaded.layout(clockSource().now().date()));
}

void ReportEngine::startRendering(ReportPreview& preview, std::function<void(int pages)> onPages,
                                  std::function<void(std::exception_ptr failure)> onFinished) {
    const Report& loaded = startable();
    auto job = std::make_shared<Job>();
    job->engine = this;
    job->preview = &preview;
    job->onPages = std::move(onPages);
    job->onFinished = std::move(onFinished);
    preview.begin(loaded.pageLayout());
    const QDate today = clockSource().now().date();
    job_ = job;
    // The layout's thread holds the job but never the engine: a page it hands over reaches the engine
    // through this thread's event loop, and only while the engine still waits for it.
    const auto askDelivery = [](const std::shared_ptr<Job>& j) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [j] {
                if (j->engine) {
                    j->engine->deliver(j);
                }
            },
            Qt::QueuedConnection);
    };
    Job* raw = job.get();
    job->thread = std::thread([raw, weak = std::weak_ptr<Job>(job), &loaded, today, askDelivery] {
        std::exception_ptr failure;
        {
            const OwnConnections connections(connectionPrefix("layout"));
            try {
                loaded.layout(
                    today,
                    [&](ReportDocument::Page&& page) {
                        if (raw->stop) {
                            throw Stopped{};
                        }
                        PackedPage packed(page);
                        page = {};
                        bool ask = false;
                        {
                            std::unique_lock lock(raw->mutex);
                            raw->changed.wait(lock,
                                              [&] { return raw->stop || raw->ready.size() < kPagesAhead; });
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
                    },
                    connections.prefix());
            } catch (const Stopped&) {
            } catch (...) {
                failure = std::current_exception();
            }
        }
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
    });
}

void ReportEngine::deliver(const std::shared_ptr<Job>& job) {
    std::vector<PackedPage> pages;
    bool finished = false;
    std::exception_ptr failure;
    {
        const std::lock_guard lock(job->mutex);
        pages.swap(job->ready);
        job->deliveryAsked = false;
        finished = job->finished;
        failure = job->failure;
    }
    job->changed.notify_all();
    const bool more = !pages.empty();
    if (job->preview && more) {
        job->preview->addPages(std::move(pages));
    }
    if (!finished) {
        if (more && job->onPages && job->preview) {
            job->onPages(job->preview->pageCount());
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
    if (more && job->onPages && job->preview) {
        job->onPages(job->preview->pageCount());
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
    for (;;) {
        bool reached = false;
        {
            std::unique_lock lock(job->mutex);
            // The pages laid out ahead are taken in meanwhile, or the layout would wait for this wait.
            job->changed.wait(lock, [&] {
                return job->finished || job->laidOut >= pages || job->ready.size() >= kPagesAhead;
            });
            reached = job->finished || job->laidOut >= pages;
        }
        deliver(job);
        if (reached) {
            return job_ != job;
        }
    }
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
    if (format != kPdf) {
        throw VbError(report::kUnknownOutputFormat,
                      QStringLiteral("The output format %1 is unknown.").arg(format));
    }
    Report& loaded = startable();
    BusyWhileAlive busy(busy_);
    // Painted in memory first: the file on disk takes the target's place only once it is whole and synced.
    // Each page is painted as soon as it is laid out, so the pages are never all held at once.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    bool painted = false;
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(ReportDocument::kResolution);
        pdf.setCreator(QStringLiteral("Veltrix"));
        pdf.setTitle(loaded.name());
        ReportDocument::Output output(pdf, loaded.pageLayout());
        bool taken = true;
        {
            const OwnConnections connections(connectionPrefix("file"));
            loaded.layout(
                clockSource().now().date(),
                [&](ReportDocument::Page&& page) { taken = taken && output.add(page); },
                connections.prefix());
        }
        painted = taken && output.finish();
    }
    const std::optional<QString> failure = painted
                                               ? documentfile::replace(file, out.data())
                                               : std::optional(QStringLiteral("the pages cannot be painted"));
    if (failure) {
        throw VbError(report::kOutputFailed, QStringLiteral("The file %1 cannot be written: %2")
                                                 .arg(QDir::toNativeSeparators(file), *failure));
    }
}
