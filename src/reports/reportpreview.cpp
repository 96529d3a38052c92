/*
 * Shows packed report pages as one scrolling column and keeps a bar of page and zoom controls in
 * step with it. ReportPreview owns the vector of pages and the view only points to it, so a change
 * to the vector has to be followed by setPages or pagesChanged. The view works out positions from
 * the page height and the scroll bars; a new fit, zoom or window size goes through relayout, and
 * painting takes its pages from a small cache keyed by page number. The signals currentPageChanged
 * and zoomChanged lead back to the bar, which then reads the view's state again.
 */
#include "reports/reportpreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QShortcut>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The pages kept unpacked: those in sight and a few around them.
constexpr size_t kUnpackedPages = 6;
// The zooms offered, as shares of the page's own size.
constexpr std::array<double, 12> kZooms = {0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.25, 1.5, 2, 3, 4};

}  // namespace

ReportPageView::ReportPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // Only the resolution of this image matters, not its one pixel. Qt takes it in dots per metre,
    // and an inch is 0.0254 m: 300 dots per inch would become 11811.
    measure_ = QImage(1, 1, QImage::Format_ARGB32);
    const int perMetre = int(std::lround(ReportDocument::kResolution / 0.0254));
    measure_.setDotsPerMeterX(perMetre);
    measure_.setDotsPerMeterY(perMetre);
}

void ReportPageView::setPages(const QPageLayout& layout, const std::vector<PackedPage>* pages) {
    layout_ = layout;
    pages_ = pages;
    // The cache knows pages by number alone, so page 0 of the report before would otherwise be
    // drawn as page 0 of this one.
    forget();
    current_ = 0;
    shownCount_ = pageCount();
    relayout();
    placing_ = true;
    verticalScrollBar()->setValue(0);
    placing_ = false;
    // Sent even when the number was 0 before, since it now means a page of another report.
    emit currentPageChanged(current_);
}

void ReportPageView::pagesChanged() {
    const int count = pageCount();
    const int before = shownCount_;
    shownCount_ = count;
    // A smaller range can move the scroll value, which would reach scrollContentsBy and choose a
    // page there; the current page is settled below instead.
    placing_ = true;
    updateScrollBars();
    placing_ = false;
    if (count < before) {
        // The inner max keeps the upper bound at 0 when no page is left, as clamp needs bounds in
        // order.
        setCurrent(std::clamp(current_, 0, std::max(0, count - 1)));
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

double ReportPageView::perMmFor(const QSize& viewport) const {
    const QSizeF mm = layout_.fullRect(QPageLayout::Millimeter).size();
    if (mm.isEmpty()) {
        return 0;
    }
    // The lower bound of 20 keeps the size above zero in a window smaller than its own margins.
    const double width = std::max(20, viewport.width() - 2 * kGap);
    const double height = std::max(20, viewport.height() - 2 * kGap);
    switch (fit_) {
        case Fit::WholePage:
            return std::min(width / mm.width(), height / mm.height());
        case Fit::PageWidth:
            return width / mm.width();
        case Fit::Zoom:
            break;
    }
    // At 96 dots per inch and a zoom of 1 a millimetre takes 3.78 pixels, so an A4 page, 210 mm
    // wide, is 793 pixels wide once relayout rounds down.
    return zoom_ * logicalDpiX() / 25.4;
}

double ReportPageView::zoom() const {
    // Worked back from the size drawn rather than read from zoom_, so it also holds in the two
    // fits that follow the window, and zoomIn and zoomOut step on from what the user sees.
    return perMmFor(viewport()->size()) * 25.4 / logicalDpiX();
}

void ReportPageView::setFit(Fit fit) {
    fit_ = fit;
    relayout();
    // Sent even when the fit is the same: a click on a checked button unchecks it, and showZoom
    // has to check it again.
    emit zoomChanged();
}

void ReportPageView::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, kZooms.front(), kZooms.back());
    setFit(Fit::Zoom);
}

void ReportPageView::zoomIn() {
    const double now = zoom();
    // The margin of 1 % absorbs rounding in zoom(), which could otherwise find the present step
    // again and stay there. From 0.5 the search is for more than 0.505 and finds 0.67; a fitted
    // page at 0.58 goes to 0.67 as well, and zoomOut takes it to 0.5.
    const auto next = std::find_if(kZooms.begin(), kZooms.end(), [&](double z) { return z > now * 1.01; });
    setZoom(next == kZooms.end() ? kZooms.back() : *next);
}

