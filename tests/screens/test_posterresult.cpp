/*
 * Drives the chart window up to a letter click and checks where the result goes. The fixture
 * enters three recorders under the names of the calling windows, so writes and returns land in
 * ordered call lists that the tests compare whole. Answers for the message box and the dialogs are
 * queued first, then the click is sent, either as the chart's own signal or as real mouse events.
 * Tables cover the tests by locale, the caller codes, the stored sibling results and the ways out
 * without a result. The registry, the sibling link and the command line are global, so the fixture
 * clears them after each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <optional>
#include <vector>

#include "chart/cletter.h"
#include "chart/cposter.h"
#include "chart/cscrollitem.h"
#include "core/ctolvan.h"
#include "core/labels.h"
#include "core/resulttargets.h"
#include "platform/logicalscrollbar.h"
#include "platform/picturesurface.h"
#include "platform/vb.h"
#include "posterwindowtest.h"
#include "screens/frmtestconsole.h"
#include "settings/frmseltestnumletters.h"
#include "support/recordingresulttarget.h"

// A letter click ends the test: the row's result confirmed by the examiner, written into the field of the
// window that asked, and the return to it; first, when the sibling program started this one, the same
// result stored for it.

namespace {

using Call = RecordingResultTarget::Call;
using Calls = std::vector<Call>;

// Visual Basic's message box flags added up: 4 for the Yes and No buttons and 64 for the
// information icon.
constexpr int kYesNoInformation = 68;

// The entry a recorder is expected to hold after a text was written into a field. Whole lists of
// these are compared, so an extra, missing or reordered write fails a test just as a wrong text
// does.
Call field(const char* name, const QString& text) {
    return {"field", name, -1, text};
}
// The entry for a window shown again; it carries the window's name and no text.
Call shown(const char* window) {
    return {"show", window, -1, {}};
}
// What the console's recorder holds in place of a "show" entry when a result ends the test of
// caller 0.
const Call kConsoleStop{"follow-up", "0", -1, {}};

// Fixture shared by the tests below. The base class supplies the message box, the dialog script
// and the temporary folder; this class adds the recorders and the sibling's set-up. The recorders
// are public because tables outside the class take pointers to these members.
class PosterResults : public PosterWindow {
protected:
    // Each recorder is entered under its object name, the same name that the expected "show"
    // entries carry. One object fills both places of the entry, so a test can read its calls and
    // its visibility together.
    void SetUp() override {
        PosterWindow::SetUp();
        for (RecordingResultTarget* t : {&examination, &lowVision, &console}) {
            ResultTargets::enter(t->objectName(), t, t);
        }
    }
    // The registry holds plain pointers to members of this fixture, so it is emptied before they
    // are destroyed. The link and the command line would otherwise carry over and make the next
    // test look started by the sibling. The base class goes last, as it came first in the set-up.
    void TearDown() override {
        ResultTargets::clear();
        gSiblingLink.reset();
        gCommandLine.clear();
        PosterWindow::TearDown();
    }

    // The window of the caller with the test of that button set up, its messages and dialogs forgotten.
    frmPoster* chart(int32_t caller, int16_t button) {
        frmPoster* f = open(caller);
        f->optTest_Click(button);
        // Clearing comes after the test is set up, so that counts such as "one message shown"
        // start at the click. Callers queue their answers after this helper has returned.
        box->clear();
        dialogs.clear();
        return f;
    }
    // The sibling program started this one: its tokens on the command line, its result folder there.
    void startedBySibling() {
        ASSERT_TRUE(QDir(folder.path()).mkpath("TestData"));
        // These three tokens come back in the stored result file ahead of the result's own lines.
        gCommandLine = "IDP=5 IDV=7 FIELD=VA";
        gSiblingLink = std::make_unique<CTolvan>(folder.path());
    }
    QString siblingResult() const { return QString::fromLatin1(folder.readFile("TestData/tolvanout.txt")); }
    // Looks for the file itself and not for its text, so a file written empty would count as
    // written too.
    bool siblingResultWritten() const { return QFileInfo::exists(folder.file("TestData/tolvanout.txt")); }
    // Reduces the shown messages to their prompts in order, so one comparison checks their number,
    // sequence and wording.
    std::vector<QString> prompts() {
        std::vector<QString> out;
        for (const auto& m : box->shown()) {
            out.push_back(m.prompt);
        }
        return out;
    }

public:
    // The three callers, reached by the tables below.
    RecordingResultTarget examination{"frmExamination"};
    RecordingResultTarget lowVision{"frmLowVision"};
    RecordingResultTarget console{"frmTestConsole"};
};

// Answers the letters-read dialog with that many letters.
ScriptedModals::Answer lettersRead(int n) {
    // The answer runs later, when the dialog opens, so the count is captured by value. The list
    // starts at one letter, hence n - 1: three letters select index 2. The click on the first
    // button then accepts the choice.
    return [n](QDialog* d) {
        auto* dialog = qobject_cast<frmSelTestNumLetters*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->cboNumLetters->setCurrentIndex(n - 1);
        dialog->cmdAzione[0]->click();
    };
}

// One letter click with all it should lead to. The expected texts are functions of the decimal
// separator, so a single row serves both locales.
struct ResultCase {
    const char* name;
    int16_t button;
    int32_t row;
    int32_t col;
    // The dialog's answer, for the tests that ask one.
    std::optional<ScriptedModals::Answer> dialog;
    // Object name of the dialog that must have been asked, or nullptr when the click goes straight
    // to the message.
    const char* asked;
    // The message and the field's text, by the decimal separator.
    std::function<QString(const QString&)> prompt;
    // Kept apart from the prompt because the two are formatted differently: an acuity of one half
    // is "0.50" in the message and "0.5" in the field.
    std::function<QString(const QString&)> text;
};

// GoogleTest finds this by argument lookup and prints the name in failures instead of the bytes of
// the struct.
void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

// The wording of the caller's confirmation, with a space on both sides of the number. The
// sibling's prompt joins the same two labels around an acuity without spaces.
QString acuity(const QString& number) {
    return GetLabel(35) + " " + number + " " + GetLabel(36);
}
// Same frame as for an acuity, with another opening label and the same closing one.
QString contrast(const QString& number) {
    return GetLabel(100) + " " + number + " " + GetLabel(36);
}

const ResultCase kResults[] = {
    {"LogMAR", 0, 13, 1, std::nullopt, nullptr, [](const QString& s) { return acuity("0" + s + "63"); },
     [](const QString& s) { return "0" + s + "63"; }},
    // LogMAR 0.3 with three letters read: 10 ^ -0.24.
    {"ETDRS", 1, 9, 1, lettersRead(3), "frmSelTestNumLetters",
     [](const QString& s) { return acuity("0" + s + "58"); },
     [](const QString& s) { return "0" + s + "58"; }},
    {"Flag", 2, 8, 3, std::nullopt, nullptr, [](const QString& s) { return acuity("0" + s + "50"); },
     [](const QString& s) { return "0" + s + "5"; }},
    {"PelliRobson", 4, 3, 2, std::nullopt, nullptr,
     [](const QString& s) { return contrast("50" + s + "12"); },
     [](const QString& s) { return "50" + s + "12"; }},
    {"PelliRobsonFull", 4, 1, 1, std::nullopt, nullptr,
     [](const QString& s) { return contrast("100" + s + "00"); },
     [](const QString&) { return QString("100"); }},
    {"Mars", 5, 1, 2, std::nullopt, nullptr, [](const QString& s) { return contrast("83" + s + "18"); },
     [](const QString& s) { return "83" + s + "18"; }},
};

// The separator is written out beside the locale, so the expected texts do not depend on the
// formatting being tested.
struct LocaleCase {
    const char* name;
    QLocale locale;
    QString separator;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

const LocaleCase kLocales[] = {{"dot", dotLocale(), "."}, {"comma", commaLocale(), ","}};

// Six results by two locales make twelve parameter sets, and both tests below run on all of them.
class PosterResultValues : public PosterResults,
                           public ::testing::WithParamInterface<std::tuple<ResultCase, LocaleCase>> {};

TEST_P(PosterResultValues, AConfirmedRowIsWrittenIntoTheCallersFieldAndTheCallerIsShown) {
    const auto& [c, l] = GetParam();
    // In force from before the window opens until the test ends, so the message and the field text
    // are both formatted under it.
    const ScopedLocale locale(l.locale);
    // Codes 3 and 1 take acuities and contrasts.
    const bool contrastField = c.button == 4 || c.button == 5;
    frmPoster* f = chart(contrastField ? 1 : 3, c.button);
    // A scripted dialog answer must be in place before the click, because the dialog opens while
    // the signal is being handled.
    if (c.dialog) {
        dialogs.then(*c.dialog);
    }
    box->answer(vbmsg::vbYes);
    // Question, write, return and closing all happen before emit comes back, which is why the
    // outcome can be checked right below.
    emit f->poster().LetterClick(c.row, c.col);
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, c.prompt(l.separator));
    EXPECT_EQ(box->shown()[0].buttons, kYesNoInformation);
    EXPECT_EQ(box->shown()[0].title, GetLabel(12));
    EXPECT_EQ(dialogs.asked(), c.asked ? std::vector<QString>{c.asked} : std::vector<QString>{});
    // The order matters: the text is in the field before the caller is shown.
    EXPECT_EQ(examination.calls,
              (Calls{field(contrastField ? "txtRef_od_sen_con" : "txtRef_od_av_value", c.text(l.separator)),
                     shown("frmExamination")}));
    EXPECT_TRUE(examination.isVisible());
    EXPECT_FALSE(f->isVisible());
    // Unloading closes the window but leaves the object in place, so the pointer can still be
    // asked.
    EXPECT_FALSE(f->isLoaded());
    EXPECT_TRUE(lowVision.calls.empty());
    EXPECT_TRUE(console.calls.empty());
}

// Uses the other calling window, so the return to frmLowVision is covered for acuities and
// contrasts as well. The prompt is the same as for Yes; only the field entry is missing from the
// calls.
TEST_P(PosterResultValues, AnsweringNoWritesNothingAndReturnsToTheCaller) {
    const auto& [c, l] = GetParam();
    const ScopedLocale locale(l.locale);
    // Codes 10 and 8 take acuities and contrasts.
    frmPoster* f = chart(c.button == 4 || c.button == 5 ? 8 : 10, c.button);
    if (c.dialog) {
        dialogs.then(*c.dialog);
    }
    box->answer(vbmsg::vbNo);
    emit f->poster().LetterClick(c.row, c.col);
    EXPECT_EQ(prompts(), std::vector<QString>{c.prompt(l.separator)});
    EXPECT_EQ(lowVision.calls, Calls{shown("frmLowVision")});
    EXPECT_FALSE(f->isLoaded());
}

INSTANTIATE_TEST_SUITE_P(Tests, PosterResultValues,
                         ::testing::Combine(::testing::ValuesIn(kResults), ::testing::ValuesIn(kLocales)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the names in both tables contain no spaces. The first
                             // set becomes "LogMAR_dot".
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The binocular test on the chart of the main menu: the eye is asked and confirmed, nothing is written and
// the chart stays.
TEST_F(PosterResults, TheBinocularTestOfTheMenusChartAsksTheEyeAndWritesNothing) {
    // Both eyes lead to the same confirmation text, so the prompt does not depend on the choice
    // made in the dialog.
    for (const int eye : {0, 1}) {
        SCOPED_TRACE(eye);
        frmPoster* f = chart(7, 6);
        dialogs.then(ScriptedModals::chooseEye(eye));
        box->answer(vbmsg::vbYes);
        emit f->poster().LetterClick(1, 1);
        EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestPredominantEye"});
        EXPECT_EQ(prompts(), std::vector<QString>{GetLabel(103)});
        for (const RecordingResultTarget* t : {&examination, &lowVision, &console}) {
            EXPECT_TRUE(t->calls.empty()) << t->objectName().toStdString();
        }
        EXPECT_TRUE(f->isLoaded());
        // The chart is still open here, unlike after a result for a calling window, and has to be
        // closed before the next round opens it.
        f->unloadWindow();
    }
}

// Every caller whose field holds one kind of result: a test of another kind is neither offered by its
// button nor started by its digit, and when it runs all the same its result is neither asked for nor
// written. Run from the console, the console's own caller decides; a console of no known caller takes
// acuities and contrasts, never an eye code.
TEST_F(PosterResults, NoFieldTakesAResultOfAnotherKind) {
    // A dialog asked all the same gets its default answer, and the test sees it asked.
    struct Test {
        int16_t button;
        const char* kind;
        int32_t row;
        int32_t col;
    };
    // The tests that give a result, with a row and column that yield one. Buttons 3, 7 and 8 give
    // none and are left out.
    const Test tests[] = {{0, "V", 13, 1}, {1, "V", 9, 1},  {2, "V", 8, 3},
                          {4, "SC", 3, 2}, {5, "SC", 1, 2}, {6, "eye", 1, 1}};
    struct Caller {
        int32_t code;
        int32_t consoleCaller;  // -1: not run from the console
        const char* kind;       // nullptr: acuities and contrasts
    };
    // Starts with the console whose own caller was never set. The loop adds two entries for each
    // of ten codes, once called directly and once through the console, which makes 21 callers.
    std::vector<Caller> callers{{0, -1, nullptr}};
    for (int32_t code = 1; code <= 11; ++code) {
        // Code 7 is the main menu's chart, which has no result field.
        if (code == 7) {
            continue;
        }
        // Codes 1, 2, 8 and 9 hold contrasts; 3 to 6, 10 and 11 hold acuities. No field holds an
        // eye code, so the eye test is refused by all of them.
        const char* kind = (code <= 2 || code == 8 || code == 9) ? "SC" : "V";
        callers.push_back({code, -1, kind});
        callers.push_back({0, code, kind});
    }
    const ScopedLocale locale(dotLocale());
    for (const Caller& c : callers) {
        // The console's caller has to be set before the chart opens, since the chart decides from
        // it which buttons to enable.
        if (c.consoleCaller >= 0) {
            FormRegistry::form<frmTestConsole>()->setFormCaller(c.consoleCaller);
        }
        for (const Test& t : tests) {
            const bool takes = c.kind ? QLatin1String(t.kind) == QLatin1String(c.kind)
                                      : QLatin1String(t.kind) != QLatin1String("eye");
            // Only mismatches are run. A contrast field refuses four of the six tests and an
            // acuity field three; the console without a caller refuses the eye test alone.
            if (takes) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "caller " << c.code << ", console's caller " << c.consoleCaller
                                            << ", test button " << t.button);
            frmPoster* f = open(c.code);
            // Button and digit are checked only where the caller has one definite kind of field.
            if (c.kind) {
                EXPECT_FALSE(f->optTest[t.button]->isEnabled());
                const int32_t before = f->currentTestType();
                // The key goes to the control that has the focus, as from a keyboard, or to the
                // window when none has it. Button numbers start at 0 and digits at 1, so button 4
                // answers to '5'.
                QWidget* focus = f->focusWidget();
                QTest::keyClick(focus ? focus : f, char('1' + t.button));
                EXPECT_EQ(f->currentTestType(), before);
            }
            // Calling the handler directly goes round the disabled button and makes the test run
            // all the same.
            f->optTest_Click(t.button);
            box->clear();
            dialogs.clear();
            // Yes is queued on purpose: should a question appear against the rule, the answer
            // would lead to a write and not hide it.
            box->answer(vbmsg::vbYes);
            emit f->poster().LetterClick(t.row, t.col);
            EXPECT_TRUE(box->shown().empty());
            EXPECT_TRUE(dialogs.asked().empty());
            for (RecordingResultTarget* target : {&examination, &lowVision, &console}) {
                // Only field writes are forbidden. A "show" entry may well be there, since the
                // chart still returns to its caller.
                for (const Call& call : target->calls) {
                    EXPECT_FALSE(call.what == "field")
                        << call.name.toStdString() << " <- " << call.text.toStdString();
                }
                target->calls.clear();
            }
            // Asking for the form is limited to a console that is already loaded; its real result
            // box must have stayed empty too.
            if (FormRegistry::isLoaded<frmTestConsole>()) {
                EXPECT_EQ(FormRegistry::form<frmTestConsole>()->txtResult->text(), "");
            }
            f->unloadWindow();
        }
        // Drops the console together with the caller set on it, so the next round does not inherit
        // that caller.
        FormRegistry::unloadAll();
    }
}

// One caller code and where its result and its return go. The target is a pointer to member
// because the table is built without a fixture object; each test applies it to its own.
struct CallerCase {
    int32_t caller;
    RecordingResultTarget PosterResults::*target;  // nullptr: no window takes anything
    const char* field;                             // nullptr: nothing written
    // True when the console gets its follow-up entry in place of being shown.
    bool consoleStops;
    bool staysOpen;
};

void PrintTo(const CallerCase& c, std::ostream* os) {
    *os << "caller " << c.caller;
}

class PosterCallerReturns : public PosterResults, public ::testing::WithParamInterface<CallerCase> {};

// A LogMAR row of acuity 0.63, or for a contrast field a Pelli-Robson letter of 50.12 %, answered Yes and
// then No.
TEST_P(PosterCallerReturns, TheResultGoesToTheCallersFieldAndTheTestReturnsToIt) {
    const CallerCase& c = GetParam();
    const ScopedLocale locale(dotLocale());
    // The caller's field decides which chart is run: Pelli-Robson for the contrast codes, LogMAR
    // for the rest.
    const bool contrastField = c.caller == 1 || c.caller == 2 || c.caller == 8 || c.caller == 9;
    for (const int answer : {vbmsg::vbYes, vbmsg::vbNo}) {
        SCOPED_TRACE(answer == vbmsg::vbYes ? "Yes" : "No");
        frmPoster* f = chart(c.caller, contrastField ? 4 : 0);
        box->answer(answer);
        if (contrastField) {
            emit f->poster().LetterClick(3, 2);
        } else {
            // Column 2 of the row that gives 0.63 in column 1 of the results table: an acuity
            // belongs to the row, not to the letter.
            emit f->poster().LetterClick(13, 2);
        }
        EXPECT_EQ(box->shown().size(), 1u);
        Calls expected;
        // A write is expected only for Yes and only where the caller has a field; the return that
        // follows is expected for both answers.
        if (answer == vbmsg::vbYes && c.field) {
            expected.push_back(field(c.field, contrastField ? "50.12" : "0.63"));
        }
        if (c.target) {
            expected.push_back(c.consoleStops ? kConsoleStop
                                              : shown(qPrintable((this->*c.target).objectName())));
        }
        // All three recorders are checked, so a result sent to the wrong window fails as well.
        // With no target nothing matches, and every list must be empty.
        for (RecordingResultTarget PosterResults::*t :
             {&PosterResults::examination, &PosterResults::lowVision, &PosterResults::console}) {
            EXPECT_EQ((this->*t).calls, t == c.target ? expected : Calls{})
                << (this->*t).objectName().toStdString();
            (this->*t).calls.clear();
        }
        EXPECT_EQ(f->isLoaded(), c.staysOpen);
        EXPECT_EQ(f->isVisible(), c.staysOpen);
        // Needed for caller 7, whose chart is still open; for the other codes the window has
        // already been unloaded.
        f->unloadWindow();
    }
}

// Codes 12 and -1 lie just outside the known range of 0 to 11: they return to frmLowVision, and
// even a Yes writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, PosterCallerReturns,
    ::testing::Values(CallerCase{0, &PosterResults::console, "txtResult", true, false},
                      CallerCase{1, &PosterResults::examination, "txtRef_od_sen_con", false, false},
                      CallerCase{2, &PosterResults::examination, "txtRef_os_sen_con", false, false},
                      CallerCase{3, &PosterResults::examination, "txtRef_od_av_value", false, false},
                      CallerCase{4, &PosterResults::examination, "txtRef_os_av_value", false, false},
                      CallerCase{5, &PosterResults::examination, "txtZel_od_av_value", false, false},
                      CallerCase{6, &PosterResults::examination, "txtZel_os_av_value", false, false},
                      CallerCase{7, nullptr, nullptr, false, true},
                      CallerCase{8, &PosterResults::lowVision, "txtRef_od_sen_con", false, false},
                      CallerCase{9, &PosterResults::lowVision, "txtRef_os_sen_con", false, false},
                      CallerCase{10, &PosterResults::lowVision, "txtRef_od_av_value", false, false},
                      CallerCase{11, &PosterResults::lowVision, "txtRef_os_av_value", false, false},
                      CallerCase{12, &PosterResults::lowVision, nullptr, false, false},
                      CallerCase{-1, &PosterResults::lowVision, nullptr, false, false}));

// The charts without a result ask nothing, write nothing and return at once.
TEST_F(PosterResults, AChartWithoutAResultReturnsUnasked) {
    // No answer is queued, because neither a message nor a dialog may appear; the single "show"
    // entry is the whole effect of the click.
    for (const int16_t button : {3, 7, 8}) {
        SCOPED_TRACE(testing::Message() << "test button " << button);
        frmPoster* f = chart(1, button);
        emit f->poster().LetterClick(1, 1);
        EXPECT_TRUE(box->shown().empty());
        EXPECT_TRUE(dialogs.asked().empty());
        EXPECT_EQ(examination.calls, Calls{shown("frmExamination")});
        EXPECT_FALSE(f->isLoaded());
        examination.calls.clear();
    }
}

TEST_F(PosterResults, ACallerThatIsNotLoadedGetsNothingAndTheChartStillCloses) {
    // Takes the recorder out of the registry only. The object lives on, so the test can still
    // check that it was neither written to nor shown. The question is asked regardless.
    ResultTargets::withdraw("frmExamination", &examination);
    frmPoster* f = chart(3, 0);
    box->answer(vbmsg::vbYes);
    emit f->poster().LetterClick(13, 1);
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(examination.calls.empty());
    EXPECT_FALSE(examination.isVisible());
    EXPECT_FALSE(f->isLoaded());
}

// A cancelled letters-read or predominant-eye dialog takes the click back.
TEST_F(PosterResults, ACancelledDialogLeavesTheChartOpenWithNothingWritten) {
    // One chart for each of the two dialogs: button 1 asks for the letters read, button 6 for the
    // eye.
    const struct {
        int16_t button;
        int32_t caller;
    } cases[] = {{1, 3}, {6, 7}};
    for (const auto& [button, caller] : cases) {
        SCOPED_TRACE(testing::Message() << "test button " << button);
        frmPoster* f = chart(caller, button);
        // An independent copy of the pixels, so a redraw during the click could not change the
        // picture it is compared with.
        const QImage before = f->picPoster->image().copy();
        dialogs.then(ScriptedModals::cancel());
        emit f->poster().LetterClick(1, 1);
        EXPECT_EQ(dialogs.asked().size(), 1u);
        EXPECT_TRUE(box->shown().empty());
        EXPECT_TRUE(examination.calls.empty());
        EXPECT_TRUE(f->isLoaded());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->picPoster->image(), before);
        f->unloadWindow();
    }
}

// The examiner clicks the middle of a letter on the page shown; the click reaches the chart at that place.
TEST_F(PosterResults, AMouseClickOnALetterEndsTheTestWithItsRow) {
    frmPoster* f = chart(4, 2);
    const CPoster& c = f->poster();
    // The size bar's value is the number of the page shown, and the page's end index is its last
    // row.
    const CScrollItem& page = *c.pages().item(f->scrollSize->Value());
    const int32_t row = page.EndIndex();
    const CLetter& letter = *c.rows().item(row)->Letters()->item(1);
    const double tpp = f->twipsPerPixel();
    // Positions are in twips and the mouse works in pixels. The cursor lies under the letter, so
    // half a width up from its top edge meets the letter's middle. With 15 twips per pixel, a left
    // of 3000 and a width of 600, x is (3000 + 300) / 15 = 220.
    const QPoint at(qRound((letter.CursorLeft() + letter.CursorWidth() / 2.0) / tpp),
                    qRound((letter.CursorTop() - letter.CursorWidth() / 2.0) / tpp));
    box->answer(vbmsg::vbYes);
    QTest::mouseClick(f->picPoster, Qt::LeftButton, {}, at);
    // Expected from the whole pixel that was clicked and not from the letter's exact centre, since
    // rounding to pixels has moved the point slightly.
    EXPECT_EQ(f->lastMousePosition(), QPoint(vb::CLng(at.x() * tpp), vb::CLng(at.y() * tpp)));
    // No locale is set here; both expected texts go through the vb helpers and so follow the
    // separator in force.
    const QString value = vb::CStr(c.getProgressionItemVisus(row));
    EXPECT_EQ(prompts(), std::vector<QString>{acuity(vb::FormatGrouped0_00(c.getProgressionItemVisus(row)))});
    EXPECT_EQ(examination.calls, (Calls{field("txtRef_os_av_value", value), shown("frmExamination")}));
}

// A press on a letter let go off the chart, one pixel past any edge, is no click: nothing is asked or
// written and the chart stays; a click on the same letter then still ends the test with its row.
TEST_F(PosterResults, APressOnALetterReleasedOutsideTheChartGivesNoResult) {
    const struct {
        const char* name;
        // A function of the size, because the chart's size is known only once the window is open.
        // Pixels run from 0 to width - 1, so x = width is the first one outside.
        std::function<QPoint(QSize)> at;
    } releases[] = {
        {"left", [](QSize chart) { return QPoint(-1, chart.height() / 2); }},
        {"right", [](QSize chart) { return QPoint(chart.width(), chart.height() / 2); }},
        {"above", [](QSize chart) { return QPoint(chart.width() / 2, -1); }},
        {"below", [](QSize chart) { return QPoint(chart.width() / 2, chart.height()); }},
    };
    for (const auto& release : releases) {
        SCOPED_TRACE(release.name);
        frmPoster* f = chart(4, 2);
        const CPoster& c = f->poster();
        const int32_t row = c.pages().item(f->scrollSize->Value())->EndIndex();
        const CLetter& letter = *c.rows().item(row)->Letters()->item(1);
        const double tpp = f->twipsPerPixel();
        const QPoint onLetter(qRound((letter.CursorLeft() + letter.CursorWidth() / 2.0) / tpp),
                              qRound((letter.CursorTop() - letter.CursorWidth() / 2.0) / tpp));
        const double visus = c.getProgressionItemVisus(row);
        const QPoint outside = release.at(f->picPoster->size());
        // Guards the table itself: a point still inside would turn the case into an ordinary
        // click.
        ASSERT_FALSE(f->picPoster->rect().contains(outside));

        // All three events are sent to the chart, as Qt keeps giving the mouse to the pressed
        // widget until the button is released.
        QTest::mousePress(f->picPoster, Qt::LeftButton, {}, onLetter);
        QTest::mouseMove(f->picPoster, outside);
        QTest::mouseRelease(f->picPoster, Qt::LeftButton, {}, outside);
        EXPECT_TRUE(box->shown().empty());
        EXPECT_TRUE(dialogs.asked().empty());
        EXPECT_TRUE(examination.calls.empty());
        EXPECT_TRUE(f->isLoaded());

        box->answer(vbmsg::vbYes);
        QTest::mouseClick(f->picPoster, Qt::LeftButton, {}, onLetter);
        EXPECT_EQ(prompts(), std::vector<QString>{acuity(vb::FormatGrouped0_00(visus))});
        EXPECT_EQ(examination.calls,
                  (Calls{field("txtRef_os_av_value", vb::CStr(visus)), shown("frmExamination")}));
        examination.calls.clear();
    }
}

TEST_F(PosterResults, AMouseClickBesideTheLettersEndsNothing) {
    frmPoster* f = chart(4, 2);
    // Three pixels from the left edge at half height: on the chart, but beside its letters.
    QTest::mouseClick(f->picPoster, Qt::LeftButton, {}, QPoint(3, f->picPoster->height() / 2));
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(f->isLoaded());
}

// The sibling program's result comes first, in its own wording; the link is then released, and the caller's
// confirmation still follows.
TEST_F(PosterResults, StartedByTheSiblingTheResultIsStoredForItThenForTheCaller) {
    startedBySibling();
    const ScopedLocale locale(commaLocale());
    frmPoster* f = chart(3, 0);
    // Answers are used in order: the first goes to the sibling's question, the second to the
    // caller's.
    box->answer(vbmsg::vbYes);
    box->answer(vbmsg::vbYes);
    emit f->poster().LetterClick(13, 1);
    EXPECT_EQ(prompts(), (std::vector<QString>{GetLabel(35) + "0,63" + GetLabel(36), acuity("0,63")}));
    // The lines are sorted by key, the command line's tokens among them, and the number keeps the
    // locale's comma.
    EXPECT_EQ(siblingResult(), "FIELD=VA\r\nIDP=5\r\nIDV=7\r\nTESTCODE=LOGM\r\nVISUS=0,63\r\n");
    EXPECT_EQ(gSiblingLink, nullptr);
    EXPECT_EQ(examination.calls, (Calls{field("txtRef_od_av_value", "0,63"), shown("frmExamination")}));
    EXPECT_FALSE(f->isLoaded());

    // A second test in the same run asks only for the caller.
    box->clear();
    examination.calls.clear();
    // The link is gone by now, so one answer is enough. Row 12 is one step of 0.1 LogMAR above row
    // 13: 10 ^ -0.3 gives 0.50.
    f = chart(3, 0);
    box->answer(vbmsg::vbYes);
    emit f->poster().LetterClick(12, 1);
    EXPECT_EQ(prompts(), std::vector<QString>{acuity("0,50")});
    EXPECT_EQ(examination.calls, (Calls{field("txtRef_od_av_value", "0,5"), shown("frmExamination")}));
}

struct SiblingCase {
    const char* name;
    int16_t button;
    int32_t row;
    int32_t col;
    std::optional<ScriptedModals::Answer> dialog;
    QString prompt;
    // Only the lines that follow the three tokens; the test puts those in front.
    const char* stored;
};

TEST_F(PosterResults, TheSiblingGetsEachKindOfResultInItsOwnWording) {
    // The sibling's wording differs by kind: no spaces around an acuity, and one before a contrast
    // but none after it.
    const SiblingCase cases[] = {
        {"ETDRS", 1, 9, 1, lettersRead(3), GetLabel(35) + "0.58" + GetLabel(36),
         "TESTCODE=ETDRS\r\nVISUS=0.58\r\n"},
        {"MARS", 5, 1, 2, std::nullopt, GetLabel(100) + " 83.18" + GetLabel(36),
         "PERC=83.18\r\nTESTCODE=MARS\r\n"},
        {"Binocular", 6, 1, 1, ScriptedModals::chooseEye(1), GetLabel(103),
         "PREDOMINANTEYE=1\r\nTESTCODE=BINOCULAR\r\n"},
    };
    const ScopedLocale locale(dotLocale());
    for (const SiblingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated in each round because the previous stored result has released the link.
        startedBySibling();
        frmPoster* f = chart(7, c.button);
        if (c.dialog) {
            dialogs.then(*c.dialog);
            dialogs.then(*c.dialog);
        }
        box->answer(vbmsg::vbYes);
        box->answer(vbmsg::vbNo);
        emit f->poster().LetterClick(c.row, c.col);
        ASSERT_EQ(box->shown().size(), 2u);
        EXPECT_EQ(box->shown()[0].prompt, c.prompt);
        EXPECT_EQ(box->shown()[0].buttons, kYesNoInformation);
        // The whole file is compared, so a new result has to replace that of the round before and
        // not add to it.
        EXPECT_EQ(siblingResult(), QString("FIELD=VA\r\nIDP=5\r\nIDV=7\r\n") + c.stored);
        EXPECT_EQ(gSiblingLink, nullptr);
        // Each confirmation asks its own dialog.
        EXPECT_EQ(dialogs.asked().size(), c.dialog ? 2u : 0u);
        // A click on caller 7's chart otherwise leaves it open; here storing the sibling's result
        // has closed it.
        EXPECT_FALSE(f->isLoaded());
    }
}

TEST_F(PosterResults, NoToTheSiblingStoresNothingKeepsTheLinkAndAsksForTheCaller) {
    const ScopedLocale locale(dotLocale());
    startedBySibling();
    frmPoster* f = chart(3, 0);
    // The No belongs to the sibling's question, which comes first, and the Yes to the caller's.
    box->answer(vbmsg::vbNo);
    box->answer(vbmsg::vbYes);
    emit f->poster().LetterClick(13, 1);
    EXPECT_EQ(box->shown().size(), 2u);
    EXPECT_FALSE(siblingResultWritten());
    EXPECT_NE(gSiblingLink, nullptr);
    EXPECT_EQ(examination.calls, (Calls{field("txtRef_od_av_value", "0.63"), shown("frmExamination")}));
}

TEST_F(PosterResults, ACancelledDialogForTheSiblingTakesTheWholeClickBack) {
    startedBySibling();
    frmPoster* f = chart(3, 1);
    // The first dialog is the sibling's. Cancelling it ends the whole handling, so the caller's
    // dialog is not asked and the list below holds one name.
    dialogs.then(ScriptedModals::cancel());
    emit f->poster().LetterClick(9, 1);
    EXPECT_EQ(dialogs.asked(), std::vector<QString>{"frmSelTestNumLetters"});
    EXPECT_TRUE(box->shown().empty());
    EXPECT_FALSE(siblingResultWritten());
    EXPECT_NE(gSiblingLink, nullptr);
    EXPECT_TRUE(examination.calls.empty());
    EXPECT_TRUE(f->isLoaded());
}

// Once the sibling's result has closed the chart, a cancelled second dialog still gives the caller back.
TEST_F(PosterResults, ACancelledDialogAfterTheSiblingsResultReturnsToTheCaller) {
    startedBySibling();
    frmPoster* f = chart(3, 1);
    // Two letters for the sibling's result, then a cancel for the caller's. The one message shown
    // is therefore the sibling's, and the caller gets its window back without a value.
    dialogs.then(lettersRead(2));
    dialogs.then(ScriptedModals::cancel());
    box->answer(vbmsg::vbYes);
    emit f->poster().LetterClick(9, 1);
    EXPECT_EQ(box->shown().size(), 1u);
    EXPECT_TRUE(siblingResultWritten());
    EXPECT_EQ(examination.calls, Calls{shown("frmExamination")});
    EXPECT_FALSE(f->isLoaded());
}

struct ExitCase {
    int32_t caller;
    // The recorder that must get a "show" entry, or nullptr when none may get a call.
    RecordingResultTarget PosterResults::*shownAgain;
};

// Esc and the exit item close the chart and show the caller again; the console and the main window show
// nothing more.
TEST_F(PosterResults, EscAndTheExitItemReturnToTheCaller) {
    // Caller 0 expects nothing here, although a result would send the console its follow-up entry.
    // Code 12 shows that an unknown caller returns to frmLowVision on this way out too.
    const ExitCase cases[] = {{0, nullptr},
                              {1, &PosterResults::examination},
                              {6, &PosterResults::examination},
                              {7, nullptr},
                              {8, &PosterResults::lowVision},
                              {11, &PosterResults::lowVision},
                              {12, &PosterResults::lowVision}};
    for (const ExitCase& c : cases) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(testing::Message() << "caller " << c.caller << (byKey ? " Esc" : " exit item"));
            frmPoster* f = chart(c.caller, 0);
            if (byKey) {
                QTest::keyClick(f->focusWidget() ? f->focusWidget() : f, Qt::Key_Escape);
            } else {
                f->menuItem("mnuEsci")->trigger();
                // Lets events queued by the menu item run before the window's state is checked.
                QApplication::processEvents();
            }
            EXPECT_FALSE(f->isLoaded());
            EXPECT_FALSE(f->isVisible());
            for (RecordingResultTarget PosterResults::*t :
                 {&PosterResults::examination, &PosterResults::lowVision, &PosterResults::console}) {
                // A nullptr matches no recorder, so for callers 0 and 7 all three lists must be
                // empty.
                const Calls expected =
                    t == c.shownAgain ? Calls{shown(qPrintable((this->*t).objectName()))} : Calls{};
                EXPECT_EQ((this->*t).calls, expected) << (this->*t).objectName().toStdString();
                (this->*t).calls.clear();
            }
            EXPECT_TRUE(box->shown().empty());
        }
    }
}

}  // namespace
