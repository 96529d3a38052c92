#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <optional>

#include "core/labels.h"
#include "platform/msgbox.h"
#include "roads/keyedanswer.h"
#include "roads/roadsfixture.h"
#include "roads/xwindows.h"
#include "screens/frmtestconsole.h"

// The program's questions asked as their window goes, or while the examiner works in another window, and the
// dialog that follows a question at once: on one monitor and on two, offscreen and on a real display with a
// window manager and without one, where the keys and clicks are the server's and a dialog's owner is the one
// the window manager reads (WM_TRANSIENT_FOR).

namespace {

// Ends whatever modal window is still open after 30 s, so that a window that never comes on the screen ends
// its test instead of holding it.
class Deadline {
public:
    Deadline() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "still open at the end of the wait: " << open->metaObject()->className()
                              << " " << open->objectName().toStdString();
                open->reject();
            }
        });
        timer_.start(30000);
    }

private:
    QTimer timer_;
};

// On a real display, whether the window stands above every other shown window of the program in the
// server's stack.
bool inFront(const QWidget* window) {
    if (!xwindows::connection()) {
        return true;
    }
    xwindows::sync();
    const int own = xwindows::stackIndex(window);
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w != window && isOnScreen(w) && xwindows::mapped(w) && xwindows::stackIndex(w) >= own) {
            return false;
        }
    }
    return own >= 0;
}

// The answer, after noting whether the box stood in front when it came.
ScreenAnswers::Answer notingFront(bool& front, ScreenAnswers::Answer answer) {
    return [&front, answer](QWidget* box) {
        front = QTest::qWaitFor([box] { return inFront(box); }, 5000);
        answer(box);
    };
}

// The window a dialog belongs to, named as Qt holds it and as the window manager reads it from the server
// ("none" offscreen, where there is no server).
struct Owner {
    QString qt;
    QString display;
};

QString nameOf(const QWidget* w, bool any) {
    return w ? w->objectName() : any ? QStringLiteral("another window") : QStringLiteral("none");
}

Owner ownerOf(const QWidget* dialog) {
    const QWindow* qt = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
    const xcb_window_t x = xwindows::transientFor(dialog);
    return {nameOf(qt ? QWidget::find(qt->winId()) : nullptr, qt != nullptr),
            nameOf(x != XCB_WINDOW_NONE ? QWidget::find(WId(x)) : nullptr, x != XCB_WINDOW_NONE)};
}

// The roads on one monitor and on two (the dual-monitor switch on, as shipped).
class QuestionRoads : public TwoMonitorRoads, public ::testing::WithParamInterface<int> {
protected:
    int monitors() const override { return GetParam(); }
};

const int kYesNoOnNo = vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2;

}  // namespace

// The record gives way to its test screen (hidden, as its test buttons do) and a question comes before any
// other window: it is the active window, in front, with the focus on its default button (here the second),
// and Enter answers it so.
TEST_P(QuestionRoads, AQuestionAskedAsTheRecordGivesWayIsActiveInFrontAndEnterGivesItsDefault) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    ASSERT_TRUE(waitFor([exam] { return exam->isActiveWindow(); })) << "the record never became active";
    std::vector<KeyedBox> keyed;
    bool front = false;
    answers.clear();
    answers.then(notingFront(front, answerWithEnter(keyed)));
    const Deadline deadline;
    exam->hide();
    const int answer = MsgBox(QStringLiteral("Annullare il test?"), kYesNoOnNo);
    ASSERT_EQ(keyed.size(), 1u) << seenTexts();
    expectKeyed(keyed[0]);
    EXPECT_TRUE(front) << "the question is not in front";
    EXPECT_EQ(answer, vbmsg::vbNo);
    exam->showRecord();
}

