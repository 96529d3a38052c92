#include <QBackingStore>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "core/frmmdi.h"
#include "examination/frmexamination.h"
#include "roads/roadsfixture.h"
#include "screens/frmposter.h"
#include "screens/frmtestconsole.h"

// The chart covers the screen: the windows beneath it keep their stores meanwhile (a store made anew costs
// the way back far more than a paint), and come back whole.
TEST_F(Roads, TheWindowsBeneathTheChartKeepTheirStoresAndComeBackWhole) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    QWidget* main = FormRegistry::byName("frmMDI");
    ASSERT_NE(main, nullptr);
    // The main window, hidden behind the examination, keeps the store of its last showing.
    ASSERT_TRUE(waitFor([&] { return storeOf(exam) == exam->size(); }));
    const QSize examStore = storeOf(exam);
    const QSize mainStore = storeOf(main);
    ASSERT_GT(mainStore.width(), main->width() / 2);
    QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    // Long enough for a release to have come.
    QTest::qWait(300);
    EXPECT_EQ(storeOf(main), mainStore);
    EXPECT_EQ(storeOf(exam), examStore);
    EXPECT_EQ(storeOf(chart), chart->size());

    const QPointer<frmPoster> closing = chart;
    typeOnChart(chart, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return (closing.isNull() || !closing->isVisible()) && exposed(exam); }))
        << "the examination did not come back; " << seenTexts();
    EXPECT_TRUE(waitFor([&] { return storeOf(exam) == exam->size(); }));
    EXPECT_TRUE(waitFor([&] { return showsItselfWhole(exam); })) << "the examination is not shown whole";

    // The main window, hidden behind the examination all along, is whole when the examination closes.
    QTest::mouseClick(exam->cmdAzione[3], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return exposed(main); })) << seenTexts();
    EXPECT_TRUE(waitFor([&] { return storeOf(main) == main->size(); }));
    EXPECT_TRUE(waitFor([&] { return showsItselfWhole(main); })) << "the main window is not shown whole";
}

// From the main menu the chart stands over the main window, which stays on the screen beneath it with its
// store.
TEST_F(Roads, TheMainWindowBeneathTheMenusChartKeepsItsStoreAndComesBackWhole) {
    auto* mdi = qobject_cast<frmMDI*>(FormRegistry::byName("frmMDI"));
    ASSERT_NE(mdi, nullptr);
    ASSERT_TRUE(waitFor([&] { return storeOf(mdi) == mdi->size(); }));
    // The chart runs modal: what happens while it is shown is looked at from inside its loop.
    QSize whileShown;
    bool chartSeen = false;
    int probes = 0;
    ASSERT_TRUE(fromMainMenu("mnuArdentis", [&] {
        frmPoster* chart = onScreen<frmPoster>();
        if (!chart || !exposed(chart)) {
            return false;
        }
        chartSeen = true;
        whileShown = storeOf(mdi);
        // Long enough for a release to have come.
        if (whileShown != mdi->size() || ++probes > 6) {
            typeOnChart(chart, Qt::Key_Escape);
            return true;
        }
        return false;
    })) << seenTexts();
    ASSERT_TRUE(chartSeen) << seenTexts();
    EXPECT_EQ(whileShown, mdi->size())
        << "the main window's store was " << whileShown.width() << "x" << whileShown.height();
    ASSERT_TRUE(waitFor([&] { return exposed(mdi); }));
    EXPECT_TRUE(waitFor([&] { return storeOf(mdi) == mdi->size(); }));
    EXPECT_TRUE(waitFor([&] { return showsItselfWhole(mdi); })) << "the main window is not shown whole";
}

// With a test monitor, the chart covers that one: the console on the examiner's screen keeps its store.
TEST_F(TwoMonitorRoads, TheWindowsOnTheExaminersScreenKeepTheirStoreWhileTheChartIsShown) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    QWidget* main = FormRegistry::byName("frmMDI");
    ASSERT_NE(main, nullptr);
    frmTestConsole* console = consoleOf(exam, exam->cmdTest[1]);
    ASSERT_NE(console, nullptr);
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    QTest::qWait(200);
    EXPECT_EQ(storeOf(console), console->size());
    if (main->isVisible()) {
        EXPECT_EQ(storeOf(main), main->size());
    }
}
