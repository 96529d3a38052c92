#pragma once

#include <QString>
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

    // Reads the report afresh from the file. On failure nothing is loaded, whatever was before.
    void load(const QString& file, const QString& reportName);
    bool isLoaded() const { return report_ != nullptr; }
    // The loaded report; VbError when none is.
    Report& report() const;

    // The field of the loaded report; nullptr when nothing is loaded or the report has no such field.
    ReportField* field(const QString& name) const;
    // The loaded report's data source; VbError when none is loaded.
    ReportDataSource& dataSource() const;

    // True while a rendering runs.
    bool isBusy() const { return busy_; }

    // Lays the report out from its data as of today (the clock's date) and hands it to the preview.
    void render(ReportPreview& preview);
    // Writes the report into the file in the format (kPdf only): into a new file beside it that takes the
    // file's place once complete, so a failure leaves the file as it was and no partial file behind.
    void renderToFile(const QString& file, int format);

private:
    ReportDocument layout();

    std::unique_ptr<Report> report_;
    bool busy_ = false;
};