void ReportPageView::zoomOut() {
    const double now = zoom();
    const auto next = std::find_if(kZooms.rbegin(), kZooms.rend(), [&](double z) { return z < now * 0.99; });
    setZoom(next == kZooms.rend() ? kZooms.front() : *next);
}

void ReportPageView::relayout() {
    // The old pitch, offset and sideways share must be read before the page size and the ranges
    // change, since setRange may cut the scroll values. The share is 0.5 when there was nothing to
    // scroll, so a page that becomes too wide opens at its middle.
    const int oldPitch = pitch();
    const int offset = verticalScrollBar()->value() - current_ * oldPitch;
    const QScrollBar* across = horizontalScrollBar();
    const double acrossShare = across->maximum() > 0 ? double(across->value()) / across->maximum() : 0.5;
    const QSizeF mm = layout_.fullRect(QPageLayout::Millimeter).size();
    const double perMm = perMmFor(viewport()->size());
    pageWidth_ = mm.isEmpty() ? 0 : std::max(1, int(std::floor(mm.width() * perMm)));
    pageHeight_ = mm.isEmpty() ? 0 : std::max(1, int(std::floor(mm.height() * perMm)));
    placing_ = true;
    updateScrollBars();
    // The current page stays in sight: where the view's top stood inside it, it stands again, unless the
    // page is now so small that the next one would then take more of the view than it does.
    int top = current_ * pitch();
    if (oldPitch > kGap && offset >= 0 && offset < oldPitch) {
        top += int(std::lround(double(offset) * pitch() / oldPitch));
    }
    // At the limit below, the current page and the next take equal shares of the view. For page 0
    // with a page height of 400 and a view of 600, foot is 410 and the limit (820 - 600 + 10) / 2
    // = 115: page 0 shows 410 - 115 = 295 rows, and page 1, from 420 to the view's foot at 715,
    // also 295.
    const int foot = kGap + current_ * pitch() + pageHeight_;
    top = std::min(top, std::max(current_ * pitch(), (2 * foot - viewport()->height() + kGap) / 2));
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(int(std::lround(acrossShare * horizontalScrollBar()->maximum())));
    placing_ = false;
    viewport()->update();
}

void ReportPageView::updateScrollBars() {
    const int count = pageCount();
    // Each page has its gap above it, and one more closes the column: 3 pages of 400 take 3 * 410
    // + 10 = 1240, so a view of 600 scrolls from 0 to 640.
    const int total = count > 0 ? count * pitch() + kGap : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(std::max(1, pitch() / 20));
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, std::max(0, pageWidth_ + 2 * kGap - viewport()->width()));
    across->setPageStep(viewport()->width());
    across->setSingleStep(std::max(1, pageWidth_ / 20));
}

QRect ReportPageView::pageRect(int index) const {
    const int width = viewport()->width();
    // Centred while the page and both margins fit; otherwise the horizontal scroll bar places it.
    const int x =
        pageWidth_ + 2 * kGap <= width ? (width - pageWidth_) / 2 : kGap - horizontalScrollBar()->value();
    const int y = kGap + index * pitch() - verticalScrollBar()->value();
    return {x, y, pageWidth_, pageHeight_};
}

void ReportPageView::setCurrent(int index) {
    if (index != current_) {
        current_ = index;
        emit currentPageChanged(current_);
    }
}

int ReportPageView::pageMostInSight() const {
    const int count = pageCount();
    if (count == 0 || pitch() <= 0) {
        return 0;
    }
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // A page ends exactly at (p + 1) * pitch, so this division finds the first page with rows
    // below the view's top. With a pitch of 410, a top of 300 and a height of 600, pages 0 to 2
    // are compared: they show 110, 400 and 70 rows, and page 1 wins.
    const int first = std::clamp(top / pitch(), 0, count - 1);
    const int last = std::clamp(bottom / pitch(), 0, count - 1);
    int best = first;
    int bestHeight = -1;
    for (int p = first; p <= last; ++p) {
        const int pageTop = kGap + p * pitch();
        const int seen = std::min(bottom, pageTop + pageHeight_) - std::max(top, pageTop);
        // On a tie the earlier page stays, which agrees with the limit relayout sets.
        if (seen > bestHeight) {
            best = p;
            bestHeight = seen;
        }
    }
    return best;
}

