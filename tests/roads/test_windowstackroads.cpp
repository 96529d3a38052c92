#include <QMessageBox>
#include <QPointer>

#include "records/frmpatient.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"

namespace {

// Counts the presses of the mouse that reach a window's widgets.
class Presses : public QObject {
public:
    explicit Presses(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            ++count_;
        }
        return false;
    }

private:
    QWidget* window_;
    int count_ = 0;
};

}  // namespace

// A patient being edited stays above the maximised main window: when the main window is clicked, and after
// No to File > Exit. The clicks are the mouse's, seen by the window manager, and the order is the X
// server's stack.
TEST_F(Roads, APatientBeingEditedStaysAboveTheMainWindowWhenTheMainWindowIsClicked) {
    if (!xwindows::connection()) {
        GTEST_SKIP() << "a road of an X display";
    }
    QTest::mouseClick(list->cmdPat[2], Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return onScreen<frmPatient>() != nullptr; }))
        << "no patient window on the screen; " << seenTexts();
    const QPointer<frmPatient> patient = onScreen<frmPatient>();
    QTest::mouseClick(patient->cmdAzione[1], Qt::LeftButton);
    ASSERT_TRUE(patient->isEditing());
    frmMDI* mdi = onScreen<frmMDI>();
    ASSERT_NE(mdi, nullptr);
    xwindows::sync();
    ASSERT_GT(xwindows::stackIndex(patient), xwindows::stackIndex(mdi));

    // Beside the patient window, on the record list.
    const QRect frame = *xwindows::frameOnScreen(patient);
    const QPoint onList = list->mapToGlobal(QPoint(10, list->height() / 2));
    ASSERT_FALSE(frame.contains(onList));
    const Presses presses(mdi);
    ASSERT_TRUE(xwindows::click(onList));
    // The window manager acts on a click before it lets the window have it.
    ASSERT_TRUE(waitFor([&] { return presses.count() > 0; })) << "the click did not reach the main window";
    xwindows::sync();
    EXPECT_GT(xwindows::stackIndex(patient), xwindows::stackIndex(mdi)) << "after the click";

    answers.then(ScreenAnswers::click(QMessageBox::No));
    mdi->menuItem("mnuEsci")->trigger();
    ASSERT_TRUE(patient);
    ASSERT_TRUE(waitFor([&] { return exposed(mdi) && exposed(patient); })) << seenTexts();
    ASSERT_TRUE(xwindows::click(onList));
    ASSERT_TRUE(waitFor([&] { return presses.count() > 1; })) << "the click did not reach the main window";
    xwindows::sync();
    EXPECT_GT(xwindows::stackIndex(patient), xwindows::stackIndex(mdi)) << "after No to File > Exit";

    // An examination opened from the list hides the main window; closed, it shows the main window again.
    const QPointer<frmExamination> examination = newRecord<frmExamination>(0);
    ASSERT_NE(examination, nullptr);
    ASSERT_FALSE(mdi->isVisible());
    QTest::mouseClick(examination->cmdAzione[3], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return (examination.isNull() || !examination->isVisible()) && exposed(mdi); }))
        << seenTexts();
    ASSERT_TRUE(patient);
    ASSERT_TRUE(waitFor([&] {
        xwindows::sync();
        return xwindows::stackIndex(patient) > xwindows::stackIndex(mdi);
    })) << "the main window shown again covers the patient";
    EXPECT_TRUE(patient->isEditing());
}
