#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "reports/reportdocument.h"
#include "reports/reportpreview.h"
#include "support/fakesources.h"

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
