#pragma once

#include <QDate>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "reports/report.h"

class ReportPreview;

// The report engine of a report window: loads one report of the definition file by name, gives its
// fields and data source to the program, and renders it into a preview or a file. Failures are
// VbErrors with the numbers of reporterrors.h.
class ReportEngine {
public:
    // The output format of renderToFile.
    static constexpr int kPdf = 4;

    ReportEngine();
    ~ReportEngine();
    ReportEngine(const ReportEngine&) = delete;
    ReportEngine& operator=(const ReportEngine&) = delete;

    // Reads the report afresh from the file. On failure nothing is loaded, whatever was before. A
    // rendering that runs is stopped first.
    void load(const QString& file, const QString& reportName);
    bool isLoaded() const { return report_ != nullptr; }
    // Stops a rendering that runs and forgets the report with everything its fields hold.
    void unload();
    // The loaded report; VbError when none is.
    Report& report() const;

    // The field of the loaded report; nullptr when nothing is loaded or the report has no such field.
    ReportField* field(const QString& name) const;
    // The loaded report's data source; VbError when none is loaded.
    ReportDataSource& dataSource() const;

    // True while a rendering runs, or while the report's data are still being prepared.
    bool isBusy() const { return busy_ || preparing_ || job_ != nullptr; }
    // Marks the report's data as being prepared elsewhere: nothing renders from them until they are ready.
    void setPreparing(bool preparing) { preparing_ = preparing; }

    // Lays the report out from its data as of today (the clock's date) and hands it to the preview.
    void render(ReportPreview& preview);

    // The same, on a thread of its own with its own connections, while this thread goes on: the preview
    // gets each page as soon as it is laid out, and onPages the count so far. onFinished comes once, when
    // the last page is in the preview, with the error that stopped the layout if one did (the pages before
    // it stay). Both are called on this thread, from its event loop or from waitFor. The report must not
    // be changed until then.
    void startRendering(ReportPreview& preview, std::function<void(int pages)> onPages,
                        std::function<void(std::exception_ptr failure)> onFinished);
    // Waits until the rendering started last has finished or has laid out at least pages pages, and hands
    // what is done to the preview. True when it has finished.
    bool waitFor(int pages);
    // Stops the rendering that runs, if one does, and waits for its thread; onFinished does not come.
    void cancel();

    // Writes the report into the file in the format (kPdf only): into a new file beside it that takes the
    // file's place once complete, so a failure leaves the file as it was and no partial file behind.
    void renderToFile(const QString& file, int format);

    // The same, on a thread of its own while this thread goes on, streamed into the new file page by page.
    // The pages are painted from laidOut when that preview holds the whole of this report as this engine
    // rendered it last, today; otherwise the report is laid out again. onPages gets the pages written so
    // far, onFinished comes once, when the file has taken the target's place or with the error that kept
    // it from doing so; both as for startRendering, and waitFor waits for pages written. cancel stops it
    // and leaves the target as it was, with no new file left. A file that cannot even be begun throws here.
    void startRenderingToFile(const QString& file, int format, const ReportPreview* laidOut,
                              std::function<void(int pages)> onPages,
                              std::function<void(std::exception_ptr failure)> onFinished);

private:
    struct Job;
    // Hands the pages done so far to the preview, and with end the end once it has come.
    void deliver(const std::shared_ptr<Job>& job, bool end = true);
    void deliverSoon(const std::shared_ptr<Job>& job);
    static void askDelivery(const std::shared_ptr<Job>& job);
    static void finishJob(Job* raw, const std::weak_ptr<Job>& weak, const std::exception_ptr& failure);
    Report& startable();

    // The preview that holds the whole report as rendered last, the day it was laid out for and its pages.
    struct LaidOut {
        const ReportPreview* preview = nullptr;
        QDate day;
        int pages = 0;
    };

    std::unique_ptr<Report> report_;
    bool busy_ = false;
    bool preparing_ = false;
    std::shared_ptr<Job> job_;
    LaidOut laidOut_;
};
