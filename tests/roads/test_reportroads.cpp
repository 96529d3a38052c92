#include <X11/keysym.h>

#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPointer>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "core/labels.h"
#include "platform/datacontrol.h"
#include "reports/frmprint.h"
#include "reports/reportdocument.h"
#include "reports/reportpreview.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"

namespace {

// A practice whose patient list prints on several pages.
class ReportRoads : public Roads {
protected:
    void SetUp() override {
        Roads::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The report definitions, which the window reads as it opens.
        copyBuiltFolder("RPT");
    }

    void addToClinic(const QSqlDatabase& c) const override {
        db::exec(c,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                 "INSERT INTO tblPatients (surname, firstname, town) "
                 "SELECT printf('Cognome%03d', i), printf('Nome%d', i), 'Torino' FROM n");
    }

    // A key as the keyboard gives it: through the X server to the window with the input focus where the
    // window has it, else to the focused widget.
    static void press(frmPrint* w, xcb_keysym_t symbol, Qt::Key key) {
        if (xwindows::connection() && w->isActiveWindow() && xwindows::typeKeys({symbol})) {
            return;
        }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w->vp->view(), key);
    }

    // The print button of the patient list pressed; the report window, which runs modal, worked from inside
    // its loop once it stands on the screen with the report laid out, then closed. False when it never came.
    bool workReport(const std::function<void(frmPrint*)>& work) {
        list->SSTab1->setCurrentIndex(0);
        // Until the list has a row, the button asks for a patient instead of opening the report.
        if (!waitFor([&] { return list->TData1->model()->rowCount() > 0; })) {
            ADD_FAILURE() << "the list stays empty";
            return false;
        }
        EXPECT_TRUE(list->cmdPat[4]->isEnabled());
        bool worked = false;
        answers.then([&](QWidget* dialog) {
            if (auto* w = qobject_cast<frmPrint*>(dialog)) {
                if (waitFor([&] { return !w->vsr.isBusy(); }, 60000)) {
                    waitFor([&] { return w->isActiveWindow(); }, 2000);
                    work(w);
                    worked = true;
                } else {
                    ADD_FAILURE() << "the report is never laid out";
                }
                // Closed whatever was seen, so the list's button returns.
                QTest::mouseClick(w->cmdAzione[0], Qt::LeftButton);
            }
        });
        // Clicked as the mouse clicks it where there is an X server.
        QPushButton* print = list->cmdPat[4];
        bool back = false;
        if (!xwindows::click(print->mapToGlobal(print->rect().center()))) {
            QTimer::singleShot(0, [&] {
                QTest::mouseClick(print, Qt::LeftButton);
                back = true;
            });
        }
        EXPECT_TRUE(waitFor([&] { return (back || worked) && !onScreen<frmPrint>(); }, 60000)) << seenTexts();
        EXPECT_TRUE(worked) << "the report window did not come on the screen; " << seenTexts();
        EXPECT_EQ(answers.seen().size(), 1u) << seenTexts();
        return worked;
    }
};

QString pageOf(int page, int pages) {
    return GetLabel(2450).arg(QLocale().toString(page), QLocale().toString(pages));
}

}  // namespace

// The print button of the patient list opens the list's report: End shows its last page, which stays the
// page in sight when the window is maximised, and Home goes back to page 1.
TEST_F(ReportRoads, ThePatientListsReportGoesToItsEndKeepsThePageWhenMaximisedAndGoesHome) {
    struct Step {
        const char* what;
        xcb_keysym_t symbol;
        Qt::Key key;
        bool last;
    };
    const Step steps[] = {{"End", XK_End, Qt::Key_End, true},
                          {"maximised", 0, Qt::Key_unknown, true},
                          {"Home", XK_Home, Qt::Key_Home, false}};
    int pages = 0;
    workReport([&](frmPrint* w) {
        pages = w->vp->pageCount();
        ReportPageView* view = w->vp->view();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const QSize before = w->size();
            if (step.symbol) {
                press(w, step.symbol, step.key);
            } else {
                w->showMaximized();
                // Without a window manager nothing maximises the window.
                const bool framed = xwindows::outermost(w).value_or(0) != xcb_window_t(w->winId());
                if (!xwindows::connection() || framed) {
                    EXPECT_TRUE(waitFor([&] { return w->width() > before.width(); })) << "not maximised";
                }
            }
            const int page = step.last ? pages : 1;
            EXPECT_TRUE(waitFor([&] { return w->vp->pageText() == pageOf(page, pages); }))
                << w->vp->pageText().toStdString();
            EXPECT_TRUE(view->pageRect(page - 1).contains(view->viewport()->rect().center()))
                << "page " << page << " is not the one in sight";
        }
    });
    EXPECT_GT(pages, 3);
}

// While a report is laid out its pages come a few at a time: each one that comes into sight is drawn on the
// screen at once, at the whole page as the window opens and zoomed out to several pages in sight, where
// nothing else of the view changes as it comes.
TEST_F(ReportRoads, APageLaidOutIntoSightIsOnTheScreen) {
    workReport([&](frmPrint* w) {
        // The report's own pages, handed to the window's preview again one at a time as the layout hands
        // them over.
        const std::vector<PackedPage> pages = w->vp->packedPages();
        const QPageLayout layout = w->vp->document().pageLayout();
        ASSERT_GT(pages.size(), 4u);
        ReportPageView* view = w->vp->view();
        QWidget* viewport = view->viewport();
        const auto onTheScreen = [viewport] {
            const QPoint at = viewport->mapTo(viewport->window(), QPoint());
            return viewport->screen()
                ->grabWindow(viewport->window()->winId(), at.x(), at.y(), viewport->width(),
                             viewport->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto drawnAfresh = [viewport] {
            return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        auto* zoomOut = w->findChild<QPushButton*>(QStringLiteral("vpZoomOut"));
        ASSERT_NE(zoomOut, nullptr);
        for (const bool zoomedOut : {false, true}) {
            SCOPED_TRACE(zoomedOut ? "zoomed out" : "whole page");
            for (int press = 0; zoomedOut && press < 12 && view->pageRect(2).bottom() >= viewport->height();
                 ++press) {
                QTest::mouseClick(zoomOut, Qt::LeftButton);
            }
            ASSERT_EQ(view->pageRect(1).bottom() < viewport->height(), zoomedOut);
            w->vp->begin(layout);
            QApplication::processEvents();
            // Each page whose top comes in sight.
            size_t p = 0;
            for (; p < pages.size() && view->pageRect(int(p)).top() < viewport->height(); ++p) {
                SCOPED_TRACE("page " + std::to_string(p + 1));
                w->vp->addPages({pages[p]});
                const bool shown = waitFor([&] { return onTheScreen() == drawnAfresh(); }, 3000);
                EXPECT_TRUE(shown) << "the screen shows the view as it was before the page came";
                if (!shown) {
                    break;
                }
            }
            EXPECT_GE(p, zoomedOut ? 3u : 2u) << "pages that came into sight";
            keepScreenshot(zoomedOut ? "report-laid-out-zoomed-out" : "report-laid-out-whole-page");
        }
    });
}