// On two monitors the console on the examiner's monitor holds the questions while the examiner works on the
// chart on the test monitor: the confirmation of the letter clicked there comes over the console, which is
// not the active window, and is the active window in front with the focus on Yes; Enter confirms the result.
TEST_F(TwoMonitorRoads, TheConsolesQuestionWhileTheChartIsActiveIsActiveInFrontAndEnterGivesItsDefault) {
    frmExamination* exam = newRecord<frmExamination>(0);
    ASSERT_NE(exam, nullptr);
    frmTestConsole* console = consoleOf(exam, exam->cmdTest[1]);
    ASSERT_NE(console, nullptr);
    console->cboTest->setCurrentIndex(console->cboTest->findData(1));
    answers.clear();
    QTest::mouseClick(console->cmdRun, Qt::LeftButton);
    frmPoster* chart = chartOnScreen();
    ASSERT_NE(chart, nullptr);
    int32_t row = 0;
    const QPoint at = letterOfLastRow(chart, 1, row);
    const double value = chart->poster().getProgressionItemVisus(row);
    chart->activateWindow();
    ASSERT_TRUE(waitFor([chart] { return chart->isActiveWindow(); })) << "the chart never became active";
    std::vector<KeyedBox> keyed;
    bool front = false;
    answers.clear();
    answers.then(notingFront(front, answerWithEnter(keyed)));
    const Deadline deadline;
    // The examiner's mouse, where there is one.
    if (xwindows::connection()) {
        ASSERT_TRUE(xwindows::click(chart->picPoster->mapToGlobal(at)));
    } else {
        QTest::mouseClick(chart->picPoster, Qt::LeftButton, {}, at);
    }
    ASSERT_TRUE(waitFor([&] { return !keyed.empty() && !chart->isVisible(); })) << seenTexts();
    ASSERT_EQ(keyed.size(), 1u) << seenTexts();
    expectKeyed(keyed[0]);
    EXPECT_TRUE(keyed[0].text.startsWith(GetLabel(35))) << seenTexts();
    EXPECT_TRUE(front) << "the question is not in front";
    expectOverConsole(console);
    EXPECT_EQ(console->txtResult->text(), vb::CStr(value));
}

// A question closes over a modal window (here Info, from the main menu), and a dialog without a parent comes
// at once, before the window system has made the modal window active again: the dialog belongs to the modal
// window, for Qt and for the window manager, not to the main window, which the window manager would then
// raise over the modal window.
TEST_P(QuestionRoads, ADialogRightAfterAQuestionOverAModalWindowBelongsToTheModalWindow) {
    auto* mdi = qobject_cast<frmMDI*>(FormRegistry::byName("frmMDI"));
    ASSERT_NE(mdi, nullptr);
    std::vector<KeyedBox> keyed;
    QString modal;
    std::optional<Owner> owner;
    answers.clear();
    answers.then([&](QWidget* info) {
        modal = info->objectName();
        answers.then(answerWithEnter(keyed));
        answers.then([&owner](QWidget* dialog) {
            owner = ownerOf(dialog);
            if (auto* d = qobject_cast<QDialog*>(dialog)) {
                d->accept();
            }
        });
        // Out of the answer, whose own timer does not fire again until it returns.
        QTimer::singleShot(0, info, [info] {
            MsgBox(QStringLiteral("Salvare le modifiche?"), vbmsg::vbYesNo | vbmsg::vbQuestion);
            QDialog next;
            next.setObjectName("next");
            next.exec();
            if (auto* d = qobject_cast<QDialog*>(info)) {
                d->reject();
            }
        });
    });
    const Deadline deadline;
    mdi->menuItem("mnuInfo")->trigger();
    ASSERT_EQ(modal.toStdString(), "frmAbout") << seenTexts();
    ASSERT_EQ(keyed.size(), 1u) << seenTexts();
    EXPECT_TRUE(keyed[0].answered);
    ASSERT_TRUE(owner) << "the dialog did not come; " << seenTexts();
    EXPECT_EQ(owner->qt.toStdString(), "frmAbout");
    if (xwindows::connection()) {
        EXPECT_EQ(owner->display.toStdString(), "frmAbout");
    }
}

INSTANTIATE_TEST_SUITE_P(Monitors, QuestionRoads, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "OneMonitor" : "TwoMonitors";
                         });
