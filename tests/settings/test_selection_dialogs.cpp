/*
 * Drives the modal selection windows with simulated clicks and key presses and checks the results
 * they leave behind. A test takes a form from FormRegistry, sets its inputs, queues the examiner's
 * actions and enters exec(). The actions run inside that nested event loop and have to end by
 * closing the window, or exec() would not return. Results are read from the form after exec()
 * returns, so it stays loaded until they have been checked. It is then unloaded, so that the next
 * case starts with a new form and not with the last one's state.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/clanguage.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "settings/frmseltestdistance.h"
#include "settings/frmseltestdistancecontrast.h"
#include "settings/frmseltesteye.h"
#include "settings/frmseltesteyewithoption.h"
#include "settings/frmseltestnumletters.h"
#include "settings/frmseltestpredominanteye.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/recordingmsgbox.h"

namespace {

// Plays the caller of a chart test: takes the window's one instance, lets the examiner act while it runs
// modal, reads the results afterwards and releases the window.
class SelectionDialogs : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        gLanguage = std::make_unique<CLanguage>();
    }
    // Tears down in the reverse order of SetUp: the forms go while the language and the database
    // fixture still exist. No event loop runs at this point, so pending deleteLater() requests
    // have to be flushed by hand.
    void TearDown() override {
        FormRegistry::unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gLanguage.reset();
        DatabaseTest::TearDown();
    }

    // The zero timer is queued before exec() and therefore fires inside the modal loop, once the
    // window is open. The examiner must close the window itself. Using the window as the timer's
    // context drops the call if the window is destroyed first.
    template <typename T>
    static void runModal(T* window, const std::function<void(T*)>& examiner) {
        QTimer::singleShot(0, window, [window, examiner] { examiner(window); });
        window->exec();
        EXPECT_FALSE(window->isVisible());
    }
    // The argument serves only to deduce T; the instance is found by its type. The caller's
    // pointer must not be used afterwards, since the flush carries out a deferred deletion at
    // once.
    template <typename T>
    static void release(T*) {
        FormRegistry::unload<T>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One click on the bar's right arrow.
    static void stepRight(QScrollBar* bar) {
        // Aims 3 pixels inside the right edge at half height, so a bar of 200 x 20 is clicked at
        // (197, 10). This relies on a horizontal bar laid out from left to right.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
    }
    // Looks the button up by object name, so one helper serves every dialog type used here without
    // knowing its members.
    static void ok(QWidget* window) {
        QTest::mouseClick(window->findChild<QPushButton*>("cmdAzione(0)"), Qt::LeftButton);
    }

    ScopedRecordingMsgBox box;
    ScopedLocale locale{dotLocale()};
};

// One run of an eye window: the value set before opening, what the examiner does, and the eye and
// check box results expected after OK. In the results 0 is the right eye and 1 the left.
struct EyeCase {
    const char* what;
    int preset;
    std::function<void(QWidget*)> act;
    int eye;
    bool only;
};

std::vector<EyeCase> eyeCases() {
    // The returned action holds its own copy of the index, so it stays valid after eyeCases() has
    // returned.
    const auto pick = [](int i) {
        return [i](QWidget* w) {
            QTest::mouseClick(w->findChild<QRadioButton*>(QStringLiteral("optEye(%1)").arg(i)),
                              Qt::LeftButton);
        };
    };
    // The presets differ from the expected answers on purpose. "untouched" starts from 1 and still
    // answers 0, which shows that OK takes the option selected in the window and not the value set
    // beforehand.
    return {
        {"untouched", 1, [](QWidget*) {}, 0, false},
        {"left eye", 0, pick(1), 1, false},
        {"left then right", 1,
         [pick](QWidget* w) {
             pick(1)(w);
             pick(0)(w);
         },
         0, false},
        {"left with the check box", 0,
         [pick](QWidget* w) {
             pick(1)(w);
             // The cases are shared by all three windows, and the check box exists in just one of
             // them. In the others the lookup gives null and the click is skipped.
             if (auto* only = w->findChild<QCheckBox*>("chkOnlySelectedEye")) {
                 QTest::mouseClick(only, Qt::LeftButton);
             }
         },
         1, true},
    };
}

// Runs every eye case against one window type. What the window shows is copied while it is open
// and compared after exec(), when the case name can be attached to a failure.
template <typename T>
void expectEyeWindow(const char* title, const char* message, bool withOption) {
    for (const EyeCase& c : eyeCases()) {
        T* w = FormRegistry::form<T>();
        // Through the plain QWidget pointer findChild<> can be called without the "template"
        // keyword that a pointer of dependent type T would require.
        QWidget* window = w;
        w->setSelTestEyeType(c.preset);
        QString shownTitle, shownMessage;
        bool rightOffered = false;
        bool buttonFocused = false;
        // Capturing by reference is sound because exec() blocks until the action has run, so the
        // locals outlive it. The initial state is read before c.act changes the selection or the
        // focus.
        QTimer::singleShot(0, w, [&] {
            shownTitle = w->windowTitle();
            shownMessage = w->lblMsg->text();
            rightOffered = w->optEye[0]->isChecked();
            buttonFocused = w->focusWidget() == w->cmdAzione[0];
            c.act(w);
            QTest::mouseClick(w->cmdAzione[0], Qt::LeftButton);
        });
        w->exec();
        EXPECT_EQ(shownTitle, title) << c.what;
        EXPECT_EQ(shownMessage, message) << c.what;
        EXPECT_TRUE(rightOffered) << c.what;
        EXPECT_TRUE(buttonFocused) << c.what;
        EXPECT_EQ(w->SelTestEyeType(), c.eye) << c.what;
        // OnlySelectedEye() is compiled for the window with the option alone; for the other types
        // this branch is discarded, so they need no such method.
        if constexpr (std::is_same_v<T, frmSelTestEyeWithOption>) {
            EXPECT_EQ(w->OnlySelectedEye(), c.only) << c.what;
        }
        EXPECT_EQ(window->findChild<QCheckBox*>("chkOnlySelectedEye") != nullptr, withOption);
        FormRegistry::unload<T>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

TEST_F(SelectionDialogs, EyeWindowsAnswerTheEyeChosenAndOfferTheRightOneFirst) {
    expectEyeWindow<frmSelTestEye>("Selezione occhio di esecuzione",
                                   "Selezionare l'occhio su cui eseguire il test", false);
    expectEyeWindow<frmSelTestPredominantEye>("Selezione occhio predominante",
                                              "Selezionare l'occhio predominante", false);
    expectEyeWindow<frmSelTestEyeWithOption>("Selezione occhio di esecuzione",
                                             "Selezionare l'occhio su cui eseguire il test", true);
}

TEST_F(SelectionDialogs, EyeWindowsShowTheirCaptionsInTheCurrentLanguage) {
    // The language is switched before the form is created, so its captions are built in English.
    gLangCode = "EN";
    auto* w = FormRegistry::form<frmSelTestEyeWithOption>();
    runModal<frmSelTestEyeWithOption>(w, [](frmSelTestEyeWithOption* d) {
        EXPECT_EQ(d->windowTitle(), GetLabel(96));
        EXPECT_EQ(d->optEye[0]->text(), "Right eye");
        EXPECT_EQ(d->optEye[1]->text(), "Left eye");
        EXPECT_EQ(d->chkOnlySelectedEye->text(), GetLabel(159));
        EXPECT_EQ(d->optEye[0]->font().family(), "Arial");
        EXPECT_EQ(d->optEye[0]->font().pointSize(), 8);
        ok(d);
    });
    release(w);
}

TEST_F(SelectionDialogs, ClosingWithoutAChoiceKeepsTheResults) {
    auto* eye = FormRegistry::form<frmSelTestEyeWithOption>();
    // A preset of 1 tells "kept" apart from "overwritten": the window offers the right eye, so
    // accepting it would have given 0.
    eye->setSelTestEyeType(1);
    runModal<frmSelTestEyeWithOption>(eye, [](frmSelTestEyeWithOption* d) {
        QTest::mouseClick(d->chkOnlySelectedEye, Qt::LeftButton);
        d->close();
    });
    EXPECT_EQ(eye->SelTestEyeType(), 1);
    EXPECT_FALSE(eye->OnlySelectedEye());
    release(eye);

    auto* letters = FormRegistry::form<frmSelTestNumLetters>();
    runModal<frmSelTestNumLetters>(letters,
                                   [](frmSelTestNumLetters* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(letters->SelTestNumLetters(), 0);
    release(letters);

    auto* distance = FormRegistry::form<frmSelTestDistance>();
    distance->setMinTestDistance(2);
    distance->setMaxTestDistance(4);
    // 9 lies outside the range 2 to 4, so finding it afterwards proves that neither opening,
    // scrolling nor closing wrote or clamped the result.
    distance->setSelTestDistance(9);
    runModal<frmSelTestDistance>(distance, [](frmSelTestDistance* d) {
        stepRight(d->scrollDistance);
        d->close();
    });
    EXPECT_EQ(distance->SelTestDistance(), 9);
    release(distance);

    auto* contrast = FormRegistry::form<frmSelTestDistanceContrast>();
    runModal<frmSelTestDistanceContrast>(contrast, [](frmSelTestDistanceContrast* d) { d->close(); });
    EXPECT_EQ(contrast->SelTestDistance(), 0);
    EXPECT_EQ(contrast->SelTestVisus(), 0);
    release(contrast);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(SelectionDialogs, TheBrowserBackKeyMovesOnLikeTab) {
    auto* w = FormRegistry::form<frmSelTestEye>();
    QWidget* before = nullptr;
    QWidget* after = nullptr;
    runModal<frmSelTestEye>(w, [&](frmSelTestEye* d) {
        // Focus starts on the OK button, and the first Back takes it to the right eye option. The
        // second is sent to whichever widget then has the focus, and the final answer of 0 shows
        // that moving on did not select the left eye.
        before = d->focusWidget();
        QTest::keyClick(d->cmdAzione[0], Qt::Key_Back);
        after = d->focusWidget();
        QTest::keyClick(after, Qt::Key_Back);
        ok(d);
    });
    EXPECT_EQ(before, w->cmdAzione[0]);
    EXPECT_EQ(after, w->optEye[0]);
    EXPECT_EQ(w->SelTestEyeType(), 0);
    release(w);

    auto* letters = FormRegistry::form<frmSelTestNumLetters>();
    runModal<frmSelTestNumLetters>(letters, [&](frmSelTestNumLetters* d) {
        // On the combo box the focus is still there after Back, unlike in the eye window.
        d->cboNumLetters->setFocus();
        QTest::keyClick(d->cboNumLetters, Qt::Key_Back);
        after = d->focusWidget();
        ok(d);
    });
    EXPECT_EQ(after, letters->cboNumLetters);
    release(letters);
}

// The list starts on its first row, so the answer is the number of Down presses plus one: 2
// presses give 3. Nine presses stop at the last row and give 5, without wrapping round.
TEST_F(SelectionDialogs, LettersReadAreOneToFive) {
    const struct {
        int downs;
        int read;
    } cases[] = {{0, 1}, {2, 3}, {4, 5}, {9, 5}};
    for (const auto& c : cases) {
        auto* w = FormRegistry::form<frmSelTestNumLetters>();
        QStringList rows;
        QString message;
        runModal<frmSelTestNumLetters>(w, [&](frmSelTestNumLetters* d) {
            for (int i = 0; i < d->cboNumLetters->count(); ++i) {
                rows << d->cboNumLetters->itemText(i);
            }
            message = d->lblMsg->text();
            for (int i = 0; i < c.downs; ++i) {
                QTest::keyClick(d->cboNumLetters, Qt::Key_Down);
            }
            ok(d);
        });
        EXPECT_EQ(rows, QStringList({"1", "2", "3", "4", "5"}));
        EXPECT_EQ(message, GetLabel(52));
        EXPECT_EQ(w->lblNumReadLetters->text(), GetLabel(53));
        EXPECT_EQ(w->SelTestNumLetters(), c.read) << c.downs;
        release(w);
    }
}

// The bar's last position is the number of whole half metres between min and max, plus one: 2 to 4
// m holds 4 steps, so 5. It is capped at 32767, as 0.5 to 20000 m shows, and stays 1 when max does
// not exceed min. The distance chosen is min plus 0.5 for each click that still moves the bar, so
// 3 clicks from 2 m give 3.5.
TEST_F(SelectionDialogs, DistanceStepsByHalfMetresNeverBeyondTheLongest) {
    const struct {
        QLocale locale;
        double min;
        double max;
        int rights;
        int lastPosition;
        double chosen;
        const char* shown;
        const char* message;
    } cases[] = {
        {dotLocale(), 2, 4, 0, 5, 2, "2", " 2 m"},
        {dotLocale(), 2, 4, 3, 5, 3.5, "3.5", " 2 m"},
        {dotLocale(), 2, 4, 9, 5, 4, "4", " 2 m"},
        // 2.6 steps would reach 2.5 m, beyond 2.3: the bar stops at 2 m.
        {dotLocale(), 1, 2.3, 9, 3, 2, "2", " 1 m"},
        {dotLocale(), 1, 2.25, 9, 3, 2, "2", " 1 m"},
        {dotLocale(), 1, 3, 4, 5, 3, "3", " 1 m"},
        {dotLocale(), 3, 3, 2, 1, 3, "3", " 3 m"},
        {dotLocale(), 4, 2, 2, 1, 4, "4", " 4 m"},
        {dotLocale(), 0, 0, 1, 1, 0, "0", " 0 m"},
        {dotLocale(), 0.5, 20000, 1, 32767, 1, "1", " 0.5 m"},
        {commaLocale(), 1.5, 3, 2, 4, 2.5, "2,5", " 1,5 m"},
    };
    for (const auto& c : cases) {
        // The locale is in force before the form exists, since it decides the decimal sign in both
        // the label and the message.
        ScopedLocale scoped(c.locale);
        auto* w = FormRegistry::form<frmSelTestDistance>();
        w->setMaxTestDistance(c.max);
        w->setMinTestDistance(c.min);
        int last = 0;
        QString shownAtStart;
        runModal<frmSelTestDistance>(w, [&](frmSelTestDistance* d) {
            last = d->scrollDistance->maximum();
            shownAtStart = d->lblDistance->text();
            EXPECT_EQ(d->lblMsg->text(), GetLabel(49) + c.message);
            EXPECT_EQ(d->lblSelWorkingDistance->text(), GetLabel(50));
            EXPECT_EQ(d->lblActualDistance->text(), GetLabel(51));
            EXPECT_EQ(d->focusWidget(), d->cmdAzione[0]);
            for (int i = 0; i < c.rights; ++i) {
                stepRight(d->scrollDistance);
            }
            EXPECT_EQ(d->lblDistance->text(), c.shown);
            ok(d);
        });
        EXPECT_EQ(last, c.lastPosition) << c.min << " " << c.max;
        // A default QLocale follows the locale scoped above, so 1.5 is expected as "1,5" in the
        // comma case.
        EXPECT_EQ(shownAtStart, QLocale().toString(c.min)) << c.min;
        EXPECT_DOUBLE_EQ(w->SelTestDistance(), c.chosen) << c.min << " " << c.max;
        release(w);
    }
}

TEST_F(SelectionDialogs, ContrastDistanceWantsAVisusAboveZero) {
    auto* w = FormRegistry::form<frmSelTestDistanceContrast>();
    w->setMaxTestDistance(3);
    w->setMinTestDistance(1);
    // The smallest visus is set above the largest. The box still starts with the smallest, and
    // 0.4, above both, is accepted at the end.
    w->setMinTestVisus(0.2);
    w->setMaxTestVisus(0.1);
    const struct {
        const char* typed;
        const char* message;
    } refused[] = {{"0", "Il Visus deve essere > 0 !!"},
                   {"-0.3", "Il Visus deve essere > 0 !!"},
                   {"abc", "Visus non valido !!"},
                   {"", "Visus non valido !!"}};
    QString start, message;
    runModal<frmSelTestDistanceContrast>(w, [&](frmSelTestDistanceContrast* d) {
        start = d->txtTestVisus->text();
        message = d->lblMsg->text();
        // Each refusal must leave the dialog open, as the next entry is typed into the same
        // window. Clearing the recorder first makes the count of one belong to this entry alone.
        for (const auto& c : refused) {
            box->clear();
            d->txtTestVisus->selectAll();
            // Delete empties the box explicitly, because typing the empty string sends no key and
            // would leave the old text in place.
            QTest::keyClick(d->txtTestVisus, Qt::Key_Delete);
            QTest::keyClicks(d->txtTestVisus, c.typed);
            ok(d);
            ASSERT_EQ(box->shown().size(), 1u) << c.typed;
            EXPECT_EQ(box->shown()[0].prompt, c.message) << c.typed;
            EXPECT_EQ(box->shown()[0].title, "Attenzione ...");
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            EXPECT_TRUE(d->isVisible());
        }
        box->clear();
        d->txtTestVisus->selectAll();
        QTest::keyClicks(d->txtTestVisus, "0.4");
        // One step from the minimum of 1 m gives the 1.5 m checked below.
        stepRight(d->scrollDistance);
        ok(d);
    });
    EXPECT_EQ(start, "0.2");
    EXPECT_EQ(message, "Per eseguire il test la distanza minima di esecuzione è 1");
    EXPECT_TRUE(box->shown().empty());
    EXPECT_DOUBLE_EQ(w->SelTestVisus(), 0.4);
    EXPECT_DOUBLE_EQ(w->SelTestDistance(), 1.5);
    release(w);
}

// The distance dialog's message is set as it opens: the dialog grows to hold all of it, its first line
// included, in both languages.
TEST_F(SelectionDialogs, TheDistanceDialogHoldsItsWholeMessage) {
    for (const char* language : {"IT", "EN"}) {
        SCOPED_TRACE(language);
        const QString previous = gLangCode;
        gLangCode = QString::fromLatin1(language);
        auto* w = FormRegistry::form<frmSelTestDistance>();
        w->setMinTestDistance(2.5);
        w->setMaxTestDistance(6);
        runModal<frmSelTestDistance>(w, [](frmSelTestDistance* d) {
            // Lets pending layout and resize events take effect before anything is measured.
            QApplication::processEvents();
            const QLabel* message = d->lblMsg;
            EXPECT_GE(message->height(), message->heightForWidth(message->width()));
            EXPECT_GE(message->geometry().top(), 0);
            // findChildren() also returns nested widgets, whose geometry is relative to their own
            // parent. Only direct children can be compared with the dialog's rectangle.
            for (const QWidget* child : d->findChildren<QWidget*>()) {
                if (child->isVisible() && child->parentWidget() == d) {
                    EXPECT_TRUE(d->rect().contains(child->geometry())) << child->objectName().toStdString();
                }
            }
            d->close();
        });
        release(w);
        gLangCode = previous;
    }
}
