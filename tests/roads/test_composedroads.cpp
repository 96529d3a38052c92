#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "chart/cpostercomposed.h"
#include "core/cappoptions.h"
#include "core/frmmdi.h"
#include "core/generale.h"
#include "core/labels.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"
#include "screens/frmpostercomposed.h"

namespace {

constexpr int32_t kLabelConfirmMeasurement = 2260;

// The eye dialog answered for the right eye alone.
void rightEyeOnly(QWidget* dialog) {
    dialog->findChild<QCheckBox*>("chkOnlySelectedEye")->setChecked(true);
    QTest::mouseClick(dialog->findChild<QWidget*>("optEye(0)"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QWidget*>("cmdAzione(0)"), Qt::LeftButton);
}

// The three Enters of a blind-spot measurement: the target set going, marked 120 mm from the fixation and
// stopped at 148 mm. The question that the last one asks is answered by the script.
void measureBlindSpot(frmPosterComposed* composed) {
    CPosterComposed& p = composed->poster();
    const CCalibrationOptions& c = gAppOptions->Calibration();
    const double away = c.BoxWidthTwips() / c.BoxWidthMm();
    const auto enter = [composed] {
        QWidget* focus = composed->focusWidget();
        QTest::keyClick(focus ? focus : composed, Qt::Key_Return);
    };
    enter();
    p.setBlindTestCurrentXTwips(p.BlindTestFixationX() + 120 * away);
    enter();
    p.setBlindTestCurrentXTwips(p.BlindTestFixationX() + 148 * away);
    enter();
}

}  // namespace

// The chart of an examination's test, its Utility menu's exercise item: the composed window takes its
// place on the screen; the right eye's blind spot is measured by the three Enters and the near chart follows.
// Its File > Esci brings the chart window back.
TEST_F(Roads, TheComposedNearChartFromTheChartWindowsMenu) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);

    answers.clear();
    answers.then(rightEyeOnly);
    chart->findChild<QAction*>("mnuBrisvueIni")->trigger();
    ASSERT_TRUE(waitFor([] { return onScreen<frmPosterComposed>() != nullptr; }))
        << "the composed window did not come on the screen; " << seenTexts();
    frmPosterComposed* composed = onScreen<frmPosterComposed>();
    EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(composed->screen(), chart->screen());
    ASSERT_TRUE(waitFor([&] { return composed->currentTestType() == 8 && !answers.seen().empty(); }))
        << "no blind-spot test; " << seenTexts();
    EXPECT_EQ(answers.seen().front().text, "frmSelTestEyeWithOption");

    answers.clear();
    answers.then(ScreenAnswers::click(QMessageBox::Yes));
    measureBlindSpot(composed);
    ASSERT_TRUE(waitFor([&] { return composed->currentTestType() == 9; }))
        << "no near chart; " << seenTexts();
    EXPECT_TRUE(exposed(composed));
    // The near chart tells its distance.
    EXPECT_TRUE(answers.texts().back().startsWith(GetLabel(33))) << seenTexts();
    CPosterComposed& p = composed->poster();
    EXPECT_EQ(composed->scrollSize->Value(), p.ScrollMax());
    EXPECT_GT(p.BlindTestResultBestVisus(), 0);
    // Its left column of decimal acuities is named so.
    EXPECT_TRUE(composed->lblLeftScaleName->isVisible());
    EXPECT_EQ(composed->lblLeftScaleName->text(), "Decimal");

    composed->menuItem("mnuEsci")->trigger();
    ASSERT_TRUE(waitFor([&] { return !composed->isVisible() && exposed(chart); }))
        << "the chart window did not come back; " << seenTexts();
    EXPECT_EQ(chart->FormCaller(), 3);
}

