#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reports/reportdocument.h"
#include "reports/reportpreview.h"
#include "support/fakesources.h"
#include "support/pixelprobe.h"
#include "support/qstringprinter.h"

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

std::vector<PackedPage> blankPages(int count) {
    std::vector<PackedPage> pages;
    const ReportDocument::Page page;
    for (int i = 0; i < count; ++i) {
        pages.emplace_back(page);
    }
    return pages;
}

const QPageLayout kA4Landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10));

}  // namespace

// Pages laid out after the ones in sight, and the status line, leave the page view as it is drawn; a page
// that comes into sight, a scroll and fewer pages draw it again.
TEST(ReportPreviewPaints, OnlyWhenWhatIsInSightChanges) {
    ReportPreview preview;
    preview.resize(800, 640);
    preview.show();
    preview.begin(kA4Landscape);
    // As wide as the view, so the second page's top shows below the first.
    preview.view()->setFit(ReportPageView::Fit::PageWidth);
    QWidget* viewport = preview.view()->viewport();
    PaintCounter counter(viewport);
    QApplication::processEvents();

    // The first page comes into sight (and brings the scroll bar with it).
    preview.addPages(blankPages(1));
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "the first page was never drawn";

    // The second page's top is in sight below the first, the third is not (10 pixels between pages).
    const double pageHeight = (viewport->width() - 20) * 210.0 / 297.0;
    const double secondTop = 10 + pageHeight + 10;
    ASSERT_LT(secondTop, viewport->height());
    ASSERT_GT(secondTop + pageHeight + 10, viewport->height());
    counter.paints = 0;
    preview.addPages(blankPages(1));
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "a page that came into sight was not drawn";

    counter.paints = 0;
    for (int batch = 0; batch < 5; ++batch) {
        preview.addPages(blankPages(3));
        preview.setStatusText(QStringLiteral("%1 pages ready").arg(preview.pageCount()));
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0) << "pages out of sight or the status line drew the view again";
    EXPECT_EQ(preview.pageCount(), 17);
    EXPECT_EQ(preview.pageText(), "Pagina 1 di 17") << "the count shown did not follow the pages";

    preview.view()->verticalScrollBar()->setValue(preview.view()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "a scroll did not draw the pages it shows";

    counter.paints = 0;
    preview.clear();
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "the pages let go of are still shown";
}

// The page shown and the count in the user's number format, after a page number typed in the page box.
TEST(ReportPreviewPages, ThePageAndTheCountInTheUsersNumbers) {
    struct Case {
        QLocale locale;
        ReportPreview::Captions captions;
        const char* typed;
        QString shown;
    };
    const ReportPreview::Captions italian{"Pagina %1 di %2", "", "", "", "", ""};
    const ReportPreview::Captions english{"Page %1 of %2", "", "", "", "", ""};
    const std::vector<Case> cases = {
        {QLocale(QLocale::Italian, QLocale::Italy), italian, "1000", "Pagina 1.000 di 2.326"},
        {QLocale(QLocale::English, QLocale::UnitedStates), english, "1000", "Page 1,000 of 2,326"},
        {QLocale(QLocale::English, QLocale::UnitedStates), english, "3", "Page 3 of 2,326"},
        {QLocale(QLocale::English, QLocale::UnitedStates), english, "2326", "Page 2,326 of 2,326"},
        {QLocale(QLocale::English, QLocale::UnitedStates), english, "2327", "Page 2,326 of 2,326"},
        {QLocale(QLocale::English, QLocale::UnitedStates), english, "0", "Page 1 of 2,326"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        ScopedLocale locale(c.locale);
        ReportPreview preview;
        preview.setCaptions(c.captions);
        preview.resize(800, 640);
        preview.show();
        preview.begin(kA4Landscape);
        preview.addPages(blankPages(2326));
        QTest::keyClicks(preview.pageBox(), c.typed);
        QTest::keyClick(preview.pageBox(), Qt::Key_Return);
        EXPECT_EQ(preview.pageText(), c.shown);
    }
}

namespace {

const QPageLayout kA4Portrait(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));

// The preview shown at that size with that many blank A4 pages.
void showBlankPages(ReportPreview& preview, QSize size, int pages) {
    preview.resize(size);
    preview.show();
    preview.begin(kA4Portrait);
    preview.addPages(blankPages(pages));
}

// Which rows of each page have come into the viewport, and whether each page has been current with its
// top at the top of the view, as the view shows a page it goes to.
class Reading {
public:
    explicit Reading(const ReportPageView* view) : view_(view) {
        for (int p = 0; p < view->pageCount(); ++p) {
            rows_.emplace_back(size_t(view->pageRect(p).height()), false);
        }
        tops_.assign(rows_.size(), false);
    }

    void look() {
        const QRect sight = view_->viewport()->rect();
        for (int p = 0; p < view_->pageCount(); ++p) {
            const QRect page = view_->pageRect(p);
            const QRect seen = page.intersected(sight);
            for (int y = seen.top(); !seen.isEmpty() && y <= seen.bottom(); ++y) {
                rows_[size_t(p)][size_t(y - page.top())] = true;
            }
            // Where the view cannot go further, the last pages' tops stand lower.
            const QScrollBar* bar = view_->verticalScrollBar();
            const bool top = page.top() == 10 || (bar->value() == bar->maximum() && page.top() > 10);
            tops_[size_t(p)] = tops_[size_t(p)] || (top && view_->currentPage() == p);
        }
    }

    // "page 2, rows 1083 to 1121", or empty when every row of every page came into sight.
    std::string unseen() const {
        for (size_t p = 0; p < rows_.size(); ++p) {
            const auto first = std::find(rows_[p].begin(), rows_[p].end(), false);
            if (first != rows_[p].end()) {
                const auto last = std::find(first, rows_[p].end(), true);
                return "page " + std::to_string(p + 1) + ", rows " +
                       std::to_string(first - rows_[p].begin()) + " to " +
                       std::to_string(last - rows_[p].begin() - 1);
            }
        }
        return std::string();
    }
    // The pages whose top never stood at the view's top as the current page, from 1.
    std::vector<int> topsMissed() const {
        std::vector<int> missed;
        for (size_t p = 0; p < tops_.size(); ++p) {
            if (!tops_[p]) {
                missed.push_back(int(p) + 1);
            }
        }
        return missed;
    }

private:
    const ReportPageView* view_;
    std::vector<std::vector<bool>> rows_;
    std::vector<bool> tops_;
};

struct Pressed {
    // The current page (from 1) after each press.
    std::vector<int> pages;
    // The presses that moved by other than the view's height and stopped neither at the current page's
    // top nor with its last row at the view's foot.
    std::vector<std::string> oddSteps;
};

// Presses the key until the view no longer moves.
Pressed pressUntilStill(ReportPageView* view, Qt::Key key, Reading& reading) {
    Pressed pressed;
    reading.look();
    const int height = view->viewport()->height();
    for (int press = 0; press < 400; ++press) {
        const int value = view->verticalScrollBar()->value();
        const int page = view->currentPage();
        QTest::keyClick(view, key);
        reading.look();
        const int moved = std::abs(view->verticalScrollBar()->value() - value);
        if (moved == 0 && view->currentPage() == page) {
            break;
        }
        const QRect current = view->pageRect(view->currentPage());
        if (moved != height && current.top() != 10 && current.bottom() != height - 1) {
            pressed.oddSteps.push_back("press " + std::to_string(press + 1) + " moved " +
                                       std::to_string(moved));
        }
        pressed.pages.push_back(view->currentPage() + 1);
    }
    return pressed;
}

}  // namespace

// Page Down from the first page's top to the end, and Page Up from the last page's foot back to the
// start, bring every row of every page into sight and stop at every page's top. A page taller than the
// view takes a view's height a step; a page that fits takes one step a page. The page exactly as high as
// the view, and the view one row short of a whole page, are the edges.
TEST(ReportPreviewPages, PagingThroughAReportShowsEveryRowOfEveryPage) {
    constexpr int kPages = 4;
    struct Case {
        const char* name;
        ReportPageView::Fit fit;
        QSize window;
        // The viewport's height less the page's; none keeps the window's.
        std::optional<int> overPage;
        bool fits;
    };
    const Case cases[] = {
        {"100 %, about two views a page", ReportPageView::Fit::Zoom, QSize(1000, 600), std::nullopt, false},
        {"100 %, the page exactly as high as the view", ReportPageView::Fit::Zoom, QSize(1000, 600), 0,
         false},
        {"100 %, one row short of the page and the gap above it", ReportPageView::Fit::Zoom, QSize(1000, 600),
         9, false},
        {"100 %, the page and the gap above it exactly", ReportPageView::Fit::Zoom, QSize(1000, 600), 10,
         true},
        {"100 %, the page with a gap above and below", ReportPageView::Fit::Zoom, QSize(1000, 600), 20, true},
        {"page width", ReportPageView::Fit::PageWidth, QSize(1366, 700), std::nullopt, false},
        {"page width at 4K", ReportPageView::Fit::PageWidth, QSize(3840, 2100), std::nullopt, false},
        {"whole page", ReportPageView::Fit::WholePage, QSize(1366, 700), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportPreview preview;
        preview.resize(c.window);
        preview.show();
        preview.begin(kA4Portrait);
        preview.addPages(blankPages(kPages));
        ReportPageView* view = preview.view();
        if (c.fit == ReportPageView::Fit::Zoom) {
            view->setZoom(1);
        } else {
            view->setFit(c.fit);
        }
        QApplication::processEvents();
        if (c.overPage) {
            const int wanted = view->pageRect(0).height() + *c.overPage;
            preview.resize(c.window.width(), preview.height() + wanted - view->viewport()->height());
            QApplication::processEvents();
            ASSERT_EQ(view->viewport()->height(), wanted);
        }
        const int pageHeight = view->pageRect(0).height();
        ASSERT_EQ(pageHeight + 10 <= view->viewport()->height(), c.fits) << pageHeight;

        QTest::keyClick(view, Qt::Key_Home);
        Reading down(view);
        const Pressed downwards = pressUntilStill(view, Qt::Key_PageDown, down);
        EXPECT_EQ(down.unseen(), "");
        EXPECT_EQ(down.topsMissed(), std::vector<int>{});
        EXPECT_EQ(downwards.oddSteps, std::vector<std::string>{});
        EXPECT_EQ(view->currentPage(), kPages - 1);
        if (c.fits) {
            EXPECT_EQ(downwards.pages, (std::vector<int>{2, 3, 4}));
        }

        // Back from where the last page's last row is in sight: its top, where it fits the view.
        if (c.fits) {
            QTest::keyClick(view, Qt::Key_End);
        } else {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        }
        Reading up(view);
        const Pressed upwards = pressUntilStill(view, Qt::Key_PageUp, up);
        EXPECT_EQ(up.unseen(), "");
        EXPECT_EQ(up.topsMissed(), std::vector<int>{});
        EXPECT_EQ(upwards.oddSteps, std::vector<std::string>{});
        EXPECT_EQ(view->currentPage(), 0);
        EXPECT_EQ(view->verticalScrollBar()->value(), 0);
        if (c.fits) {
            EXPECT_EQ(upwards.pages, (std::vector<int>{3, 2, 1}));
        }

        if (!c.fits) {
            // From the middle of the third page, Page Up goes to its top, not to the page before.
            view->goToPage(2);
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() +
                                                std::min(pageHeight, view->viewport()->height()) / 2);
            QTest::keyClick(view, Qt::Key_PageUp);
            EXPECT_EQ(view->pageRect(2).top(), 10);
            EXPECT_EQ(view->currentPage(), 2);
        }
    }
}

namespace {

void click(const ReportPreview& preview, const char* button) {
    QTest::mouseClick(preview.findChild<QPushButton*>(button), Qt::LeftButton);
    QApplication::processEvents();
}

// Makes the view's viewport that high, the window's width kept.
void viewportHeight(ReportPreview& preview, int height) {
    QApplication::processEvents();
    preview.resize(preview.width(), preview.height() + height - preview.view()->viewport()->height());
    QApplication::processEvents();
}

}  // namespace

// Every press of zoom in from the whole page gives a larger page and every press of zoom out a smaller one,
// also where the whole page stands a hair under or over a zoom offered.
TEST(ReportPreviewZoom, EachPressFromTheWholePageChangesTheSize) {
    struct Case {
        const char* name;
        const char* button;
        // The zoom the whole page is a hair under (-1) or over (+1); none keeps the window's size.
        std::optional<double> near;
        int side;
    };
    const Case cases[] = {
        {"zoom in", "vpZoomIn", std::nullopt, 0},
        {"zoom in, the whole page just under 50 %", "vpZoomIn", 0.5, -1},
        {"zoom in, the whole page just under 100 %", "vpZoomIn", 1.0, -1},
        {"zoom out", "vpZoomOut", std::nullopt, 0},
        {"zoom out, the whole page just over 50 %", "vpZoomOut", 0.5, 1},
        {"zoom out, the whole page just over 100 %", "vpZoomOut", 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportPreview preview;
        showBlankPages(preview, QSize(1000, 800), 3);
        ReportPageView* view = preview.view();
        const QLabel* zoomText = preview.findChild<QLabel*>("vpZoom");
        ASSERT_NE(zoomText, nullptr);
        if (c.near) {
            // The whole page's height is the viewport's less a gap above and below.
            const double rows = *c.near * view->logicalDpiY() / 25.4 * 297;
            viewportHeight(preview, 20 + int(c.side < 0 ? std::floor(rows) : std::ceil(rows)));
        }
        ASSERT_EQ(view->fit(), ReportPageView::Fit::WholePage);
        if (c.near) {
            ASSERT_EQ(zoomText->text(), QStringLiteral("%1 %").arg(qRound(*c.near * 100)));
        }
        const int sign = QByteArray(c.button) == "vpZoomIn" ? 1 : -1;
        std::vector<QString> shownZooms = {zoomText->text()};
        int width = view->pageRect(0).width();
        for (int press = 1; press <= 3; ++press) {
            SCOPED_TRACE("press " + std::to_string(press));
            click(preview, c.button);
            const int now = view->pageRect(0).width();
            EXPECT_GT(sign * (now - width), 2) << "the page kept its size";
            EXPECT_NE(zoomText->text(), shownZooms.back());
            shownZooms.push_back(zoomText->text());
            width = now;
        }
    }
}

namespace {

// Where a page's first row stands in the pages laid one below the other, whatever the scroll.
int topOf(const ReportPageView* view, int page) {
    return view->pageRect(page).top() + view->verticalScrollBar()->value();
}

// Scrolls as the scroll bar does under the user's hand.
void scrollTo(ReportPageView* view, int value) {
    view->verticalScrollBar()->setValue(value);
    QApplication::processEvents();
}

}  // namespace

// From inside a page taller than the view, Page Up goes a view's height back within that page and no
// further than its top, and Page Down a view's height on and no further than its last row at the view's
// foot: only from the top or the foot does a key go to another page.
TEST(ReportPreviewPages, PageUpAndDownFromInsideATallPageStayOnIt) {
    ReportPreview preview;
    showBlankPages(preview, QSize(1000, 600), 4);
    ReportPageView* view = preview.view();
    view->setZoom(1);
    QApplication::processEvents();
    const int height = view->viewport()->height();
    const int page = view->pageRect(2).height();
    ASSERT_GT(page, 2 * height);
    // How far the view's top stands below the gap above the third page; at the foot its last row is the
    // view's last.
    const int gapTop = topOf(view, 2) - 10;
    const int foot = 10 + page - height;
    struct Case {
        const char* name;
        Qt::Key key;
        int from;
        int to;
    };
    const Case cases[] = {
        {"Page Up a row below the top", Qt::Key_PageUp, 1, 0},
        {"Page Up from half a view down", Qt::Key_PageUp, height / 2, 0},
        {"Page Up from a view down", Qt::Key_PageUp, height, 0},
        {"Page Up from a view and a row down", Qt::Key_PageUp, height + 1, 1},
        {"Page Up from the foot", Qt::Key_PageUp, foot, foot - height},
        {"Page Down from the top", Qt::Key_PageDown, 0, height},
        {"Page Down from a view above the foot", Qt::Key_PageDown, foot - height, foot},
        {"Page Down from less than a view above the foot", Qt::Key_PageDown, foot - height + 1, foot},
        {"Page Down from a row above the foot", Qt::Key_PageDown, foot - 1, foot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(view, gapTop + c.from);
        ASSERT_EQ(preview.pageText(), "Pagina 3 di 4");
        QTest::keyClick(view, c.key);
        EXPECT_EQ(view->verticalScrollBar()->value() - gapTop, c.to);
        EXPECT_EQ(preview.pageText(), "Pagina 3 di 4");
    }
}

namespace {

// The page of which the view shows the most rows, from 1.
int mostInSight(const ReportPageView* view) {
    int best = 0;
    int rows = 0;
    for (int p = 0; p < view->pageCount(); ++p) {
        const int seen = view->pageRect(p).intersected(view->viewport()->rect()).height();
        if (seen > rows) {
            best = p + 1;
            rows = seen;
        }
    }
    return best;
}

}  // namespace

// The page named is the one the view shows most of wherever the user scrolls: not the page at the view's
// top when only a strip of it shows, nor one whose strip shows at its foot.
TEST(ReportPreviewPages, ThePageNamedIsTheOneMostInSight) {
    struct Case {
        const char* name;
        double zoom;
        std::function<int(const ReportPageView*)> value;
        int page;
    };
    const auto height = [](const ReportPageView* view) { return view->viewport()->height(); };
    const auto page = [](const ReportPageView* view) { return view->pageRect(0).height(); };
    const Case cases[] = {
        {"20 rows of page 3 above page 4 filling the view", 1,
         [&](const ReportPageView* v) { return topOf(v, 2) + page(v) - 20; }, 4},
        {"page 3 filling the view above 20 rows of page 4", 1,
         [&](const ReportPageView* v) { return topOf(v, 3) + 20 - height(v); }, 3},
        {"the gap, then page 4", 1, [](const ReportPageView* v) { return topOf(v, 3) - 5; }, 4},
        {"40 rows of page 3, page 4 whole, a part of page 5", 0.33,
         [&](const ReportPageView* v) { return topOf(v, 2) + page(v) - 40; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportPreview preview;
        showBlankPages(preview, QSize(1000, 700), 6);
        ReportPageView* view = preview.view();
        view->setZoom(c.zoom);
        QApplication::processEvents();
        scrollTo(view, c.value(view));
        ASSERT_EQ(mostInSight(view), c.page);
        EXPECT_EQ(preview.pageText(), QStringLiteral("Pagina %1 di 6").arg(c.page));
    }
}

// From the lower part of a page, zooming out press by press, or a window resized at the page's width,
// keeps that page the one named and the one the view shows most of; while the page stays long enough for
// that, the view's top stands as far down it as before.
TEST(ReportPreviewPages, ZoomingOrResizingKeepsThePageInSightTheCurrentOne) {
    struct Case {
        const char* name;
        ReportPageView::Fit fit;
        int zoomOuts;
        QSize window;
        bool placeKept;
    };
    const Case cases[] = {
        {"200 %, zoomed out once", ReportPageView::Fit::Zoom, 1, QSize(), true},
        {"200 %, zoomed out to 100 %", ReportPageView::Fit::Zoom, 3, QSize(), false},
        {"200 %, zoomed out to 50 %", ReportPageView::Fit::Zoom, 6, QSize(), false},
        {"page width, a narrower window", ReportPageView::Fit::PageWidth, 0, QSize(600, 700), false},
        {"page width, a wider window", ReportPageView::Fit::PageWidth, 0, QSize(1400, 700), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportPreview preview;
        showBlankPages(preview, QSize(1000, 700), 6);
        ReportPageView* view = preview.view();
        if (c.fit == ReportPageView::Fit::Zoom) {
            view->setZoom(2);
        } else {
            view->setFit(c.fit);
        }
        QApplication::processEvents();
        view->goToPage(2);
        scrollTo(view, view->verticalScrollBar()->value() + view->pageRect(2).height() * 3 / 4);
        ASSERT_EQ(preview.pageText(), "Pagina 3 di 6");
        ASSERT_EQ(mostInSight(view), 3);
        const auto downThePage = [view] {
            return -view->pageRect(2).top() / double(view->pageRect(2).height());
        };
        const double down = downThePage();
        for (int press = 0; press < c.zoomOuts; ++press) {
            click(preview, "vpZoomOut");
        }
        if (c.window.isValid()) {
            preview.resize(c.window);
            QApplication::processEvents();
        }
        EXPECT_EQ(preview.pageText(), "Pagina 3 di 6");
        EXPECT_EQ(mostInSight(view), 3);
        if (c.placeKept) {
            EXPECT_NEAR(downThePage(), down, 2.0 / view->pageRect(2).height());
        }
    }
}

namespace {

QImage shownBy(const ReportPageView* view) {
    QApplication::processEvents();
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Wherever the view stands, every pixel of every page in sight is paper: with the view's top in a page's
// blank foot, in the gap below it, or the view's foot in a page's first rows.
TEST(ReportPreviewPaints, EveryPixelOfAPageInSightIsPaper) {
    struct Case {
        const char* name;
        std::optional<double> zoom;
        std::function<int(const ReportPageView*)> value;
    };
    const auto foot = [](const ReportPageView* v, int rows) {
        return topOf(v, 1) + v->pageRect(1).height() - rows;
    };
    const auto head = [](const ReportPageView* v, int rows) {
        return topOf(v, 2) + rows - v->viewport()->height();
    };
    const Case cases[] = {
        {"page 2's last row at the view's top", 1, [&](const ReportPageView* v) { return foot(v, 1); }},
        {"its last 9 rows", 1, [&](const ReportPageView* v) { return foot(v, 9); }},
        {"its last 10 rows, as many as the gap", 1, [&](const ReportPageView* v) { return foot(v, 10); }},
        {"its last 11 rows", 1, [&](const ReportPageView* v) { return foot(v, 11); }},
        {"the gap below it", 1, [&](const ReportPageView* v) { return foot(v, -5); }},
        {"page 3's first row at the view's foot", 1, [&](const ReportPageView* v) { return head(v, 1); }},
        {"its first 10 rows", 1, [&](const ReportPageView* v) { return head(v, 10); }},
        {"the whole page, page 2's last 5 rows at the top", std::nullopt,
         [&](const ReportPageView* v) { return foot(v, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportPreview preview;
        showBlankPages(preview, QSize(1000, 600), 4);
        ReportPageView* view = preview.view();
        if (c.zoom) {
            view->setZoom(*c.zoom);
        }
        QApplication::processEvents();
        scrollTo(view, c.value(view));
        const QImage shown = shownBy(view);
        int pagesSeen = 0;
        for (int p = 0; p < view->pageCount(); ++p) {
            const QRect seen = view->pageRect(p).intersected(shown.rect());
            if (!seen.isEmpty()) {
                ++pagesSeen;
                EXPECT_EQ(PixelProbe::colourCount(shown, qRgb(255, 255, 255), seen),
                          seen.width() * seen.height())
                    << "page " << p + 1 << ", rows " << seen.top() << " to " << seen.bottom();
            }
        }
        EXPECT_GT(pagesSeen, 0);
    }
}

// Scrolling a long report down and back up, a page is unpacked only as it comes into sight, and once: the
// pages kept are those beside the ones in sight, whichever way the view goes.
TEST(ReportPreviewPaints, APageIsUnpackedOnlyAsItComesIntoSight) {
    constexpr int kPages = 12;
    ReportPreview preview;
    preview.resize(1000, 600);
    preview.show();
    preview.begin(kA4Portrait);
    preview.addPages(blankPages(kPages));
    ReportPageView* view = preview.view();
    view->setZoom(1);
    QApplication::processEvents();
    const int page = view->pageRect(0).height();
    // Inside each page, a third and two thirds down: one page in sight, then its foot above the next one's
    // top.
    std::vector<int> stops;
    for (int p = 0; p < kPages - 1; ++p) {
        stops.push_back(topOf(view, p) + page / 3);
        stops.push_back(topOf(view, p) + page * 2 / 3);
    }
    std::vector<int> upwards(stops.rbegin(), stops.rend());
    stops.insert(stops.end(), upwards.begin(), upwards.end());
    const auto inSight = [view] {
        std::vector<bool> seen;
        for (int p = 0; p < view->pageCount(); ++p) {
            seen.push_back(view->pageRect(p).intersects(view->viewport()->rect()));
        }
        return seen;
    };
    std::vector<bool> before(kPages, false);
    for (size_t stop = 0; stop < stops.size(); ++stop) {
        SCOPED_TRACE((stop < stops.size() / 2 ? "down, stop " : "up, stop ") + std::to_string(stop));
        const int unpacks = view->unpacks();
        scrollTo(view, stops[stop]);
        shownBy(view);
        const std::vector<bool> now = inSight();
        int newly = 0;
        for (int p = 0; p < kPages; ++p) {
            newly += now[size_t(p)] && !before[size_t(p)] ? 1 : 0;
        }
        EXPECT_LE(view->unpacks() - unpacks, newly);
        before = now;
    }
}

namespace {

// A page holding one block of a colour, at a place of its own: two pages drawn differ in every pixel of
// either block.
ReportDocument::Page blockPage(QRgb colour, QRectF box) {
    QImage block(8, 8, QImage::Format_RGB32);
    block.fill(colour);
    ReportDocument::Item item;
    item.type = ReportDocument::Item::Type::Picture;
    item.box = box;
    item.picture = block;
    return {item};
}

}  // namespace

// A second report shown in the same preview shows its own pages, not the first one's as the view kept them
// to draw: pixel for pixel what a preview that never showed the first shows.
TEST(ReportPreviewPaints, ASecondReportShowsItsOwnPages) {
    ReportDocument first(kA4Portrait);
    first.addPage() = blockPage(qRgb(255, 0, 0), QRectF(20, 20, 80, 60));
    ReportDocument second(kA4Portrait);
    second.addPage() = blockPage(qRgb(0, 0, 255), QRectF(60, 140, 80, 60));
    const auto packed = [](const ReportDocument& document) {
        std::vector<PackedPage> pages;
        for (const ReportDocument::Page& page : document.pages()) {
            pages.emplace_back(page);
        }
        return pages;
    };
    const auto asOneDocument = [](ReportPreview& preview, const ReportDocument& document) {
        preview.setDocument(document);
    };
    const auto asItIsLaidOut = [&](ReportPreview& preview, const ReportDocument& document) {
        preview.begin(document.pageLayout());
        preview.addPages(packed(document));
    };
    struct Case {
        const char* name;
        std::function<void(ReportPreview&, const ReportDocument&)> show;
    };
    for (const Case& c :
         {Case{"a document", asOneDocument}, Case{"pages as they are laid out", asItIsLaidOut}}) {
        SCOPED_TRACE(c.name);
        ReportPreview alone;
        alone.resize(1000, 800);
        alone.show();
        c.show(alone, second);
        const QImage expected = shownBy(alone.view());
        ASSERT_GT(PixelProbe::colourCount(expected, qRgb(0, 0, 255)), 1000);

        ReportPreview preview;
        preview.resize(1000, 800);
        preview.show();
        c.show(preview, first);
        ASSERT_GT(PixelProbe::colourCount(shownBy(preview.view()), qRgb(255, 0, 0)), 1000);
        c.show(preview, second);
        EXPECT_EQ(PixelProbe::differingPixels(shownBy(preview.view()), expected), 0);
    }
}
