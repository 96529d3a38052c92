/*
 * Drives the editor window for one exercise through its own widgets and compares the record in
 * WizardEsercizi before and after. The window is given a position, shows that record, and keeps
 * edits in its widgets until the confirm button has passed its checks and writes them back. File
 * and colour choices come from answers queued in dialogs, and messages are collected in box.
 * Answers must therefore be queued before the click that asks for them, and box cleared before a
 * click whose messages are counted.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

#include "core/labels.h"
#include "exercisewindowtest.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmbrisvueexercise.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "support/fakesources.h"

namespace {

// The record as a comparable row.
struct Fields {
    QString fileName, description;
    int32_t backColor;
    QString fontName;
    int32_t fontSize, fontColor, rip, numDays, acc, spegn, durata;
    // The defaulted comparison takes in each member, so a field added here is compared at once,
    // provided fieldsOf() fills it too.
    bool operator==(const Fields&) const = default;
};

// Filled by position: the order must follow the members of Fields. Swapping two of the
// neighbouring integers would still compile and would make a failure name the wrong field.
Fields fieldsOf(const CEsercizio& e) {
    return {e.FileName(), e.Description(), e.BackColor(), e.FontName(), e.FontSize(), e.FontColor(),
            e.Rip(),      e.NumDays(),     e.Acc(),       e.Spegn(),    e.Durata()};
}

// GoogleTest finds this through the namespace of Fields and uses it for failed comparisons;
// without it the message would show raw bytes.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << f.fileName.toStdString() << " | " << f.description.toStdString() << " | " << f.backColor << " | "
        << f.fontName.toStdString() << " | " << f.fontSize << " | " << f.fontColor << " | " << f.rip << " | "
        << f.numDays << " | " << f.acc << " | " << f.spegn << " | " << f.durata;
}

// Puts three records in the list, with the fully filled one in the middle, so a write that lands
// on the wrong position shows up in a neighbour.
class ExerciseEditor : public ExerciseWindowTest {
protected:
    void SetUp() override {
        ExerciseWindowTest::SetUp();
        WizardEsercizi = std::make_shared<CEsercizi>();
        WizardEsercizi->add()->setDescription("prima");
        auto e = WizardEsercizi->add();
        // Only a path, with no file created here. Tests that expect a confirm to go through first
        // put in a path from textFile().
        e->setFileName("/dati/testi/parole.txt");
        e->setDescription("Seconda prova");
        e->setBackColor(vb::RGB(0, 0, 128));
        e->setFontSize(7);
        e->setFontColor(vb::RGB(255, 255, 0));
        e->setRip(12);
        e->setNumDays(4);
        e->setAcc(150);
        e->setSpegn(90);
        e->setDurata(20);
        WizardEsercizi->add()->setDescription("terza");
    }

    // The position is set before the window is shown and pending events are run, so the widgets
    // can be read as soon as this returns.
    frmBrisvueExercise* open(int32_t index) {
        auto* w = FormRegistry::form<frmBrisvueExercise>();
        w->setExIndex(index);
        w->show();
        QApplication::processEvents();
        return w;
    }

    static std::shared_ptr<CEsercizio> record(int32_t position) { return WizardEsercizi->item(position); }

    // Reads the colour the label is painted with. The number to be stored sits apart from it in
    // the label's tag, which is why tests look at both.
    static QColor swatchColor(const QLabel* swatch) { return swatch->palette().color(QPalette::Window); }
};

}  // namespace

TEST_F(ExerciseEditor, ShowsTheRecordAtItsPositionUnderItsCaptions) {
    frmBrisvueExercise* w = open(2);
    EXPECT_EQ(w->windowTitle(), GetLabel(121));
    EXPECT_EQ(w->Frame1->title(), GetLabel(142));
    EXPECT_EQ(w->Frame3->title(), "Font");
    EXPECT_EQ(w->Frame2->title(), "");
    EXPECT_EQ(w->Frame4->title(), GetLabel(133));
    const std::pair<QLabel*, int32_t> captions[] = {
        {w->lblFileName, 109}, {w->lblDesc, 108},      {w->lblBackground, 110}, {w->lblFontName, 111},
        {w->lblFontDim, 112},  {w->lblFontColor, 113}, {w->lblRip, 114},        {w->lblNumDays, 107},
        {w->lblAcc, 115},      {w->lblSpegn, 116},     {w->lblDurata, 117}};
    for (const auto& [label, id] : captions) {
        EXPECT_EQ(label->text(), GetLabel(id)) << label->objectName().toStdString();
        // Two empty texts would also compare equal above, so the caption must have some content as
        // well.
        EXPECT_FALSE(label->text().isEmpty()) << id;
    }
    // Button 0 cancels, button 1 confirms and button 2 is the help button, which the focus checks
    // further down use as a neutral place.
    EXPECT_EQ(w->cmd[0]->text(), GetLabel(147));
    EXPECT_EQ(w->cmd[1]->text(), GetLabel(120));
    EXPECT_EQ(w->cmd[2]->text(), "Help");

    EXPECT_EQ(w->lblFile->text(), "/dati/testi/parole.txt");
    EXPECT_EQ(w->txtDesc->text(), "Seconda prova");
    EXPECT_EQ(frmBrisvueExercise::tagOf(w->lblbackcolor), QString::number(vb::RGB(0, 0, 128)));
    EXPECT_EQ(swatchColor(w->lblbackcolor), QColor(0, 0, 128));
    EXPECT_EQ(w->cboFontList->count(), 1);
    EXPECT_EQ(w->cboFontList->currentText(), "Arial");
    EXPECT_EQ(w->txtDimFont->text(), "7");
    EXPECT_EQ(frmBrisvueExercise::tagOf(w->lblForecolor), QString::number(vb::RGB(255, 255, 0)));
    EXPECT_EQ(swatchColor(w->lblForecolor), QColor(255, 255, 0));
    EXPECT_EQ(w->txtRip->text(), "12");
    EXPECT_EQ(w->txtNumDays->text(), "4");
    EXPECT_EQ(w->txtAcc->text(), "150");
    EXPECT_EQ(w->txtSpegn->text(), "90");
    EXPECT_EQ(w->txtDurata->text(), "20");
    EXPECT_TRUE(box->shown().empty());
}

// The list becomes Arial, Verdana, Verdana. "Verdana" gives 1, the first of its two entries, while
// "verdana" differs in case and gives 0 like a name that is not there. A result of 0 therefore
// does not tell a match on Arial from no match.
TEST_F(ExerciseEditor, FontIndexIsTheFirstExactMatchElseTheFirstEntry) {
    frmBrisvueExercise* w = open(1);
    w->cboFontList->addItem("Verdana");
    w->cboFontList->addItem("Verdana");
    EXPECT_EQ(w->getFontIndex("Arial"), 0);
    EXPECT_EQ(w->getFontIndex("Verdana"), 1);
    EXPECT_EQ(w->getFontIndex("verdana"), 0);
    EXPECT_EQ(w->getFontIndex("Times New Roman"), 0);
}

// Confirm stores the font the list shows, not the one the record came with, so opening and
// confirming is enough to turn "Times New Roman" into "Arial".
TEST_F(ExerciseEditor, AFontNotInTheListShowsArialAndConfirmStoresIt) {
    const QString text = textFile("prova.txt");
    record(1)->setFileName(text);
    record(1)->setFontName("Times New Roman");
    frmBrisvueExercise* w = open(1);
    EXPECT_EQ(w->cboFontList->currentText(), "Arial");
    w->cmd[1]->click();
    settle();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(record(1)->FontName(), "Arial");
}

// Each check in its place: every later field is broken too, so only the earliest failure may speak.
TEST_F(ExerciseEditor, ChecksRunInTheirOrderWithTheirFocus) {
    struct Step {
        const char* name;
        int32_t label;
        std::function<void(frmBrisvueExercise*)> breakIt;
        // nullptr: the focus stays where it was.
        std::function<QWidget*(frmBrisvueExercise*)> focus;
    };
    // Listed in the order in which the window makes its checks; the loop below relies on that. The
    // two size steps use the same box, and whichever is applied last decides its text.
    const std::vector<Step> steps = {
        {"file", 124, [](auto* w) { w->lblFile->setText(""); }, nullptr},
        {"description", 144, [](auto* w) { w->txtDesc->setText(""); }, [](auto* w) { return w->txtDesc; }},
        {"font", 125, [](auto* w) { w->cboFontList->setCurrentIndex(-1); }, nullptr},
        {"size not numeric", 126, [](auto* w) { w->txtDimFont->setText("x"); },
         [](auto* w) { return w->txtDimFont; }},
        {"size below 3", 127, [](auto* w) { w->txtDimFont->setText("2"); },
         [](auto* w) { return w->txtDimFont; }},
        {"repetitions", 128, [](auto* w) { w->txtRip->setText("r"); }, [](auto* w) { return w->txtRip; }},
        {"days", 143, [](auto* w) { w->txtNumDays->setText("d"); }, [](auto* w) { return w->txtNumDays; }},
        {"on time", 129, [](auto* w) { w->txtAcc->setText("a"); }, [](auto* w) { return w->txtAcc; }},
        {"off time", 130, [](auto* w) { w->txtSpegn->setText(""); }, [](auto* w) { return w->txtSpegn; }},
        {"duration", 131, [](auto* w) { w->txtDurata->setText("1..2"); },
         [](auto* w) { return w->txtDurata; }},
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k].name);
        const Fields before = fieldsOf(*record(2));
        frmBrisvueExercise* w = open(2);
        // From the last to this one, so the size that is no number overrides the one below 3.
        for (size_t later = steps.size(); later-- > k;) {
            // For k = 4 the steps 9 down to 4 are applied and the size box ends with "2". For k =
            // 3 one more step follows and leaves "x" there, so the message about a non-numeric
            // size is the one due.
            steps[later].breakIt(w);
        }
        // Starts from a widget that none of the checks picks, so a moved focus can be told from
        // one left alone. click() itself does not move the focus.
        w->cmd[2]->setFocus();
        box->clear();
        w->cmd[1]->click();
        // Must be fatal: the expectations after it read the first message.
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(box->shown()[0].prompt, GetLabel(steps[k].label));
        EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
        EXPECT_EQ(box->shown()[0].title, "");
        QWidget* expected = steps[k].focus ? steps[k].focus(w) : w->cmd[2];
        EXPECT_EQ(w->focusWidget(), expected)
            << (w->focusWidget() ? w->focusWidget()->objectName().toStdString() : "none");
        EXPECT_TRUE(w->isVisible());
        // A refused confirm writes nothing at all, not even the fields that had already passed
        // their checks.
        EXPECT_EQ(fieldsOf(*record(2)), before);
        // Cancel unloads the window, so the next step opens one filled from the intact record and
        // not from the texts broken here.
        w->cmd[0]->click();
        settle();
    }
}

// Halves go to the even neighbour; only the font size has a lower bound, and a number beyond 32 bits
// is refused as no number.
TEST_F(ExerciseEditor, NumbersAreRoundedHalvesToEvenAndCheckedAtTheirLimits) {
    struct Case {
        // The object name used to find the line edit; it has to match one in the window, as the
        // result is used without a null check.
        const char* box;
        const char* text;
        bool comma;
        int32_t refusedWith;  // 0: stored
        int32_t stored;
    };
    // For the font size 2.5 becomes 2 and is refused as below 3, while 2.6 becomes 3 and is
    // stored; 3.5 and 4.5 both become 4. 2147483647 still fits, but 2147483647.5 would round to
    // one more and is refused as no number. The other boxes take zero and negative values, so -3.5
    // is stored as -4.
    const Case cases[] = {
        {"txtDimFont", "2", false, 127, 0},
        {"txtDimFont", "2.5", false, 127, 0},
        {"txtDimFont", "2.6", false, 0, 3},
        {"txtDimFont", "3", false, 0, 3},
        {"txtDimFont", "3.5", false, 0, 4},
        {"txtDimFont", "4.5", false, 0, 4},
        {"txtDimFont", "2,5", true, 127, 0},
        {"txtDimFont", "2,6", true, 0, 3},
        {"txtDimFont", "99999999999", false, 126, 0},
        {"txtDimFont", "2147483647", false, 0, 2147483647},
        {"txtDimFont", "2147483647.5", false, 126, 0},
        {"txtRip", "0", false, 0, 0},
        {"txtRip", "-3.5", false, 0, -4},
        {"txtRip", "-2147483649", false, 128, 0},
        {"txtNumDays", "6,5", true, 0, 6},
        {"txtNumDays", "1e12", false, 143, 0},
        {"txtAcc", "0.5", false, 0, 0},
        {"txtSpegn", "1.5", false, 0, 2},
        {"txtDurata", "-1", false, 0, -1},
        {"txtDurata", "3000000000", false, 131, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        ScopedLocale locale(c.comma ? commaLocale() : dotLocale());
        // The file check comes first and would otherwise be able to hide the number under test.
        // Values stored by earlier cases stay in the record, which is why the comparison row is
        // taken anew each time.
        record(2)->setFileName(textFile("prova.txt"));
        const Fields before = fieldsOf(*record(2));
        frmBrisvueExercise* w = open(2);
        w->findChild<QLineEdit*>(c.box)->setText(c.text);
        box->clear();
        w->cmd[1]->click();
        settle();
        if (c.refusedWith) {
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(c.refusedWith));
            EXPECT_EQ(fieldsOf(*record(2)), before);
            // A refusal leaves the window open, so it is closed here before the next case; after a
            // stored value it has closed itself.
            w->cmd[0]->click();
            settle();
            continue;
        }
        // The streamed part is evaluated only when the expectation fails, so reading the first
        // message of an empty list does not happen.
        EXPECT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
        const QString name = c.box;
        const CEsercizio& e = *record(2);
        // The last branch takes any name not listed before it, so a new box in the table needs a
        // branch of its own.
        const int32_t value = name == "txtDimFont"   ? e.FontSize()
                              : name == "txtRip"     ? e.Rip()
                              : name == "txtNumDays" ? e.NumDays()
                              : name == "txtAcc"     ? e.Acc()
                              : name == "txtSpegn"   ? e.Spegn()
                                                     : e.Durata();
        EXPECT_EQ(value, c.stored);
    }
}

TEST_F(ExerciseEditor, ConfirmWritesEveryFieldBackAndCloses) {
    const QString text = textFile("nuovo.txt");
    frmBrisvueExercise* w = open(2);
    // Becomes null once the window is destroyed, whereas the plain pointer would be left dangling
    // after the confirm.
    QPointer<frmBrisvueExercise> alive = w;
    // Answers are used up in the order queued: the file for Command1, the first colour for the
    // background under Command2, the second for the text under Command3.
    dialogs->files.push_back(text);
    dialogs->colors.push_back(vb::RGB(10, 20, 30));
    dialogs->colors.push_back(vb::RGB(200, 100, 50));
    w->Command1->click();
    w->Command2->click();
    w->Command3->click();
    EXPECT_EQ(w->lblFile->text(), text);
    EXPECT_EQ(swatchColor(w->lblbackcolor), QColor(10, 20, 30));
    EXPECT_EQ(frmBrisvueExercise::tagOf(w->lblForecolor), QString::number(vb::RGB(200, 100, 50)));
    ASSERT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(dialogs->asked[0].kind, "open");
    EXPECT_EQ(dialogs->asked[0].filter, "Text (*.txt *.dat)");
    EXPECT_EQ(dialogs->asked[1].kind, "color");
    w->txtDesc->setText("Nuova descrizione");
    w->txtDimFont->setText("9");
    w->txtRip->setText("11");
    w->txtNumDays->setText("3");
    w->txtAcc->setText("70");
    w->txtSpegn->setText("60");
    w->txtDurata->setText("25");
    w->cmd[1]->click();
    settle();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_TRUE(alive.isNull());
    const Fields expected = {
        text, "Nuova descrizione", vb::RGB(10, 20, 30), "Arial", 9, vb::RGB(200, 100, 50), 11, 3, 70, 60, 25};
    EXPECT_EQ(fieldsOf(*record(2)), expected);
    // The records on both sides must keep their descriptions; a write one position off would
    // change one of them.
    EXPECT_EQ(record(1)->Description(), "prima");
    EXPECT_EQ(record(3)->Description(), "terza");
}

// Both kinds of change are tried, choices made in dialogs and typed text, since neither may reach
// the record before a confirm.
TEST_F(ExerciseEditor, CancelLeavesTheRecordUntouched) {
    const Fields before = fieldsOf(*record(2));
    frmBrisvueExercise* w = open(2);
    QPointer<frmBrisvueExercise> alive = w;
    dialogs->files.push_back(textFile("altro.txt"));
    dialogs->colors.push_back(vb::RGB(1, 2, 3));
    w->Command1->click();
    w->Command2->click();
    w->txtDesc->setText("cambiata");
    w->txtRip->setText("99");
    w->cmd[0]->click();
    settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(fieldsOf(*record(2)), before);
    EXPECT_TRUE(box->shown().empty());
}

// No answers are queued, so the three dialogs count as cancelled. The background is 0 to show that
// black survives as a colour of its own and is not taken for an absent one.
TEST_F(ExerciseEditor, CancelledChoicesChangeNothingAndColoursAreKept) {
    record(2)->setBackColor(0);
    record(2)->setFileName(textFile("tenuto.txt"));
    frmBrisvueExercise* w = open(2);
    EXPECT_EQ(swatchColor(w->lblbackcolor), QColor(0, 0, 0));
    w->Command1->click();
    w->Command2->click();
    w->Command3->click();
    EXPECT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(w->lblFile->text(), folder.file("tenuto.txt"));
    EXPECT_EQ(frmBrisvueExercise::tagOf(w->lblbackcolor), "0");
    EXPECT_EQ(swatchColor(w->lblbackcolor), QColor(0, 0, 0));
    w->cmd[1]->click();
    settle();
    EXPECT_TRUE(box->shown().empty());
    EXPECT_EQ(record(2)->BackColor(), 0);
    EXPECT_EQ(record(2)->FontColor(), vb::RGB(255, 255, 0));
}

// The record held dark blue and yellow before, so 0 and 16777215 afterwards can only be the
// fallback for an unreadable tag, not old values left in place.
TEST_F(ExerciseEditor, AColourTagThatIsNoNumberStoresBlackAndWhite) {
    record(2)->setFileName(textFile("prova.txt"));
    frmBrisvueExercise* w = open(2);
    w->lblbackcolor->setProperty("Tag", "nero");
    w->lblForecolor->setProperty("Tag", "");
    w->cmd[1]->click();
    settle();
    EXPECT_EQ(record(2)->BackColor(), 0);
    EXPECT_EQ(record(2)->FontColor(), 16777215);
}

TEST_F(ExerciseEditor, ANewRecordOfTheWizardAsksForItsFileFirst) {
    frmBrisvueExercise* w = open(1);
    // Record 1 has no file name either, so two checks would fail here; a single message, the one
    // about the file, shows which comes first.
    w->txtDesc->setText("");
    w->cmd[1]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(124));
}
