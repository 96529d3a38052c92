#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>

#include "chart/cpostercomposed.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "roads/roadsfixture.h"
#include "screens/frmpostercomposed.h"

// The chart of an examination's test, its Utility menu's exercise item: the composed window takes its
// place on the screen; the right eye's blind spot is measured by the three Enters and the near chart follows.
TEST_F(Roads, TheComposedNearChartFromTheChartWindowsMenu) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    QTest::mouseClick(exam->cmdTest[1], Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);

    // The right eye only.
    answers.clear();
    answers.then([](QWidget* dialog) {
        dialog->findChild<QCheckBox*>("chkOnlySelectedEye")->setChecked(true);
        QTest::mouseClick(dialog->findChild<QWidget*>("optEye(0)"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QWidget*>("cmdAzione(0)"), Qt::LeftButton);
    });
    chart->findChild<QAction*>("mnuBrisvueIni")->trigger();
    ASSERT_TRUE(waitFor([] { return onScreen<frmPosterComposed>() != nullptr; }))
        << "the composed window did not come on the screen; " << seenTexts();
    frmPosterComposed* composed = onScreen<frmPosterComposed>();
    EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(composed->screen(), chart->screen());
    ASSERT_TRUE(waitFor([&] { return composed->currentTestType() == 8 && !answers.seen().empty(); }))
        << "no blind-spot test; " << seenTexts();
    EXPECT_EQ(answers.seen().front().text, "frmSelTestEyeWithOption");

    // The mark 120 mm from the fixation, the target stopped at 148 mm, the angles confirmed.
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
    answers.clear();
    answers.then(ScreenAnswers::click(QMessageBox::Yes));
    enter();
    ASSERT_TRUE(waitFor([&] { return composed->currentTestType() == 9; }))
        << "no near chart; " << seenTexts();
    EXPECT_TRUE(exposed(composed));
    // The near chart tells its distance.
    EXPECT_TRUE(answers.texts().back().startsWith(GetLabel(33))) << seenTexts();
    EXPECT_EQ(composed->scrollSize->Value(), p.ScrollMax());
    EXPECT_GT(p.BlindTestResultBestVisus(), 0);
    // Its left column of decimal acuities is named so.
    EXPECT_TRUE(composed->lblLeftScaleName->isVisible());
    EXPECT_EQ(composed->lblLeftScaleName->text(), "Decimal");
}
