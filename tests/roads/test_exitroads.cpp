/*
 * Drives one editing session through two refused exits and one accepted exit. Each round scripts
 * the answer first, then leaves, then compares the texts of the boxes that appeared. The loop
 * depends on No changing nothing, because its second way out reuses the same windows and the same
 * unsaved address.
 */
#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include "core/generale.h"
#include "core/labels.h"
#include "records/frmpatient.h"
#include "roads/roadsfixture.h"
#include "support/programending.h"

// The main window left by its File > Exit and by its frame's close box while a patient, opened from the
// list, is being edited: the question on the screen; No keeps every window and what was typed, Yes ends
// the program with no window left.
TEST_F(Roads, LeavingTheMainWindowAsksAboutThePatientBeingEditedThenEndsTheProgram) {
    QTest::mouseClick(list->cmdPat[2], Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return onScreen<frmPatient>() != nullptr; }))
        << "no patient window on the screen; " << seenTexts();
    // QPointer turns null when its object is destroyed, so the checks after Yes can detect the
    // deletion without touching freed memory.
    const QPointer<frmPatient> patient = onScreen<frmPatient>();
    QTest::mouseClick(patient->cmdAzione[1], Qt::LeftButton);
    QTest::keyClicks(patient->txtAddress1, "Via Roma 1");
    const QPointer<frmMDI> mdi = onScreen<frmMDI>();
    ASSERT_TRUE(mdi) << "the main window is not on the screen";
    const QString question = GetLabel(1664) + "\nRossi Maria\n\n" + GetLabel(1665);

    // The captureless lambdas convert to plain function pointers; the close box goes through the
    // QWindow, not QWidget::close().
    const struct {
        const char* way;
        void (*leave)(frmMDI* mdi);
    } ways[] = {
        {"File > Exit", [](frmMDI* mdi) { mdi->menuItem("mnuEsci")->trigger(); }},
        {"the frame's close box", [](frmMDI* mdi) { mdi->windowHandle()->close(); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        answers.clear();
        // Queued before leaving, since the texts are compared as soon as the call returns.
        answers.then(ScreenAnswers::click(QMessageBox::No));
        w.leave(mdi);
        EXPECT_EQ(answers.texts(), std::vector<QString>{question}) << seenTexts();
        // Stops here if either window was destroyed, as the lines below dereference both.
        ASSERT_TRUE(mdi && patient);
        EXPECT_TRUE(waitFor([&] { return exposed(mdi) && exposed(patient); }))
            << "a window left the screen; " << seenTexts();
        EXPECT_TRUE(gConn.isOpen());
        EXPECT_TRUE(patient->isEditing());
        EXPECT_EQ(patient->txtAddress1->text(), "Via Roma 1");
    }

    answers.clear();
    answers.then(ScreenAnswers::click(QMessageBox::Yes));
    const ProgramEnding ending;
    EXPECT_EQ(ending.run([&] { ways[0].leave(mdi); }), 0) << "the program still runs; " << seenTexts();
    EXPECT_EQ(answers.texts(), std::vector<QString>{question}) << seenTexts();
    // Objects released with deleteLater() go only when their DeferredDelete event is delivered, so
    // it is forced before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(patient.isNull());
    EXPECT_TRUE(mdi.isNull());
    // Stricter than closed: a closed QSqlDatabase that still has its driver remains valid.
    EXPECT_FALSE(gConn.isValid());
    EXPECT_FALSE(gConnCfg.isValid());
    EXPECT_EQ(ProgramEnding::shownWindows(), std::vector<std::string>());
}
