#include "reports/reportengine.h"

#include <QBuffer>
#include <QDir>
#include <QPdfWriter>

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

}  // namespace

ReportEngine::ReportEngine() = default;
ReportEngine::~ReportEngine() = default;

void ReportEngine::load(const QString& file, const QString& reportName) {
    report_.reset();
    report_ = ReportDefinitionReader::read(file, reportName);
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

ReportDocument ReportEngine::layout() {
    Report& loaded = report();
    if (busy_) {
        throw VbError(report::kBusy, QStringLiteral("The report is being rendered."));
    }
    BusyWhileAlive busy(busy_);
    return loaded.layout(clockSource().now().date());
}

void ReportEngine::render(ReportPreview& preview) {
    preview.setDocument(layout());
}

void ReportEngine::renderToFile(const QString& file, int format) {
    if (format != kPdf) {
        throw VbError(report::kUnknownOutputFormat,
                      QStringLiteral("The output format %1 is unknown.").arg(format));
    }
    const ReportDocument document = layout();
    BusyWhileAlive busy(busy_);
    // Painted in memory first: the file on disk takes the target's place only once it is whole and synced.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    bool painted = false;
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(ReportDocument::kResolution);
        pdf.setCreator(QStringLiteral("Veltrix"));
        pdf.setTitle(report_->name());
        painted = document.paint(pdf);
    }
    const std::optional<QString> failure = painted
                                               ? documentfile::replace(file, out.data())
                                               : std::optional(QStringLiteral("the pages cannot be painted"));
    if (failure) {
        throw VbError(report::kOutputFailed, QStringLiteral("The file %1 cannot be written: %2")
                                                 .arg(QDir::toNativeSeparators(file), *failure));
    }
}
