#include "reports/reportpreview.h"

#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>

ReportPreview::ReportPreview(QWidget* parent)
    : QWidget(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // The preview draws through the PDF engine, so no printer needs to be installed.
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setResolution(ReportDocument::kResolution);
    view_ = new QPrintPreviewWidget(printer_.get(), this);
    view_->setObjectName(QStringLiteral("vpPages"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("vpStatus"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
    connect(view_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { document_.paint(*printer); });
}

ReportPreview::~ReportPreview() {
    // The view uses the printer up to its end.
    delete view_;
}

void ReportPreview::setDocument(ReportDocument document) {
    document_ = std::move(document);
    printer_->setPageLayout(document_.pageLayout());
    view_->updatePreview();
    view_->fitToWidth();
}

int ReportPreview::pageCount() const {
    return view_->pageCount();
}

void ReportPreview::setStatusText(const QString& text) {
    status_->setText(text);
}

QString ReportPreview::statusText() const {
    return status_->text();
}