void ReportPageView::goToPage(int index) {
    const int count = pageCount();
    if (count == 0) {
        return;
    }
    index = std::clamp(index, 0, count - 1);
    placing_ = true;
    // The bar may stop short of this value: with 10 pages, a pitch of 210 and a view of 600 it
    // ends at 1510, while page 9 asks for 1890. The page is therefore set by its index below and
    // not by what is in sight.
    verticalScrollBar()->setValue(index * pitch());
    placing_ = false;
    setCurrent(index);
}

void ReportPageView::scrollWithin(int value, int page) {
    placing_ = true;
    verticalScrollBar()->setValue(value);
    placing_ = false;
    setCurrent(page);
}

// A page taller than the view is read a view's height at a time, its last rows at the view's foot, so that
// no row is passed over; then the next page from its top.
void ReportPageView::pageDown() {
    if (pageCount() == 0) {
        return;
    }
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // The content row just past this page's end. With a pitch of 1000 and a view of 400, page 0 is
    // read at 0, 400 and 600; then foot is no longer below the view, and page 1 comes next.
    const int foot = (current_ + 1) * pitch();
    if (foot > top + height) {
        scrollWithin(std::min(top + height, foot - height), current_);
    } else if (current_ + 1 < pageCount()) {
        goToPage(current_ + 1);
    }
}

// The same way back: up to this page's top, then the previous page from its last rows.
void ReportPageView::pageUp() {
    if (pageCount() == 0) {
        return;
    }
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int pageTop = current_ * pitch();
    if (top > pageTop) {
        scrollWithin(std::max(top - height, pageTop), current_);
    } else if (current_ > 0) {
        // This page's top row is also where the previous page ends, so pageTop - height puts that
        // page's last rows at the view's foot. A page shorter than the view is shown from its top
        // instead.
        scrollWithin(std::max((current_ - 1) * pitch(), pageTop - height), current_ - 1);
    }
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    // In the fits that follow the window the zoom changes with the viewport, so the percentage in
    // the bar has to be read again.
    emit zoomChanged();
}

void ReportPageView::scrollContentsBy(int, int) {
    // The distances are not needed: pageRect and paintEvent read the scroll bars afresh.
    viewport()->update();
    if (!placing_) {
        setCurrent(pageMostInSight());
    }
}

void ReportPageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageDown:
            pageDown();
            break;
        case Qt::Key_PageUp:
            pageUp();
            break;
        case Qt::Key_Home:
            goToPage(0);
            break;
        case Qt::Key_End:
            goToPage(pageCount() - 1);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ReportPageView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One event is one zoom step whatever its size; a purely sideways movement has a delta of 0
    // and changes nothing.
    const int delta = event->angleDelta().y();
    if (delta > 0) {
        zoomIn();
    } else if (delta < 0) {
        zoomOut();
    }
    event->accept();
}

const ReportDocument::Page& ReportPageView::unpacked(int index) {
    auto found = unpacked_.find(index);
    if (found != unpacked_.end()) {
        return found->second;
    }
    // The map is ordered by number, so the farthest page is either its first or its last. With
    // pages 3 to 8 held and 9 wanted, 3 is 6 away and 8 only 1, so 3 goes.
    if (unpacked_.size() >= kUnpackedPages) {
        // The page farthest from this one goes first.
        const auto farthest =
            std::abs(unpacked_.begin()->first - index) >= std::abs(unpacked_.rbegin()->first - index)
                ? unpacked_.begin()
                : std::prev(unpacked_.end());
        unpacked_.erase(farthest);
    }
    ++unpacks_;
    // The reference stays good until this entry is erased, so the caller must be done with it
    // before asking for another page or calling forget. The index must be that of an existing
    // page.
    return unpacked_.emplace(index, (*pages_)[size_t(index)].unpack()).first->second;
}

void ReportPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int count = pageCount();
    if (count == 0 || pageWidth_ <= 0) {
        return;
    }
    const QRectF full = layout_.fullRect(QPageLayout::Millimeter);
    const QRectF paper = layout_.paintRect(QPageLayout::Millimeter);
    // Laid out in the document's own units, where the PDF file's texts were measured, then scaled down.
    const double perMm = ReportDocument::kResolution / 25.4;
    const double scale = pageWidth_ / (full.width() * perMm);
    const int top = verticalScrollBar()->value();
    const QRect area = event->rect();
    // Taking off the gap counts the strip below a page as that page's, because its shadow falls
    // there. With a pitch of 410, row 415 gives 405 / 410 = 0, so page 0 is drawn again with its
    // shadow.
    const int first = std::max(0, (top + area.top() - kGap) / pitch());
    const int last = std::min(count - 1, (top + area.bottom()) / pitch());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ReportDocument::Drawer drawer(painter, measure_, perMm, perMm);
    for (int p = first; p <= last; ++p) {
        const QRect sheet = pageRect(p);
        painter.fillRect(sheet.translated(2, 2), palette().shadow());
        painter.fillRect(sheet, Qt::white);
        // Clip, offset and scale belong to one page; without save and restore they would pile up
        // on the next.
        painter.save();
        // Set before the painter is moved and scaled, because the sheet is in viewport pixels. It
        // keeps a field that runs over the paper's edge off the pages around it.
        painter.setClipRect(sheet);
        painter.translate(sheet.topLeft());
        painter.scale(scale, scale);
        // Page content is placed from the corner of the printable area, so the margins are added
        // here, in document units since the scale is already set.
        painter.translate(paper.left() * perMm, paper.top() * perMm);
        painter.setPen(Qt::black);
        drawer.draw(unpacked(p));
        painter.restore();
    }
}

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent) {
    view_ = new ReportPageView(this);
    view_->setObjectName(QStringLiteral("vpPages"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("vpStatus"));

    navigation_ = new QWidget(this);
    navigation_->setObjectName(QStringLiteral("vpNavigation"));
    // At its own width, so on a wide screen its labels stay beside what they name.
    navigation_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    pageOf_ = named(new QLabel(navigation_), "vpPageOf");
    goTo_ = named(new QLabel(navigation_), "vpGoTo");
    pageBox_ = named(new QLineEdit(navigation_), "vpPageBox");
    pageBox_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,7}")), pageBox_));
    pageBox_->setMaximumWidth(pageBox_->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    goTo_->setBuddy(pageBox_);
    wholePage_ = named(new QPushButton(navigation_), "vpWholePage");
    pageWidth_ = named(new QPushButton(navigation_), "vpPageWidth");
    zoomOut_ = named(new QPushButton(navigation_), "vpZoomOut");
    zoomIn_ = named(new QPushButton(navigation_), "vpZoomIn");
    zoomText_ = named(new QLabel(navigation_), "vpZoom");
    zoomText_->setAlignment(Qt::AlignCenter);
    zoomText_->setMinimumWidth(zoomText_->fontMetrics().horizontalAdvance(QStringLiteral("000 %")));
    for (QPushButton* button : {wholePage_, pageWidth_, zoomOut_, zoomIn_}) {
        // Keeps Enter in a dialog from pressing one of these, as it is also the key that confirms
        // the page box.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    wholePage_->setCheckable(true);
    pageWidth_->setCheckable(true);
    auto* bar = new QHBoxLayout(navigation_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(pageOf_);
    bar->addSpacing(12);
    bar->addWidget(goTo_);
    bar->addWidget(pageBox_);
    bar->addSpacing(12);
    bar->addWidget(wholePage_);
    bar->addWidget(pageWidth_);
    bar->addWidget(zoomOut_);
    bar->addWidget(zoomText_);
    bar->addWidget(zoomIn_);
    // Needs the view and all labels and buttons to exist, because setCaptions fills them and calls
    // showPage, which asks the view for its page.
    setCaptions({QStringLiteral("Pagina %1 di %2"), QStringLiteral("Pagina intera"),
                 QStringLiteral("Larghezza pagina"), QStringLiteral("Riduci"), QStringLiteral("Ingrandisci"),
                 QStringLiteral("Vai a pagina:")});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigation_);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);

    connect(view_, &ReportPageView::currentPageChanged, this, [this] { showPage(); });
    connect(view_, &ReportPageView::zoomChanged, this, [this] { showZoom(); });
    connect(wholePage_, &QPushButton::clicked, this,
            [this] { view_->setFit(ReportPageView::Fit::WholePage); });
    connect(pageWidth_, &QPushButton::clicked, this,
            [this] { view_->setFit(ReportPageView::Fit::PageWidth); });
    connect(zoomOut_, &QPushButton::clicked, view_, &ReportPageView::zoomOut);
    connect(zoomIn_, &QPushButton::clicked, view_, &ReportPageView::zoomIn);
    connect(pageBox_, &QLineEdit::returnPressed, this, [this] {
        bool number = false;
        const qlonglong page = pageBox_->text().toLongLong(&number);
        if (number) {
            // Users count from 1 and the view from 0: with 12 pages, 50 becomes 12 and then index
            // 11, and 0 becomes the first page. The inner max keeps the bounds in order without
            // pages, when goToPage does nothing.
            view_->goToPage(int(std::clamp<qlonglong>(page, 1, std::max(1, view_->pageCount())) - 1));
            view_->setFocus();
        }
        pageBox_->selectAll();
    });
    // The keys work wherever the focus stands in the window, as the buttons do.
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, view_, slot);
    };
    shortcut(QKeySequence::ZoomIn, &ReportPageView::zoomIn);
    // On many keyboards plus is Shift with the equals key, so Ctrl with that key alone zooms in
    // too. The keypad's keys carry a modifier of their own and need their own entries.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &ReportPageView::zoomIn);
    shortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
             &ReportPageView::zoomIn);
    shortcut(QKeySequence::ZoomOut, &ReportPageView::zoomOut);
    shortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)),
             &ReportPageView::zoomOut);
    showPage();
    showZoom();
}

