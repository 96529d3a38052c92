/*
 * Drives the wizard that builds a set of exercises, from asking how many there are to writing the
 * ini file and copying the texts next to it. The window has two states: idle, with an empty grid
 * and list, and editing, where row r of the grid shows record r of WizardEsercizi. New leads to
 * editing; Cancel and a completed save lead back, while a refused, cancelled or failed save stays
 * there. Dialog answers are queued before the click that uses them, and box collects the messages.
 * The helpers need open() to have run, since it sets the window they work on.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/ccrypt.h"
#include "core/labels.h"
#include "exercisewindowtest.h"
#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "lowvision/frmbrisvueexercise.h"
#include "lowvision/frmbrisvuewizard.h"
#include "lowvision/wizardgriddelegate.h"
#include "lowvision/wizardgridmodel.h"
#include "platform/cp1252.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "support/fakesources.h"
#include "support/realsavedialog.h"
#include "support/scopedhome.h"
#include "support/scriptedmodals.h"

namespace {

// Appended to a label both in the question and in its refusal; a test below makes sure those
// labels end with a blank.
const QString kUpToTwelve = QStringLiteral("12 !!");

class Wizard : public ExerciseWindowTest {
protected:
    frmBrisvueWizard* open() {
        w = FormRegistry::form<frmBrisvueWizard>();
        w->show();
        QApplication::processEvents();
        return w;
    }

    // New with that answer of the input box (cancelled when none).
    void newSet(std::optional<QString> answer) {
        // Queued first, because the click asks for the number and finishes its work before it
        // returns.
        dialogs->inputs.push_back(std::move(answer));
        w->cmd[1]->click();
    }

    // Tests count rows from 1, like the positions in the list, while the model counts from 0.
    // Columns are the same in both.
    QModelIndex cell(int row, int column) const { return w->VSFlexGrid1->model()->index(row - 1, column); }
    QString text(int row, int column) const { return cell(row, column).data().toString(); }
    int rows() const { return w->VSFlexGrid1->model()->rowCount(); }

    // The colour drawn in a cell, away from its cell button.
    QColor drawn(int row, int column) const {
        // Looks at painted pixels rather than model data, so it also covers the delegate. The cell
        // has to be inside the visible part of the grid.
        const QImage image = w->VSFlexGrid1->viewport()->grab().toImage();
        const QRect r = w->VSFlexGrid1->visualRect(cell(row, column));
        return image.pixelColor(r.left() + 3, r.center().y());
    }

    // A person's typing: the cell made current, the text typed over it, Enter.
    void type(int row, int column, const QString& typed) {
        // The first key goes to the grid, which opens an editor already holding it; the rest is
        // typed there, and Enter commits. When a cell opens no editor the rest is dropped. The
        // text must not be empty, as its first character is read unchecked.
        QTableView* grid = w->VSFlexGrid1;
        grid->setCurrentIndex(cell(row, column));
        QTest::keyClick(grid, typed.at(0).toLatin1());
        if (QWidget* editor = grid->indexWidget(cell(row, column))) {
            QTest::keyClicks(editor, typed.mid(1));
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QApplication::processEvents();
    }

    // The button's place is computed from the cell alone, so this also clicks where a button would
    // be in columns that have none. The click goes to the viewport, which is where an item view
    // takes its mouse events.
    void clickCellButton(int row, int column) {
        const QRect r = WizardGridDelegate::buttonRect(w->VSFlexGrid1->visualRect(cell(row, column)));
        QTest::mouseClick(w->VSFlexGrid1->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }

    // Which of the buttons 1 to 6 are on.
    std::set<int> enabledButtons() const {
        std::set<int> on;
        for (int i = 1; i <= 6; ++i) {
            if (w->cmd[i]->isEnabled()) {
                on.insert(i);
            }
        }
        return on;
    }

    // Only New (1), Close (2) and Help (5) can be pressed. The word check has to be cleared as
    // well as disabled, or a tick from one set would carry over into the next.
    void expectIdle() const {
        EXPECT_EQ(enabledButtons(), (std::set<int>{1, 2, 5}));
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(WizardEsercizi->count(), 0);
        EXPECT_FALSE(w->chkCheckjWordEnabled->isEnabled());
        EXPECT_FALSE(w->chkCheckjWordEnabled->isChecked());
    }
    // Edit (3), Cancel (4), Help (5) and Confirm (6) are on; New and Close stay off until the set
    // is saved or cancelled. Grid and list must agree on the count.
    void expectEditing(int count) const {
        EXPECT_EQ(enabledButtons(), (std::set<int>{3, 4, 5, 6}));
        EXPECT_EQ(rows(), count);
        EXPECT_EQ(WizardEsercizi->count(), count);
        EXPECT_TRUE(w->chkCheckjWordEnabled->isEnabled());
    }

    frmBrisvueWizard* w = nullptr;
};

}  // namespace

TEST_F(Wizard, OpensIdleWithItsCaptionsAndColumns) {
    WizardEsercizi = std::make_shared<CEsercizi>();
    // Holding the first list keeps its address in use, so a different pointer after opening really
    // means a new list.
    const std::shared_ptr<CEsercizi> earlier = WizardEsercizi;
    earlier->add();
    open();
    EXPECT_NE(WizardEsercizi, earlier);
    EXPECT_EQ(w->windowTitle(), "Veltrix ( Ver. 2.0.2 )");
    expectIdle();
    EXPECT_EQ(w->lblFont->text(), GetLabel(132));
    EXPECT_EQ(w->lblDuration->text(), GetLabel(133));
    EXPECT_EQ(w->chkCheckjWordEnabled->text(), GetLabel(158));
    // Label numbers for buttons 1 to 6, read at i - 1; the 0 stands for the help button, whose
    // text is fixed.
    const int32_t buttonLabels[] = {145, 146, 118, 147, 0, 120};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(w->cmd[i]->text(), buttonLabels[i - 1] ? GetLabel(buttonLabels[i - 1]) : "Help") << i;
    }
    const int32_t headers[] = {0, 134, 135, 110, 136, 138, 137, 114, 123, 139, 140, 141};
    // Divided by 15 to get pixels, so 1605 means 107. This is a minimum, since a translated header
    // may need more room.
    const int widths[] = {450, 1605, 1650, 1200, 930, 840, 675, 1110, 1245, 1215, 1350, 1350};
    const QAbstractItemModel* model = w->VSFlexGrid1->model();
    ASSERT_EQ(model->columnCount(), 12);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("N°"));
    for (int c = 1; c < 12; ++c) {
        QString expected = GetLabel(headers[c]);
        ASSERT_FALSE(expected.isEmpty()) << c;
        if (c == 3 || c == 5) {
            // Makes sure there is a blank to turn into a line break; otherwise the two wrapped
            // headers would pass without being tested.
            ASSERT_TRUE(expected.contains(' ')) << c;
            expected.replace(' ', '\n');
        }
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), expected) << c;
    }
    // The design width, or its header's where the header needs more.
    const QHeaderView* header = w->VSFlexGrid1->horizontalHeader();
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(w->VSFlexGrid1->columnWidth(c), std::max(widths[c] / 15, header->sectionSizeHint(c))) << c;
    }
    // The group captions stand over their columns.
    const auto left = [&](int c) {
        // Section positions are relative to the header, so they are mapped into the window before
        // being compared with the labels above the grid.
        return header->mapTo(w, QPoint(header->sectionViewportPosition(c), 0)).x();
    };
    EXPECT_EQ(w->lblFont->mapTo(w, QPoint(0, 0)).x(), left(4));
    // The font caption covers columns 4 to 6, up to the left edge of column 7. For the duration
    // caption only the start at column 9 is checked.
    EXPECT_EQ(w->lblFont->width(), left(7) - left(4));
    EXPECT_EQ(w->lblDuration->mapTo(w, QPoint(0, 0)).x(), left(9));
    EXPECT_TRUE(box->shown().empty());
}

// The labels the input box and its refusal end with a blank, before the "12".
TEST_F(Wizard, TheCountLabelsEndWithABlankInEveryLanguage) {
    for (const char* code : {"IT", "EN"}) {
        gLangCode = code;
        for (int32_t id : {148, 149}) {
            EXPECT_TRUE(GetLabel(id).endsWith(' ')) << code << " " << id;
            // A label made of nothing but blanks would satisfy the check before this one.
            EXPECT_GT(GetLabel(id).trimmed().size(), 0) << code << " " << id;
        }
    }
}

TEST_F(Wizard, NewTakesOneToTwelveExercisesAndRefusesEveryOtherAnswer) {
    struct Case {
        std::optional<QString> answer;
        bool comma;
        int count;  // 0: refused
    };
    // The answer is rounded first, halves to the even neighbour, and then held against 1 to 12. So
    // "12.5" gives 12 and passes, "12.6" gives 13 and is refused, "0.5" gives 0 and is refused,
    // and "0.6" gives 1. A cancelled input box gets the same refusal as a wrong number.
    const Case cases[] = {
        {"6", false, 6},
        {"12", false, 12},
        {"1", false, 1},
        {" 3 ", false, 3},
        {"0", false, 0},
        {"13", false, 0},
        {"-1", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {std::nullopt, false, 0},
        {"12.5", false, 12},
        {"12.6", false, 0},
        {"0.5", false, 0},
        {"0.6", false, 1},
        {"1.5", false, 2},
        {"2,5", true, 2},
        {"12,6", true, 0},
        {"99999999999", false, 0},
        {"-99999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? "'" + c.answer->toStdString() + "'" : std::string("cancelled"));
        ScopedLocale locale(c.comma ? commaLocale() : dotLocale());
        open();
        box->clear();
        dialogs->inputsAsked.clear();
        newSet(c.answer);
        ASSERT_EQ(dialogs->inputsAsked.size(), 1u);
        EXPECT_EQ(dialogs->inputsAsked[0].prompt, GetLabel(149) + kUpToTwelve);
        EXPECT_EQ(dialogs->inputsAsked[0].proposed, "6");
        EXPECT_EQ(dialogs->inputsAsked[0].title, "");
        if (c.count == 0) {
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(148) + kUpToTwelve);
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            expectIdle();
        } else {
            EXPECT_TRUE(box->shown().empty());
            expectEditing(c.count);
            EXPECT_EQ(text(c.count, 0), QString::number(c.count));
        }
        // After an accepted number Cancel throws the set away. After a refusal the window is idle,
        // where Cancel is disabled and a click on it would do nothing, so Close is used.
        w->cmd[c.count ? 4 : 2]->click();
        settle();
    }
}

TEST_F(Wizard, ANewSetShowsItsRecordsWithTheColoursDrawn) {
    open();
    newSet("3");
    expectEditing(3);
    EXPECT_FALSE(w->chkCheckjWordEnabled->isChecked());
    EXPECT_EQ(w->VSFlexGrid1->currentIndex(), cell(1, 1));
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        // One entry per column. The colour columns 3 and 6 carry no text, and the last three hold
        // duration, on time and off time, an order that differs from that of the record's fields.
        const QString expected[] = {QString::number(r),
                                    "",
                                    GetLabel(142) + " " + QString::number(r),
                                    "",
                                    "Arial",
                                    "3",
                                    "",
                                    "30",
                                    "5",
                                    "30",
                                    "50",
                                    "50"};
        for (int c = 0; c < 12; ++c) {
            EXPECT_EQ(text(r, c), expected[c]) << c;
        }
        // A background stored as 0 is painted as (1, 1, 1), while the record itself keeps 0, as
        // checked a little further down.
        EXPECT_EQ(drawn(r, 3), QColor(1, 1, 1));
        EXPECT_EQ(drawn(r, 6), QColor(255, 255, 255));
        EXPECT_EQ(WizardEsercizi->item(r)->BackColor(), 0);
        EXPECT_EQ(WizardEsercizi->item(r)->Description(), GetLabel(142) + " " + QString::number(r));
    }
    EXPECT_EQ(cell(1, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(Wizard, TypedNumbersAreCheckedPerColumnAndStoredRounded) {
    struct Case {
        int column;
        const char* typed;
        bool comma;
        int32_t refusedWith;  // 0: stored
        int32_t stored;
    };
    // Text that is no number, or one too large, gets the column's own message, while a number that
    // rounds below 1 gets 155. "0.5" in column 5 becomes 0 and is refused, "0.6" becomes 1 and is
    // stored. Column 9 has no lower bound and takes -5. The size may be 1 or 2 here, although the
    // editor window asks for at least 3.
    const Case cases[] = {
        {5, "2", false, 0, 2},
        {5, "1", false, 0, 1},
        {5, "0", false, 155, 0},
        {5, "x", false, 126, 0},
        {5, "2.5", false, 0, 2},
        {5, "3,5", true, 0, 4},
        {5, "0.5", false, 155, 0},
        {5, "0.6", false, 0, 1},
        {5, "99999999999", false, 126, 0},
        {7, "25", false, 0, 25},
        {7, "0", false, 155, 0},
        {7, "y", false, 128, 0},
        {8, "7", false, 0, 7},
        {8, "-2", false, 155, 0},
        {8, "z", false, 143, 0},
        {9, "-5", false, 0, -5},
        {9, "0", false, 0, 0},
        {9, "q", false, 131, 0},
        {9, "5000000000", false, 131, 0},
        {10, "120", false, 0, 120},
        {10, "0", false, 155, 0},
        {10, "a", false, 129, 0},
        {11, "80", false, 0, 80},
        {11, "0.4", false, 155, 0},
        {11, "b", false, 130, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " '" + c.typed + "'");
        ScopedLocale locale(c.comma ? commaLocale() : dotLocale());
        open();
        newSet("3");
        box->clear();
        // Remembered because a refused entry has to leave the old text in the cell.
        const QString before = text(2, c.column);
        type(2, c.column, c.typed);
        // Maps a grid column to the record's field; column 11 falls to the default branch, so
        // another numeric column would need its own case.
        const auto value = [&](int row) {
            const CEsercizio& e = *WizardEsercizi->item(row);
            switch (c.column) {
                case 5:
                    return e.FontSize();
                case 7:
                    return e.Rip();
                case 8:
                    return e.NumDays();
                case 9:
                    return e.Durata();
                case 10:
                    return e.Acc();
                default:
                    return e.Spegn();
            }
        };
        if (c.refusedWith) {
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(c.refusedWith));
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
            EXPECT_EQ(text(2, c.column), before);
        } else {
            EXPECT_TRUE(box->shown().empty()) << box->shown()[0].prompt.toStdString();
            EXPECT_EQ(value(2), c.stored);
            EXPECT_EQ(text(2, c.column), QString::number(c.stored));
        }
        // The rows above and below must still show what their records hold, whether the entry was
        // taken or refused.
        EXPECT_EQ(QString::number(value(1)), text(1, c.column));
        EXPECT_EQ(QString::number(value(3)), text(3, c.column));
        w->cmd[4]->click();
        settle();
    }
}

TEST_F(Wizard, TheFontNameIsNotEditedAndOtherTypedTextIsNotStored) {
    open();
    newSet("2");
    QTableView* grid = w->VSFlexGrid1;
    grid->setCurrentIndex(cell(1, 4));
    QTest::keyClick(grid, 'T');
    QTest::keyClick(grid, Qt::Key_F2);
    // Neither a typed letter nor F2 may open an editor in the font name column.
    EXPECT_EQ(grid->indexWidget(cell(1, 4)), nullptr);
    EXPECT_EQ(text(1, 4), "Arial");

    const std::shared_ptr<CEsercizio> e = WizardEsercizi->item(1);
    for (int column : {1, 2, 3, 6}) {
        SCOPED_TRACE(column);
        const QString before = text(1, column);
        grid->setCurrentIndex(cell(1, column));
        QTest::keyClick(grid, 'a');
        QWidget* editor = grid->indexWidget(cell(1, column));
        // These columns do open an editor. That has to be proved first, or the unchanged text
        // afterwards would only show that no key arrived.
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "bc");
        // Enter commits the typed text, and it is at this point that the grid must drop it and
        // keep the old cell.
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(text(1, column), before);
    }
    EXPECT_TRUE(e->FileName().isEmpty());
    EXPECT_EQ(e->Description(), GetLabel(142) + " 1");
    EXPECT_EQ(e->BackColor(), 0);
    EXPECT_EQ(e->FontColor(), 16777215);
    EXPECT_EQ(e->FontName(), "Arial");
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(Wizard, CellButtonsStoreThePathAndTheColours) {
    open();
    newSet("3");
    const QString path = textFile("parole2.txt");
    // The queued path is handed out by the file dialog that the button in column 1 opens. It must
    // reach both the record and the cell of row 2, and no other row.
    dialogs->files.push_back(path);
    clickCellButton(2, 1);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, "open");
    EXPECT_EQ(dialogs->asked[0].filter, "Text (*.txt *.dat)");
    EXPECT_EQ(WizardEsercizi->item(2)->FileName(), path);
    EXPECT_EQ(text(2, 1), path);
    EXPECT_TRUE(WizardEsercizi->item(1)->FileName().isEmpty());

    dialogs->colors.push_back(vb::RGB(10, 200, 30));
    clickCellButton(3, 3);
    dialogs->colors.push_back(vb::RGB(250, 0, 5));
    clickCellButton(1, 6);
    EXPECT_EQ(WizardEsercizi->item(3)->BackColor(), vb::RGB(10, 200, 30));
    EXPECT_EQ(WizardEsercizi->item(1)->FontColor(), vb::RGB(250, 0, 5));
    EXPECT_EQ(drawn(3, 3), QColor(10, 200, 30));
    EXPECT_EQ(drawn(1, 6), QColor(250, 0, 5));
    // Rows whose colour was not chosen still show their default, so a choice repaints its own row
    // and not the whole column.
    EXPECT_EQ(drawn(2, 3), QColor(1, 1, 1));
    EXPECT_EQ(drawn(1, 3), QColor(1, 1, 1));

    // Cancelled dialogs change nothing and say nothing.
    for (int column : {1, 3, 6}) {
        clickCellButton(2, column);
    }
    // One file and two colours were asked for before, and the three cancelled dialogs bring the
    // count to six. It must still be six after the clicks on columns 2 and 5.
    EXPECT_EQ(dialogs->asked.size(), 6u);
    EXPECT_EQ(WizardEsercizi->item(2)->FileName(), path);
    EXPECT_EQ(WizardEsercizi->item(2)->BackColor(), 0);
    EXPECT_EQ(WizardEsercizi->item(2)->FontColor(), 16777215);
    // A click on a cell of another column opens nothing.
    clickCellButton(2, 2);
    clickCellButton(2, 5);
    EXPECT_EQ(dialogs->asked.size(), 6u);
    EXPECT_TRUE(box->shown().empty());
}

TEST_F(Wizard, ConfirmListsEveryIncompleteRowInOneMessageAndSavesNothing) {
    open();
    newSet("3");
    w->cmd[6]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    // One line for each thing still needed, in row order, with a line break after the last one
    // too.
    EXPECT_EQ(box->shown()[0].prompt, "ES N° 1 : " + GetLabel(124) + "\nES N° 2 : " + GetLabel(124) +
                                          "\nES N° 3 : " + GetLabel(124) + "\n");
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbCritical);
    EXPECT_TRUE(dialogs->asked.empty());

    // Row 1 becomes complete, row 2 lacks both file and description and so gets two lines, file
    // first, and row 3 lacks only the description. The records are changed directly, without
    // touching the grid, which shows that the check reads the list.
    WizardEsercizi->item(1)->setFileName(textFile("uno.txt"));
    WizardEsercizi->item(2)->setDescription("");
    WizardEsercizi->item(3)->setFileName(textFile("tre.txt"));
    WizardEsercizi->item(3)->setDescription("");
    box->clear();
    w->cmd[6]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, "ES N° 2 : " + GetLabel(124) + "\nES N° 2 : " + GetLabel(144) +
                                          "\nES N° 3 : " + GetLabel(144) + "\n");
    EXPECT_TRUE(dialogs->asked.empty());
    expectEditing(3);
}

// Starts in editing with two complete rows. The texts lie in one folder and the set is saved into
// another, so a copy can be told from its source.
class WizardSave : public Wizard {
protected:
    void SetUp() override {
        Wizard::SetUp();
        // A fatal failure here keeps the test body from running on folders that do not exist.
        ASSERT_TRUE(QDir(folder.path()).mkpath("brisvuedata"));
        ASSERT_TRUE(QDir(folder.path()).mkpath("out"));
        open();
        newSet("2");
        for (int r = 1; r <= 2; ++r) {
            // The byte 0xE8 followed by a line end is not valid UTF-8, so a copy that went through
            // text decoding would change it. The row number at the end tells the two files apart.
            dialogs->files.push_back(textFile(QStringLiteral("brisvuedata/testo%1.txt").arg(r),
                                              QByteArray("riga \xe8\r\n") + QByteArray::number(r)));
            clickCellButton(r, 1);
        }
        // Forgets the two file choices made above, so the tests can count dialogs from the save
        // onwards.
        dialogs->asked.clear();
    }
    QString out(const QString& name) const { return folder.file("out/" + name); }
};

TEST_F(WizardSave, ConfirmWritesTheFileCopiesTheTextsAndReturnsToIdle) {
    const ScopedHome home(false);
    w->chkCheckjWordEnabled->setChecked(true);
    dialogs->files.push_back(out("Brisvue.ini"));
    w->cmd[6]->click();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, "save");
    EXPECT_EQ(dialogs->asked[0].folder, home.path());
    EXPECT_EQ(dialogs->asked[0].name, "Brisvue.ini");
    EXPECT_EQ(dialogs->asked[0].filter, "ini (*.ini)");

    QFile file(out("Brisvue.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QString> written = Cp1252::decode(file.readAll());
    ASSERT_TRUE(written);
    const QStringList lines = written->split("\r\n");
    EXPECT_TRUE(lines.contains("NUMEX=2"));
    EXPECT_TRUE(lines.contains("WORDCHECKENABLED=1"));
    const CCrypt crypt;
    for (int r = 1; r <= 2; ++r) {
        const int at = int(lines.indexOf(QStringLiteral("[ES_%1]").arg(r)));
        ASSERT_GE(at, 0) << r;
        // The keys follow their section heading in the fixed order A to L, so A is one line below
        // it and L twelve. The file name is stored without its folder, and the values are passed
        // through Crypt() before they are written.
        EXPECT_EQ(lines[at + 1], "A=" + crypt.Crypt(QStringLiteral("testo%1.txt").arg(r))) << r;
        EXPECT_EQ(lines[at + 2], "B=" + crypt.Crypt(GetLabel(142) + " " + QString::number(r))) << r;
        EXPECT_EQ(lines[at + 12], "L=" + crypt.Crypt("0")) << r;
        // The text lies beside the ini file under its bare name, the same name that key A holds.
        QFile copy(out(QStringLiteral("testo%1.txt").arg(r)));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << r;
        EXPECT_EQ(copy.readAll(), QByteArray("riga \xe8\r\n") + QByteArray::number(r));
    }
    // A section beyond the two exercises is written as well, and its value is left empty rather
    // than encrypted.
    EXPECT_EQ(lines[lines.indexOf("[ES_3]") + 1], "A=");

    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(150));
    EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly);
    // A completed save clears the set but leaves the window open, ready for the next one.
    expectIdle();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WizardSave, TheWordCheckIsWrittenAsZeroWhenNotTicked) {
    dialogs->files.push_back(out("Set.ini"));
    w->cmd[6]->click();
    QFile file(out("Set.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match the whole line, not the beginning of a longer
    // value.
    EXPECT_TRUE(file.readAll().contains("\r\nWORDCHECKENABLED=0\r\n"));
}

TEST_F(WizardSave, AFailedOrCancelledSaveKeepsTheSetAndTheEditingState) {
    struct Case {
        const char* name;
        std::optional<QString> target;
        bool message;
    };
    folder.writeFile("afile", "x");
    // The same set goes through all three cases, so each one also shows that the failure before it
    // left the set fit to be saved again. Cancelling is silent; the two targets that cannot be
    // written give one message each.
    const Case cases[] = {
        {"cancelled", std::nullopt, false},
        {"missing folder", folder.file("missing/Brisvue.ini"), true},
        {"folder is a file", folder.file("afile/Brisvue.ini"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->clear();
        dialogs->files.push_back(c.target);
        w->cmd[6]->click();
        EXPECT_EQ(box->shown().size(), c.message ? 1u : 0u);
        for (const auto& shown : box->shown()) {
            EXPECT_NE(shown.prompt, GetLabel(150));
        }
        expectEditing(2);
        EXPECT_EQ(text(1, 1), folder.file("brisvuedata/testo1.txt"));
    }
    // A save into a folder that does not exist must not create it.
    EXPECT_FALSE(QFile::exists(folder.file("missing/Brisvue.ini")));
}

TEST_F(WizardSave, ATextThatCannotBeCopiedKeepsTheEditingStateToSaveAgain) {
    // The row keeps its path, so the check for incomplete rows still passes and the failure comes
    // only when the text is copied.
    ASSERT_TRUE(QFile::remove(folder.file("brisvuedata/testo2.txt")));
    dialogs->files.push_back(out("Brisvue.ini"));
    w->cmd[6]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_NE(box->shown()[0].prompt, GetLabel(150));
    EXPECT_TRUE(box->shown()[0].prompt.contains("testo2.txt")) << box->shown()[0].prompt.toStdString();
    expectEditing(2);

    // With the text back in place the same target is used again, so whatever the first attempt
    // left in that folder must not stop the second.
    textFile("brisvuedata/testo2.txt");
    box->clear();
    dialogs->files.push_back(out("Brisvue.ini"));
    w->cmd[6]->click();
    ASSERT_EQ(box->shown().size(), 1u);
    EXPECT_EQ(box->shown()[0].prompt, GetLabel(150));
    expectIdle();
}

TEST_F(Wizard, CancelDiscardsTheSetAndCloseUnloads) {
    open();
    newSet("4");
    // Ticked on purpose: the idle check after Cancel expects the box to be cleared again.
    w->chkCheckjWordEnabled->setChecked(true);
    w->cmd[4]->click();
    expectIdle();
    newSet("2");
    expectEditing(2);
    EXPECT_EQ(text(2, 2), GetLabel(142) + " 2");
    w->cmd[4]->click();
    QPointer<frmBrisvueWizard> alive = w;
    w->cmd[2]->click();
    // The window is gone only after pending events have run; before that the pointer could still
    // be set.
    settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_FALSE(FormRegistry::isLoaded<frmBrisvueWizard>());
}

TEST_F(Wizard, EditOpensTheEditorOnTheCurrentRowAndRedrawsIt) {
    open();
    newSet("3");
    w->VSFlexGrid1->setCurrentIndex(cell(2, 7));
    // The editor is modal, so the click on Edit returns only once it has closed. What is to be
    // done inside it must be lined up beforehand.
    ScriptedModals modals;
    int32_t shownIndex = 0;
    modals.then([&](QDialog* d) {
        auto* editor = qobject_cast<frmBrisvueExercise*>(d);
        // A fatal assertion leaves only this lambda, not the test, which is why the index is
        // carried out and checked afterwards.
        ASSERT_NE(editor, nullptr);
        shownIndex = editor->ExIndex();
        // The new record has no file yet, and the editor would refuse to confirm without one.
        dialogs->files.push_back(textFile("scelto.txt"));
        editor->Command1->click();
        editor->txtRip->setText("44");
        dialogs->colors.push_back(vb::RGB(0, 128, 0));
        editor->Command2->click();
        editor->cmd[1]->click();
    });
    // The wizard, shown modal by the test, is the modal window again once the editor has closed.
    modals.then([](QDialog*) {});
    w->cmd[3]->click();
    settle();
    ASSERT_FALSE(modals.asked().empty());
    EXPECT_EQ(modals.asked()[0], "frmBrisvueExercise");
    // The editor gets the position of the current row, counted from 1; the column the cursor is in
    // plays no part.
    EXPECT_EQ(shownIndex, 2);
    EXPECT_EQ(WizardEsercizi->item(2)->Rip(), 44);
    EXPECT_EQ(text(2, 7), "44");
    EXPECT_EQ(text(2, 1), folder.file("scelto.txt"));
    EXPECT_EQ(drawn(2, 3), QColor(0, 128, 0));
    // Row 1 keeps its default, so the edit went to the chosen row alone.
    EXPECT_EQ(text(1, 7), "30");
    EXPECT_TRUE(box->shown().empty());
    expectEditing(3);
}

// A set named without ".ini" over a file that is there: the dialog asks first. No keeps that file byte for
// byte, copies no text beside it and leaves the set in editing; Yes writes the set.
TEST_F(WizardSave, ANameTypedWithoutItsExtensionOverAFileThereIsAskedAbout) {
    const ScopedHome home(true);
    const QString ini = QDir(home.documents()).filePath("Serie.ini");
    const QByteArray yesterday = "[BRISVUE]\r\nNUMEX=7\r\n";
    {
        QFile old(ini);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(yesterday);
    }
    // No has to come first: Yes overwrites the file whose old content the No round compares.
    for (const int answer : {int(vbmsg::vbNo), int(vbmsg::vbYes)}) {
        const bool replaced = answer == vbmsg::vbYes;
        SCOPED_TRACE(replaced ? "Yes" : "No");
        box->clear();
        box->answer(answer);
        RealSaveDialog dialog;
        ScriptedModals modals;
        modals.then(dialog.typing("Serie"));
        // The wizard, modal itself, is active again once the file dialog is gone: left as it is.
        modals.then([](QDialog*) {});
        w->cmd[6]->click();
        // The question names "Serie.ini" although only "Serie" was typed, so the extension is
        // added before the program looks for an existing file. After Yes the message about the
        // completed save follows; after No there is none.
        std::vector<std::string> told{"Serie.ini esiste già. Vuoi sostituirlo?"};
        if (replaced) {
            told.push_back(GetLabel(150).toStdString());
        }
        EXPECT_EQ(box->prompts(), told);
        EXPECT_EQ(dialog.stayedOpen(), !replaced);
        QFile now(ini);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        if (replaced) {
            EXPECT_TRUE(Cp1252::decode(now.readAll()).split("\r\n").contains("NUMEX=2"));
            expectIdle();
        } else {
            EXPECT_EQ(now.readAll(), yesterday);
            // Hidden files are listed too, so a temporary file left behind would also be noticed.
            EXPECT_EQ(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden), QStringList{"Serie.ini"});
            expectEditing(2);
        }
    }
}
