#pragma once

#include <QAbstractScrollArea>
#include <QPageLayout>
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

#include "reports/reportdocument.h"

class QLabel;

// The pages of a report one below the other, as wide as the view: only the pages in sight are drawn,
// each unpacked when it comes into sight.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);

    void setPages(const QPageLayout& layout, const std::vector<PackedPage>* pages);
    // The pages grew or went: the view takes their number again.
    void pagesChanged();
    // Forgets the pages it unpacked.
    void forget();
    int cachedPages() const { return int(unpacked_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A page's size on screen and the room between pages, in pixels.
    QSizeF pageSize() const;
    double pitch() const;
    const ReportDocument::Page& unpacked(int index);
    void updateScrollBar();

    QPageLayout layout_;
    const std::vector<PackedPage>* pages_ = nullptr;
    // How many pages the view knew of when it last heard of a change.
    int shownCount_ = 0;
    // The pages last drawn, by number; a few at most.
    std::map<int, ReportDocument::Page> unpacked_;
};

// The preview of a rendered report: its pages as they are laid out, with a one-line status text below.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows the document in place of the one before.
    void setDocument(const ReportDocument& document);
    // Starts a new report of that layout, with no pages yet.
    void begin(const QPageLayout& layout);
    // The next pages of the report begun last.
    void addPages(std::vector<PackedPage> pages);
    // Lets go of every page.
    void clear();

    // The pages shown so far, unpacked.
    ReportDocument document() const;
    // The pages the preview holds.
    int pageCount() const { return int(pages_.size()); }
    const std::vector<PackedPage>& packedPages() const { return pages_; }
    // What the pages take in memory, roughly.
    qsizetype bytes() const;

    void setStatusText(const QString& text);
    QString statusText() const;

    ReportPageView* view() const { return view_; }

private:
    QPageLayout layout_;
    std::vector<PackedPage> pages_;
    ReportPageView* view_;
    QLabel* status_;
};