// The composed chart from the main menu on one monitor, with the shipped dual-monitor switch on: modal over
// the main window, as the chart window is from there. The blind-spot result is a question with its text,
// the near chart's distance message leaves the chart above the main window, and File > Esci leaves to the
// main window, shown whole and active, with no chart window left on the screen.
TEST_F(Roads, TheComposedChartFromTheMainMenuStaysInFrontAndLeavesToTheMainWindow) {
    ASSERT_TRUE(gDualMonitorEnabled);
    auto* mdi = qobject_cast<frmMDI*>(FormRegistry::byName("frmMDI"));
    ASSERT_NE(mdi, nullptr);
    ASSERT_TRUE(waitFor([&] { return exposed(mdi); }));
    const bool onX = xwindows::connection() != nullptr;

    QPointer<frmPosterComposed> composed;
    QString question;
    std::optional<bool> chartAboveMain;
    answers.then(rightEyeOnly);
    answers.then(ScreenAnswers::click(QMessageBox::Ok));
    answers.then([&](QWidget* box) {
        auto* message = static_cast<QMessageBox*>(box);
        question = message->text();
        // Clicked as the examiner's mouse clicks it: the window manager sees the click and gives the box
        // the keys first.
        const QAbstractButton* yes = message->button(QMessageBox::Yes);
        if (!onX || !yes || !xwindows::click(yes->mapToGlobal(yes->rect().center()))) {
            ScreenAnswers::click(QMessageBox::Yes)(box);
        }
    });
    answers.then([&](QWidget* box) {
        if (onX && composed) {
            xwindows::sync();
            chartAboveMain = xwindows::stackIndex(composed) > xwindows::stackIndex(mdi);
        }
        ScreenAnswers::click(QMessageBox::Ok)(box);
    });

    // The window runs modal: it is worked from inside its loop, once it stands on the screen with its
    // blind-spot chart and no question open.
    bool left = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        frmPosterComposed* shown = onScreen<frmPosterComposed>();
        if (!shown || shown->currentTestType() != 8 || QApplication::activeModalWidget() != shown) {
            return;
        }
        probe.stop();
        composed = shown;
        measureBlindSpot(shown);
        if (shown->currentTestType() == 9) {
            shown->menuItem("mnuEsci")->trigger();
        }
    });
    probe.start(50);
    QTimer::singleShot(0, [&] {
        mdi->menuItem("mnuBrisvueIni")->trigger();
        left = true;
    });
    ASSERT_TRUE(waitFor([&] { return left; }, 30000)) << seenTexts();
    ASSERT_TRUE(composed) << "the composed window was not worked; " << seenTexts();
    ASSERT_EQ(answers.seen().size(), 4u) << seenTexts();
    EXPECT_TRUE(answers.scriptUsed());
    EXPECT_EQ(composed->currentTestType(), 9) << seenTexts();

    const QString confirm = GetLabel(kLabelConfirmMeasurement);
    EXPECT_TRUE(question.startsWith(GetLabel(97))) << question.toStdString();
    EXPECT_TRUE(confirm.endsWith(QLatin1Char('?'))) << confirm.toStdString();
    EXPECT_TRUE(question.endsWith(QLatin1Char('\n') + confirm)) << question.toStdString();
    if (onX) {
        ASSERT_TRUE(chartAboveMain.has_value());
        EXPECT_TRUE(*chartAboveMain) << "the main window came over the chart with the distance message";
    }

    ASSERT_TRUE(waitFor([&] { return exposed(mdi); })) << "the main window is not on the screen";
    EXPECT_TRUE(waitFor([&] { return mdi->isActiveWindow(); })) << "the main window is not the active one";
    EXPECT_TRUE(waitFor([&] { return storeOf(mdi) == mdi->size(); }));
    EXPECT_TRUE(waitFor([&] { return showsItselfWhole(mdi); })) << "the main window is not shown whole";
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* chart = dynamic_cast<ChartWindow*>(w)) {
            EXPECT_FALSE(isOnScreen(chart)) << chart->objectName().toStdString() << " stays on the screen";
            if (onX) {
                xwindows::sync();
                EXPECT_FALSE(xwindows::mapped(chart)) << chart->objectName().toStdString() << " stays mapped";
            }
        }
    }
    if (onX) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != mdi && xwindows::mapped(w)) {
                EXPECT_LT(xwindows::stackIndex(w), xwindows::stackIndex(mdi))
                    << w->objectName().toStdString() << " stands over the main window";
            }
        }
    }
}
