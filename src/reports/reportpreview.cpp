#include "reports/reportpreview.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Pixels around and between the pages.
constexpr double kGap = 10;
// The pages kept unpacked: those in sight and a few around them.
constexpr size_t kUnpackedPages = 6;

}  // namespace

ReportPageView::ReportPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

void ReportPageView::setPages(const QPageLayout& layout, const std::vector<PackedPage>* pages) {
    layout_ = layout;
    pages_ = pages;
    forget();
    verticalScrollBar()->setValue(0);
    shownCount_ = pages_ ? int(pages_->size()) : 0;
    updateScrollBar();
    viewport()->update();
}

void ReportPageView::pagesChanged() {
    const int count = pages_ ? int(pages_->size()) : 0;
    const int before = shownCount_;
    shownCount_ = count;
    updateScrollBar();
    if (count < before) {
        viewport()->update();
        return;
    }
    // While a long report is laid out its pages come after the ones in sight: the view is drawn again only
    // where a new page comes into sight, since drawing the same pages again takes the interface thread's
    // time for nothing.
    const double firstNew = kGap + before * pitch() - verticalScrollBar()->value();
    if (count > before && firstNew < viewport()->height()) {
        const int from = std::max(0, int(std::floor(firstNew - kGap)));
        viewport()->update(QRect(0, from, viewport()->width(), viewport()->height() - from));
    }
}

void ReportPageView::forget() {
    unpacked_.clear();
}

QSizeF ReportPageView::pageSize() const {
    const QSizeF mm = layout_.fullRect(QPageLayout::Millimeter).size();
    if (mm.isEmpty()) {
        return {};
    }
    const double width = std::max(100.0, viewport()->width() - 2 * kGap);
    return {width, width * mm.height() / mm.width()};
}

double ReportPageView::pitch() const {
    return pageSize().height() + kGap;
}

void ReportPageView::updateScrollBar() {
    const int count = pages_ ? int(pages_->size()) : 0;
    const double total = count * pitch() + kGap;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(std::max(1, int(pitch() / 20)));
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

const ReportDocument::Page& ReportPageView::unpacked(int index) {
    auto found = unpacked_.find(index);
    if (found != unpacked_.end()) {
        return found->second;
    }
    if (unpacked_.size() >= kUnpackedPages) {
        // The page farthest from this one goes first.
        const auto farthest =
            std::abs(unpacked_.begin()->first - index) >= std::abs(unpacked_.rbegin()->first - index)
                ? unpacked_.begin()
                : std::prev(unpacked_.end());
        unpacked_.erase(farthest);
    }
    return unpacked_.emplace(index, (*pages_)[size_t(index)].unpack()).first->second;
}

void ReportPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int count = pages_ ? int(pages_->size()) : 0;
    const QSizeF size = pageSize();
    if (count == 0 || size.isEmpty()) {
        return;
    }
    const QRectF full = layout_.fullRect(QPageLayout::Millimeter);
    const QRectF paper = layout_.paintRect(QPageLayout::Millimeter);
    // The pages are drawn in the units the widget's fonts are measured in, then scaled to the page's size.
    const double perMm = viewport()->logicalDpiX() / 25.4;
    const double scale = size.width() / (full.width() * perMm);
    const double top = verticalScrollBar()->value();
    const QRect area = event->rect();
    const int first = std::max(0, int((top + area.top() - kGap) / pitch()));
    const int last = std::min(count - 1, int((top + area.bottom()) / pitch()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int p = first; p <= last; ++p) {
        const QRectF sheet(kGap, kGap + p * pitch() - top, size.width(), size.height());
        painter.fillRect(sheet.translated(2, 2), palette().shadow());
        painter.fillRect(sheet, Qt::white);
        painter.save();
        painter.setClipRect(sheet);
        painter.translate(sheet.topLeft());
        painter.scale(scale, scale);
        painter.translate(paper.left() * perMm, paper.top() * perMm);
        painter.setPen(Qt::black);
        ReportDocument::Drawer drawer(painter, *viewport(), perMm, perMm);
        drawer.draw(unpacked(p));
        painter.restore();
    }
}

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent) {
    view_ = new ReportPageView(this);
    view_->setObjectName(QStringLiteral("vpPages"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("vpStatus"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setDocument(const ReportDocument& document) {
    begin(document.pageLayout());
    std::vector<PackedPage> pages;
    pages.reserve(document.pages().size());
    for (const ReportDocument::Page& page : document.pages()) {
        pages.emplace_back(page);
    }
    addPages(std::move(pages));
}

void ReportPreview::begin(const QPageLayout& layout) {
    layout_ = layout;
    std::vector<PackedPage>().swap(pages_);
    view_->setPages(layout_, &pages_);
}

void ReportPreview::addPages(std::vector<PackedPage> pages) {
    if (pages_.empty()) {
        pages_ = std::move(pages);
    } else {
        pages_.insert(pages_.end(), std::make_move_iterator(pages.begin()),
                      std::make_move_iterator(pages.end()));
    }
    view_->pagesChanged();
}

void ReportPreview::clear() {
    std::vector<PackedPage>().swap(pages_);
    view_->forget();
    view_->pagesChanged();
}

ReportDocument ReportPreview::document() const {
    ReportDocument document(layout_);
    for (const PackedPage& page : pages_) {
        document.addPage() = page.unpack();
    }
    return document;
}

qsizetype ReportPreview::bytes() const {
    qsizetype total = qsizetype(pages_.capacity() * sizeof(PackedPage));
    for (const PackedPage& page : pages_) {
        total += page.bytes();
    }
    return total;
}

void ReportPreview::setStatusText(const QString& text) {
    status_->setText(text);
}

QString ReportPreview::statusText() const {
    return status_->text();
}
