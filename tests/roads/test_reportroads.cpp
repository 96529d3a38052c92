#include <X11/keysym.h>

#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTimer>

#include "core/labels.h"
#include "platform/datacontrol.h"
#include "reports/frmprint.h"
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
};

QString pageOf(int page, int pages) {
    return GetLabel(2450).arg(QLocale().toString(page), QLocale().toString(pages));
}

}  // namespace

// The print button of the patient list opens the list's report: End shows its last page, which stays the
// page in sight when the window is maximised, and Home goes back to page 1.
TEST_F(ReportRoads, ThePatientListsReportGoesToItsEndKeepsThePageWhenMaximisedAndGoesHome) {
    list->SSTab1->setCurrentIndex(0);
    // Until the list has a row, the button asks for a patient instead of opening the report.
    ASSERT_TRUE(waitFor([&] { return list->TData1->model()->rowCount() > 0; })) << "the list stays empty";
    ASSERT_TRUE(list->cmdPat[4]->isEnabled());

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
    bool worked = false;
    // The window runs modal: it is worked from inside its loop once it stands on the screen, laid out.
    const auto work = [&](frmPrint* w) {
        ASSERT_TRUE(waitFor([&] { return !w->vsr.isBusy(); }, 60000)) << "the report is never laid out";
        pages = w->vp->pageCount();
        ReportPageView* view = w->vp->view();
        waitFor([&] { return w->isActiveWindow(); }, 2000);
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
        worked = true;
    };
    answers.then([&](QWidget* dialog) {
        if (auto* w = qobject_cast<frmPrint*>(dialog)) {
            work(w);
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
    ASSERT_TRUE(waitFor([&] { return (back || worked) && !onScreen<frmPrint>(); }, 60000)) << seenTexts();
    EXPECT_TRUE(worked) << "the report window did not come on the screen; " << seenTexts();
    EXPECT_EQ(answers.seen().size(), 1u) << seenTexts();
    EXPECT_GT(pages, 3);
}