// The view is a child widget, deleted by QWidget's destructor after pages_ is gone, so nothing in
// the view's destruction may read the pages.
ReportPreview::~ReportPreview() = default;

void ReportPreview::setCaptions(const Captions& captions) {
    pageOfFormat_ = captions.pageOf;
    wholePage_->setText(captions.wholePage);
    pageWidth_->setText(captions.pageWidth);
    zoomOut_->setText(captions.zoomOut);
    zoomIn_->setText(captions.zoomIn);
    goTo_->setText(captions.goTo);
    showPage();
}

QString ReportPreview::pageText() const {
    return pageOf_->text();
}

void ReportPreview::showPage() {
    const QLocale locale;
    // Both numbers go into one arg call, so the markers are filled together and may stand in any
    // order in a translated text.
    pageOf_->setText(pages_.empty() ? QString()
                                    : pageOfFormat_.arg(locale.toString(view_->currentPage() + 1),
                                                        locale.toString(pageCount())));
}

void ReportPreview::showZoom() {
    wholePage_->setChecked(view_->fit() == ReportPageView::Fit::WholePage);
    pageWidth_->setChecked(view_->fit() == ReportPageView::Fit::PageWidth);
    zoomText_->setText(QStringLiteral("%1 %").arg(QLocale().toString(qRound(view_->zoom() * 100))));
}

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
    // Swapping with an empty vector gives the memory back, which clear() on the vector would keep.
    // It comes before setPages so that the view starts with a count of 0.
    std::vector<PackedPage>().swap(pages_);
    view_->setPages(layout_, &pages_);
    showPage();
    showZoom();
}

void ReportPreview::addPages(std::vector<PackedPage> pages) {
    // The view holds the address of pages_ itself and not of its elements, so taking over a vector
    // or growing this one does not cut it off.
    if (pages_.empty()) {
        pages_ = std::move(pages);
    } else {
        pages_.insert(pages_.end(), std::make_move_iterator(pages.begin()),
                      std::make_move_iterator(pages.end()));
    }
    view_->pagesChanged();
    // New pages leave the current page as it is, so no signal comes, but the count in the bar has
    // changed.
    showPage();
}

void ReportPreview::clear() {
    std::vector<PackedPage>().swap(pages_);
    // pagesChanged does not touch the cache, so without this the unpacked pages would stay in
    // memory.
    view_->forget();
    view_->pagesChanged();
    showPage();
}

ReportDocument ReportPreview::document() const {
    ReportDocument document(layout_);
    for (const PackedPage& page : pages_) {
        document.addPage() = page.unpack();
    }
    return document;
}

qsizetype ReportPreview::bytes() const {
    // Capacity rather than size, to count the room the vector holds in reserve as it grows.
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
