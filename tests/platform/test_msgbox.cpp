/*
 * Opens real QMessageBox windows through MsgBox() and checks the window they stand over, their
 * focus and the answer returned. MsgBox() blocks until the box is answered, so each test first
 * sets up a helper whose timer fires inside the box's own event loop: KeyAnswer types a key, and
 * OnBox runs a function on the box. The helpers write their findings to variables of the test,
 * which are checked once MsgBox() has returned. Setting a null service selects the real boxes, and
 * the service held before is put back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "platform/dialogowner.h"
#include "platform/msgbox.h"

// The program's own message boxes, as the examiner meets them: whichever window they stand over, each comes
// as the active window with the keyboard focus on its default button, and a key answers it.

namespace {

// One box to ask for: the flags given to MsgBox(), the button that must have the focus when it
// comes, and the result that pressing that button gives.
struct Kind {
    const char* name;
    int buttons;
    QMessageBox::StandardButton focused;
    int answer;
};

// The flags combine a set of buttons, an icon and the default button by its position, the first if
// none is named. For Yes, No, Cancel the second is No and the third Cancel, so the expected focus
// and answer move together.
const Kind kKinds[] = {
    {"OK", vbmsg::vbOKOnly | vbmsg::vbExclamation, QMessageBox::Ok, vbmsg::vbOK},
    {"OK, Cancel", vbmsg::vbOKCancel, QMessageBox::Ok, vbmsg::vbOK},
    {"OK, Cancel on the second", vbmsg::vbOKCancel | vbmsg::vbDefaultButton2, QMessageBox::Cancel,
     vbmsg::vbCancel},
    {"Yes, No", vbmsg::vbYesNo | vbmsg::vbInformation, QMessageBox::Yes, vbmsg::vbYes},
    {"Yes, No on the second", vbmsg::vbYesNo | vbmsg::vbQuestion | vbmsg::vbDefaultButton2, QMessageBox::No,
     vbmsg::vbNo},
    {"Yes, No, Cancel", vbmsg::vbYesNoCancel, QMessageBox::Yes, vbmsg::vbYes},
    {"Yes, No, Cancel on the second", vbmsg::vbYesNoCancel | vbmsg::vbDefaultButton2, QMessageBox::No,
     vbmsg::vbNo},
    {"Yes, No, Cancel on the third", vbmsg::vbYesNoCancel | vbmsg::vbDefaultButton3, QMessageBox::Cancel,
     vbmsg::vbCancel},
    {"Retry, Cancel", vbmsg::vbRetryCancel | vbmsg::vbCritical, QMessageBox::Retry, vbmsg::vbRetry},
    {"Abort, Retry, Ignore on the third", vbmsg::vbAbortRetryIgnore | vbmsg::vbDefaultButton3,
     QMessageBox::Ignore, vbmsg::vbIgnore},
};

// What the box found when it came, and what the key did.
struct Seen {
    bool came = false;
    bool active = false;
    // Empty when the focus was on the default button. Otherwise it describes the widget that had
    // it, so that a failed comparison prints the culprit.
    QString focus;
    QString wanted;
};

// Waits (bounded) for the program's box to be shown and active, notes where the keyboard focus is, and types
// the key where the keyboard goes: to the window that has the focus. A box the key did not answer is closed
// afterwards, so that the test goes on.
class KeyAnswer : public QObject {
public:
    // Must be created before MsgBox() is called, since nothing after that call runs until the box
    // has gone. It writes into the caller's Seen, which has to outlive it.
    KeyAnswer(Qt::Key key, QMessageBox::StandardButton wanted, Seen& seen)
        : key_(key), wanted_(wanted), seen_(seen) {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(10);
    }

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        // On a tick after the key the box is still there, so the key did not close it. Rejecting
        // it lets MsgBox() return and the test report a failure instead of hanging.
        if (typed_ == box) {
            // The key went elsewhere.
            box->reject();
            return;
        }
        const bool exposed = box->windowHandle() && box->windowHandle()->isExposed();
        // The count rises only while the box is exposed but inactive. After 500 such ticks of 10
        // ms, about 5 seconds, the poll goes on regardless and records active as false.
        if (!exposed || (!box->isActiveWindow() && ++waits_ < 500)) {
            return;
        }
        seen_.came = true;
        seen_.active = box->isActiveWindow();
        const QWidget* focus = QApplication::focusWidget();
        // The parts are object name, class and button text: a focus left behind in the record
        // would read "field/QPushButton/Run".
        seen_.focus = focus ? focus->objectName() + QLatin1Char('/') + focus->metaObject()->className() +
                                  QLatin1Char('/') +
                                  (qobject_cast<const QAbstractButton*>(focus)
                                       ? qobject_cast<const QAbstractButton*>(focus)->text()
                                       : QString())
                            : QStringLiteral("none");
        const QAbstractButton* wanted = box->button(wanted_);
        seen_.wanted = wanted ? wanted->text() : QString();
        if (focus != wanted) {
            seen_.focus += QStringLiteral(" (not the default button)");
        } else {
            seen_.focus.clear();
        }
        // Noted before the key goes out, so that a later tick that still finds this box rejects it
        // rather than typing a second time.
        typed_ = box;
        // The key goes to the window that has the keyboard, not straight to the box, so a box
        // without the focus is not answered by mistake. With no focus window nothing is typed and
        // the next tick rejects the box.
        if (QWindow* keyboard = QGuiApplication::focusWindow()) {
            QTest::keyClick(keyboard, key_);
        }
    }

    QTimer timer_;
    Qt::Key key_;
    QMessageBox::StandardButton wanted_;
    Seen& seen_;
    QPointer<QMessageBox> typed_;
    int waits_ = 0;
};

// The state of the windows at the moment MsgBox() is called.
enum class Over { TheActiveWindow, AHiddenWindow, AConsoleWhileAnotherWindowIsActive };

const char* name(Over over) {
    switch (over) {
        case Over::TheActiveWindow:
            return "over the active window";
        case Over::AHiddenWindow:
            return "from a window just hidden";
        case Over::AConsoleWhileAnotherWindowIsActive:
            return "over a console while another window is active";
    }
    // An empty text and not a null pointer, as the caller builds a std::string from the result.
    return "";
}

// Activation is up to the window system and comes later than the call, so this waits up to 5
// seconds for it. A failure is recorded but does not stop the test.
void showActive(QWidget& w) {
    w.show();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.isActiveWindow(); }, 5000)) << w.objectName().toStdString();
}

}  // namespace

// Three window states, ten kinds of box and two keys make 60 boxes, each with fresh windows.
TEST(RealMessageBox, ComesActiveWithTheFocusOnItsDefaultButtonAndAKeyAnswersIt) {
    // The earlier service is held here while the null one makes MsgBox() open real boxes.
    std::unique_ptr<MsgBoxService> previous = setMsgBoxService(nullptr);
    for (const Over over :
         {Over::TheActiveWindow, Over::AHiddenWindow, Over::AConsoleWhileAnotherWindowIsActive}) {
        for (const Kind& kind : kKinds) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
                SCOPED_TRACE(std::string(name(over)) + ", " + kind.name +
                             (key == Qt::Key_Return ? ", Enter" : ", Space"));
                QWidget record;
                record.setObjectName("record");
                record.resize(400, 300);
                QWidget console;
                console.setObjectName("console");
                console.resize(300, 200);
                auto* field = new QPushButton("Run", &record);
                field->setObjectName("field");
                showActive(record);
                // Puts the focus on a button of the record first, so that the box has to take it
                // away. A Space that still went to the record would press Run and leave the box
                // open.
                field->setFocus();
                if (over == Over::AHiddenWindow) {
                    // As the record does before its test screen comes.
                    record.hide();
                } else if (over == Over::AConsoleWhileAnotherWindowIsActive) {
                    // The console is shown and takes the dialogs, then the record is made active
                    // again, so that the owner of the dialogs and the active window are two
                    // different windows.
                    showActive(console);
                    takeDialogs(&console);
                    showActive(record);
                }
                Seen seen;
                int result = 0;
                {
                    // The inner block ends the helper and its timer as soon as the box is
                    // answered, before the results are checked.
                    KeyAnswer answer(key, kind.focused, seen);
                    result = MsgBox(QStringLiteral("Salvare il risultato?"), kind.buttons);
                }
                // Done for each window state, also where the console took nothing, and before the
                // console is destroyed at the end of the round.
                releaseDialogs(&console);
                ASSERT_TRUE(seen.came);
                EXPECT_TRUE(seen.active);
                EXPECT_EQ(seen.focus.toStdString(), "") << "wanted " << seen.wanted.toStdString();
                EXPECT_EQ(result, kind.answer);
            }
        }
    }
    setMsgBoxService(std::move(previous));
}

namespace {

// Acts once on the program's box, as soon as the window system shows it.
class OnBox : public QObject {
public:
    explicit OnBox(std::function<void(QMessageBox*)> act) : act_(std::move(act)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (done_ || !box || !box->windowHandle() || !box->windowHandle()->isExposed()) {
                return;
            }
            // Set before the function runs, since that function may close windows and deliver
            // events; a further tick must not start it again.
            done_ = true;
            act_(box);
        });
        timer_.start(10);
    }
    // Lets the test tell a box that was acted on from one that did not appear.
    bool came() const { return done_; }

private:
    QTimer timer_;
    std::function<void(QMessageBox*)> act_;
    bool done_ = false;
};

// A dialog is a window even when it has a parent, so it is listed among the top-level widgets,
// hidden or not. A box that was closed but not deleted is found here too.
std::vector<QMessageBox*> boxesLeft() {
    std::vector<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            out.push_back(box);
        }
    }
    return out;
}

}  // namespace

// A box stands over the window the user works in: the console while it holds the questions and is shown,
// else the active window, but never a window that has closed and is about to go. It lives as long as it
// is answered, or until its window goes, and leaves nothing behind.
TEST(RealMessageBox, StandsOverTheWindowTheUserWorksInAndLeavesNothingBehind) {
    // What happens to the record while the box is open: nothing, its deletion before the box is
    // answered, or its closing and deletion with the box still unanswered.
    enum class Then { Answered, ItsWindowGoesFirst, ItsWindowGoesWhileOpen };
    struct Case {
        const char* name;
        // Sets the windows up; the record is active unless the case closes it.
        std::function<void(QWidget& record, QWidget& console)> arrange;
        const char* over;  // the window the box stands over, or "" for none
        Then then;
    };
    // In the last two cases the console is shown but takes no dialogs. It is a visible window the
    // box could wrongly choose, and must not.
    const Case cases[] = {
        {"a console that holds the questions",
         [](QWidget& record, QWidget& console) {
             showActive(console);
             takeDialogs(&console);
             showActive(record);
         },
         "console", Then::Answered},
        {"a console hidden since it took them",
         [](QWidget& record, QWidget& console) {
             showActive(console);
             takeDialogs(&console);
             console.hide();
             showActive(record);
         },
         "record", Then::Answered},
        {"a console that gave them back",
         [](QWidget& record, QWidget& console) {
             showActive(console);
             takeDialogs(&console);
             releaseDialogs(&console);
             showActive(record);
         },
         "record", Then::Answered},
        {"the active window closed just before, not yet deleted",
         [](QWidget& record, QWidget& console) {
             console.show();
             showActive(record);
             // With WA_DeleteOnClose this hides the record and leaves its deletion pending, so
             // MsgBox() is called while the object still exists.
             record.close();
         },
         "", Then::ItsWindowGoesFirst},
        {"its window closed while it is open",
         [](QWidget& record, QWidget& console) {
             console.show();
             showActive(record);
         },
         "record", Then::ItsWindowGoesWhileOpen},
    };
    std::unique_ptr<MsgBoxService> previous = setMsgBoxService(nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The record may be deleted in the middle of the test. The QPointer then turns null, which
        // the loop over the windows and the final delete rely on.
        QPointer<QWidget> record = new QWidget;
        record->setObjectName("record");
        record->setAttribute(Qt::WA_DeleteOnClose);
        // The record covers x 20 to 339 and y 20 to 239, the console x 440 to 759 and y 340 to
        // 559. They lie apart, so the centre of the box can be inside one of them at most.
        record->setGeometry(20, 20, 320, 220);
        QWidget console;
        console.setObjectName("console");
        console.setGeometry(440, 340, 320, 220);
        k.arrange(*record, console);

        QString parent = "none";
        QString over = "none";
        bool outlivedTheWindow = false;
        int result = 0;
        {
            // Runs inside MsgBox(), while the box is open. The captured variables carry what it
            // saw out to the checks below.
            OnBox act([&](QMessageBox* box) {
                // Tells afterwards whether the box survived what was done to the record.
                const QPointer<QMessageBox> alive = box;
                if (QWidget* p = box->parentWidget()) {
                    parent = p->objectName();
                }
                for (QWidget* w : {record.data(), static_cast<QWidget*>(&console)}) {
                    if (w && w->frameGeometry().contains(box->frameGeometry().center())) {
                        over = w->objectName();
                    }
                }
                if (k.then == Then::ItsWindowGoesFirst) {
                    // As its deferred deletion does, whenever it comes.
                    delete record.data();
                } else if (k.then == Then::ItsWindowGoesWhileOpen) {
                    record->close();
                    // close() merely posts the deletion. Sending it here deletes the record at
                    // once, so that its effect on the box is seen before this function returns.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    EXPECT_TRUE(record.isNull());
                }
                outlivedTheWindow = !alive.isNull();
                if (alive) {
                    // No differs from the Cancel expected of a box that went unanswered, so the
                    // two endings can be told apart by the result.
                    alive->button(QMessageBox::No)->click();
                }
            });
            result =
                MsgBox(QStringLiteral("Salvare il risultato?"), vbmsg::vbYesNoCancel | vbmsg::vbQuestion);
            ASSERT_TRUE(act.came());
        }
        releaseDialogs(&console);
        if (k.then == Then::ItsWindowGoesWhileOpen) {
            // Gone with its window, unanswered: as if closed with Esc.
            EXPECT_FALSE(outlivedTheWindow);
            EXPECT_EQ(result, vbmsg::vbCancel);
        } else {
            // An empty name in the table stands for no window, which the function above reports as
            // "none".
            EXPECT_EQ(over.toStdString(), *k.over ? k.over : "none");
            if (*k.over) {
                EXPECT_EQ(parent.toStdString(), k.over);
            } else {
                EXPECT_EQ(parent.toStdString(), "none");
            }
            EXPECT_TRUE(outlivedTheWindow);
            EXPECT_EQ(result, vbmsg::vbNo);
        }
        EXPECT_TRUE(boxesLeft().empty());
        // Deletes the record where it is still alive; where it went during the test the pointer is
        // null and this does nothing.
        delete record.data();
        // Boxes that failed the check above are removed, so that they don't count against the next
        // case.
        for (QMessageBox* left : boxesLeft()) {
            delete left;
        }
    }
    setMsgBoxService(std::move(previous));
}
