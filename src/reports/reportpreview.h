#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "reports/reportdocument.h"

class QLabel;
class QPrinter;
class QPrintPreviewWidget;

// The preview of a rendered report: its pages as the print preview shows them, with a one-line status
// text below.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows the document in place of the one before.
    void setDocument(ReportDocument document);
    const ReportDocument& document() const { return document_; }
    // The pages the preview holds.
    int pageCount() const;

    void setStatusText(const QString& text);
    QString statusText() const;

    QPrintPreviewWidget* view() const { return view_; }

private:
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget* view_;
    QLabel* status_;
    ReportDocument document_;
};
