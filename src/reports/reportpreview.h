#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPageLayout>
#include <QRect>
#include <QString>
#include <QWidget>
#include <map>
#include <vector>

#include "reports/reportdocument.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The pages of a report one below the other, at a size of the user's choice: the whole page, the page's
// width or a zoom. Only the pages in sight are drawn, each unpacked when it comes into sight, and drawn
// as the PDF file prints it: laid out at the document's own resolution and only then scaled to the screen.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { WholePage, PageWidth, Zoom };

    explicit ReportPageView(QWidget* parent = nullptr);

    void setPages(const QPageLayout& layout, const std::vector<PackedPage>* pages);
    // The pages grew or went: the view takes their number again.
    void pagesChanged();
    // Forgets the pages it unpacked.
    void forget();
    int cachedPages() const { return int(unpacked_.size()); }
    // How many times a page was unpacked to be drawn, which the cache is there to keep few.
    int unpacks() const { return unpacks_; }

    int pageCount() const { return pages_ ? int(pages_->size()) : 0; }
    // The page the user is on, from 0; 0 without pages.
    int currentPage() const { return current_; }
    // Scrolls to the top of that page (kept within the pages there are) and makes it current.
    void goToPage(int index);

    Fit fit() const { return fit_; }
    void setFit(Fit fit);
    // The drawn size against the page's own size on this screen: 1 is 100 %.
    double zoom() const;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();

    // Where the page stands in the viewport, whether in sight or not.
    QRect pageRect(int index) const;

signals:
    void currentPageChanged(int index);
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Screen pixels a millimetre of paper takes in the fit chosen, in a viewport of that size.
    double perMmFor(const QSize& viewport) const;
    int pitch() const { return pageHeight_ + kGap; }
    // Takes the page size for the viewport as it is now, keeping the current page where it stood.
    void relayout();
    void updateScrollBars();
    void setCurrent(int index);
    // Scrolls there with that page current.
    void scrollWithin(int value, int page);
    void pageDown();
    void pageUp();
    // The page taking most of the viewport's height.
    int pageMostInSight() const;
    const ReportDocument::Page& unpacked(int index);

    static constexpr int kGap = 10;

    QPageLayout layout_;
    const std::vector<PackedPage>* pages_ = nullptr;
    // How many pages the view knew of when it last heard of a change.
    int shownCount_ = 0;
    // The pages last drawn, by number; a few at most.
    std::map<int, ReportDocument::Page> unpacked_;
    int unpacks_ = 0;
    Fit fit_ = Fit::WholePage;
    double zoom_ = 1;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    int current_ = 0;
    // Set while the view moves itself, so its own scrolling does not choose another page.
    bool placing_ = false;
    // What texts are measured on: a device of the document's resolution, as the PDF file is.
    QImage measure_;
};

// The preview of a rendered report: its pages as they are laid out, with a one-line status text below and
// a bar to move through them and size them (which the window may place where it likes).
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

    // The texts of the bar: "page %1 of %2", whole page, page width, zoom out, zoom in, go to page.
    struct Captions {
        QString pageOf;
        QString wholePage;
        QString pageWidth;
        QString zoomOut;
        QString zoomIn;
        QString goTo;
    };
    void setCaptions(const Captions& captions);
    // What the bar shows of the page in sight and the count: "Page 3 of 2,326", in the user's language
    // and number format.
    QString pageText() const;

    ReportPageView* view() const { return view_; }
    QWidget* navigation() const { return navigation_; }
    QLineEdit* pageBox() const { return pageBox_; }

private:
    void showPage();
    void showZoom();

    QPageLayout layout_;
    std::vector<PackedPage> pages_;
    ReportPageView* view_;
    QLabel* status_;
    QWidget* navigation_;
    QLabel* pageOf_;
    QLabel* goTo_;
    QLineEdit* pageBox_;
    QPushButton* wholePage_;
    QPushButton* pageWidth_;
    QPushButton* zoomOut_;
    QPushButton* zoomIn_;
    QLabel* zoomText_;
    QString pageOfFormat_;
};
