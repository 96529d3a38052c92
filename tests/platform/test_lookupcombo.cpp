/*
 * Drives a LookupCombo as the program and as the user would, and compares the row, text and value
 * it reports afterwards. Rows come in as one string whose columns part at the semicolon; the
 * program then writes by row or by text, while the user's part is played with QTest key and mouse
 * events. The expected value is the first column of the current row, else a kept id, else the text
 * itself in a one-column list, else empty. Signal spies tell the user's choices from the program's
 * writes.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "platform/lookupcombo.h"
#include "platform/vb.h"
#include "support/typing.h"

namespace {

// Reads the texts through QComboBox's own count() and itemText(), so it sees what the popup lists
// and not the columns the combo keeps beside them.
QStringList popupTexts(const LookupCombo& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
    }
    return texts;
}

}  // namespace

// A row shows its last column: "7;Miopia" shows "Miopia", "-1;" ends in an empty column and shows
// nothing, and "+0.25" has one column that serves as both key and text.
TEST(LookupCombo, RowsSplitIntoColumnsAndThePopupShowsTheLast) {
    LookupCombo combo;
    combo.addRow("-1;");
    combo.addRow("7;Miopia");
    combo.addRow("+0.25");
    EXPECT_EQ(combo.rowCount(), 3);
    EXPECT_EQ(popupTexts(combo), QStringList({"", "Miopia", "+0.25"}));
    // With three rows in the list, row 3 is one past the end. It, row -1, column -1 and a column
    // the row doesn't have must give an empty text rather than fail.
    const struct {
        int row, column;
        const char* text;
    } cases[] = {{0, 0, "-1"},    {0, 1, ""}, {1, 0, "7"}, {1, 1, "Miopia"}, {1, 2, ""},
                 {2, 0, "+0.25"}, {2, 1, ""}, {3, 0, ""},  {-1, 0, ""},      {1, -1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(combo.columnText(c.row, c.column), c.text) << c.row << "," << c.column;
    }
}

// A plain QComboBox makes the first item added to an empty box current. Here filling the list must
// choose nothing and send no index change, so that a record still without a value doesn't show the
// first entry.
TEST(LookupCombo, AddedRowsAreNotChosen) {
    LookupCombo combo;
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    combo.addRow("1;Uno");
    combo.addRow("2;Due");
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_EQ(combo.text(), "");
    EXPECT_EQ(combo.currentColumnText(0), "");
    EXPECT_EQ(changed.count(), 0);

    combo.setCurrentRow(1);
    EXPECT_EQ(combo.text(), "Due");
    EXPECT_EQ(combo.currentColumnText(0), "2");
    // One change, from no row to row 1. The row added next goes behind it and must leave both the
    // choice and the text alone.
    EXPECT_EQ(changed.count(), 1);
    combo.addRow("3;Tre");
    EXPECT_EQ(combo.currentRow(), 1);
    EXPECT_EQ(combo.text(), "Due");
}

TEST(LookupCombo, CurrentRowOutsideTheRowsIsNone) {
    LookupCombo combo;
    combo.addRow("1;Uno");
    // One row exists, so 0 is the sole valid position. Row 0 is chosen again before each try, so
    // that a call that merely left the box alone would be caught.
    for (const int position : {-1, 1, 5}) {
        combo.setCurrentRow(0);
        combo.setCurrentRow(position);
        EXPECT_EQ(combo.currentRow(), -1) << position;
        EXPECT_EQ(combo.text(), "") << position;
    }
}

TEST(LookupCombo, TextNeedNotBeARow) {
    LookupCombo combo;
    combo.addRow("+1.00");
    combo.addRow("+1.25");
    combo.setCurrentRow(0);
    combo.setText("+1.13");
    EXPECT_EQ(combo.text(), "+1.13");
    // A text that is no row's leaves no current row.
    EXPECT_EQ(combo.currentRow(), -1);
    // The text can also be read by name through the meta-object, and must be the same one that
    // text() gives.
    EXPECT_EQ(combo.property("text").toString(), "+1.13");

    // What the user types stays a text; the list keeps its rows.
    combo.lineEdit()->clear();
    QTest::keyClicks(combo.lineEdit(), "-3.50");
    // By default an editable QComboBox appends the typed text to its list on Return; the row count
    // of 2 below shows that this box does not.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.text(), "-3.50");
    EXPECT_EQ(combo.rowCount(), 2);
}

TEST(LookupCombo, RemoveAllClearsRowsAndText) {
    LookupCombo combo;
    combo.addRow("1;Uno");
    combo.setCurrentRow(0);
    combo.removeAll();
    EXPECT_EQ(combo.rowCount(), 0);
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_EQ(combo.text(), "");
}

namespace {

// A lookup list as the record windows fill it: the empty row, then id and description.
void fillLookupRows(LookupCombo& combo) {
    // Row 0 shows an empty text but has the value -1, and rows 1 and 3 both show "Italia" with
    // different ids. The tests below use both facts, so a change here moves their expected rows.
    for (const char* row : {"-1;", "4;Italia", "9;Francia", "12;Italia"}) {
        combo.addRow(row);
    }
}

}  // namespace

TEST(LookupCombo, AWrittenTextMakesItsRowCurrentOrNone) {
    // The program's text must equal the row's text exactly: "francia" and "Francia " match
    // nothing. Of the two rows showing "Italia" the current one is kept, so starting from row 3
    // gives 3 and "12", while starting from no row gives the first, 1 and "4". An empty text is
    // row 0's text and so yields "-1".
    const struct {
        int before;
        const char* text;
        int row;
        const char* value;
    } cases[] = {
        {-1, "Francia", 2, "9"}, {1, "Francia", 2, "9"}, {2, "Spagna", -1, ""}, {1, "francia", -1, ""},
        {-1, "Italia", 1, "4"},  {3, "Italia", 3, "12"}, {2, "", 0, "-1"},      {1, "Francia ", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " after row " + std::to_string(c.before));
        LookupCombo combo;
        fillLookupRows(combo);
        combo.setCurrentRow(c.before);
        combo.setText(c.text);
        EXPECT_EQ(combo.currentRow(), c.row);
        EXPECT_EQ(combo.text(), c.text);
        EXPECT_EQ(combo.value(), c.value);
    }
}

// In a list of one column the text is itself the value, so "+1.13" is reported although no row has
// it. In the two-column list above, "Spagna" matches no row either and gives an empty value.
TEST(LookupCombo, AValueListGivesTheNumberShownWhenItMatchesNoRow) {
    LookupCombo combo;
    for (const char* row : {"", "+1.00", "+1.25"}) {
        combo.addRow(row);
    }
    const struct {
        const char* text;
        int row;
        const char* value;
    } cases[] = {{"+1.25", 2, "+1.25"}, {"+1.13", -1, "+1.13"}, {"", 0, ""}, {"1.00", -1, "1.00"}};
    // Program writes compare texts, not numbers: "1.00" does not choose "+1.00". The same combo
    // serves the four cases, so each write also has to replace the state left by the one before.
    for (const auto& c : cases) {
        combo.setText(c.text);
        EXPECT_EQ(combo.currentRow(), c.row) << c.text;
        EXPECT_EQ(combo.value(), c.value) << c.text;
    }
}

TEST(LookupCombo, OnlyTheUsersChoiceRaisesActivated) {
    LookupCombo combo;
    combo.show();
    // Watching starts before the list is filled, so that the count of 0 below covers filling, both
    // ways of choosing, keeping a value and emptying.
    QSignalSpy chosen(&combo, &QComboBox::activated);
    fillLookupRows(combo);
    combo.setCurrentRow(1);
    combo.setText("Francia");
    combo.setText("Spagna");
    combo.keepValue("7");
    combo.setCurrentRow(-1);
    combo.removeAll();
    fillLookupRows(combo);
    EXPECT_EQ(chosen.count(), 0);

    // The arrow key moves to the next row, as a person picks one without opening the list.
    combo.setCurrentRow(1);
    QTest::keyClick(combo.lineEdit(), Qt::Key_Down);
    ASSERT_EQ(chosen.count(), 1);
    // takeFirst() also empties the spy, so the count of 1 after the mouse pick belongs to that
    // pick alone.
    EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 2);
    EXPECT_EQ(combo.value(), "9");

    combo.showPopup();
    QAbstractItemView* view = combo.view();
    // Model index 3 is the entry "12;Italia". The click goes to the viewport because that is the
    // widget of an item view that gets the mouse, and visualRect() is in its coordinates.
    const QRect third = view->visualRect(view->model()->index(3, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 3);
    EXPECT_EQ(combo.value(), "12");

    // Typing is no choice of a row.
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), "Spa");
    EXPECT_EQ(chosen.count(), 0);
}

// The row is dropped while the user is still typing, without waiting for the box to lose the
// focus. Otherwise the box would show "Spa" and still report Francia's id, "9".
TEST(LookupCombo, TypingOverTheRowLeavesNoCurrentRow) {
    LookupCombo combo;
    fillLookupRows(combo);
    combo.setCurrentRow(2);
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), "Spa");
    EXPECT_EQ(combo.text(), "Spa");
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_EQ(combo.value(), "");
}

// A stored id with no row is the box's value until the user or the program writes the box.
TEST(LookupCombo, KeptValueLastsUntilTheBoxIsWritten) {
    // Each action starts from a kept "99" with no row and an empty text. Two of them write what
    // the box already shows, the empty text and row -1, and must still end the kept value. The
    // empty text then finds row 0, hence "-1"; the Down key goes from no row to row 0, with the
    // same value.
    const struct {
        const char* what;
        std::function<void(LookupCombo&)> act;
        const char* value;
    } cases[] = {
        {"nothing", [](LookupCombo&) {}, "99"},
        {"user's pick", [](LookupCombo& c) { QTest::keyClick(c.lineEdit(), Qt::Key_Down); }, "-1"},
        {"user's typing", [](LookupCombo& c) { QTest::keyClicks(c.lineEdit(), "x"); }, ""},
        {"row chosen by the program", [](LookupCombo& c) { c.setCurrentRow(2); }, "9"},
        {"no row chosen by the program", [](LookupCombo& c) { c.setCurrentRow(-1); }, ""},
        {"text cleared", [](LookupCombo& c) { c.setText(""); }, "-1"},
        {"list emptied", [](LookupCombo& c) { c.removeAll(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookupCombo combo;
        combo.show();
        fillLookupRows(combo);
        combo.keepValue("99");
        // The kept id is visible through value() alone: it neither chooses a row nor puts a text
        // in the box.
        EXPECT_EQ(combo.currentRow(), -1);
        EXPECT_EQ(combo.text(), "");
        c.act(combo);
        EXPECT_EQ(combo.value(), c.value);
    }
}

// Compares the colour reported with a pixel really painted, since a style or palette could leave
// the edit field in another colour than the one stored.
TEST(LookupCombo, BackgroundColourIsWhatThePersonSees) {
    LookupCombo combo;
    fillLookupRows(combo);
    combo.show();
    for (const int32_t colour : {255, 16777215, 0x00FF00}) {
        combo.setBackColor(colour);
        EXPECT_EQ(combo.backColor(), colour);
        const QImage image = combo.lineEdit()->grab().toImage();
        // Taken near the right edge at half the height, inside the frame. No row is chosen, so no
        // text can cover the spot.
        const QColor seen = image.pixelColor(image.width() - 3, image.height() / 2);
        EXPECT_EQ(vb::fromQColor(seen), colour);
        // A box whose frame is disabled keeps its colour.
        combo.setEnabled(false);
        // Qt keeps a separate palette group for disabled widgets; the colour reported must not
        // switch to that group's.
        EXPECT_EQ(combo.backColor(), colour);
        combo.setEnabled(true);
    }
}

// isVisible() is false for a child whose window is hidden, whatever was set on the child.
// isShown() must give the program's own last setting, so the two differ once the window is hidden
// and the combo is set visible.
TEST(LookupCombo, ShownAsTheProgramSetItWhileItsWindowIsHidden) {
    QWidget window;
    auto* combo = new LookupCombo(&window);
    window.show();
    combo->setVisible(false);
    EXPECT_FALSE(combo->isShown());
    window.hide();
    combo->setVisible(true);
    EXPECT_TRUE(combo->isShown());
    EXPECT_FALSE(combo->isVisible());
    combo->setVisible(false);
    EXPECT_FALSE(combo->isShown());
}

namespace {

// A list box and the box after it, in an active window.
struct TypingWindow {
    // The members are initialised before this body runs, so the layout can take the boxes at once.
    // The combo is added first and the line edit after it, which gives Tab a place to go.
    TypingWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(combo);
        layout->addWidget(next);
        window.show();
        // QApplication::focusWidget() gives nothing while the application has no active window,
        // and the tests read it to see where Tab went.
        QApplication::setActiveWindow(&window);
    }
    void type(const QString& text) { typeAndTab(combo, text); }
    // Must stay declared before the two boxes, whose initialisers take it as their parent. As the
    // parent it also deletes them.
    QWidget window;
    LookupCombo* combo = new LookupCombo(&window);
    QLineEdit* next = new QLineEdit(&window);
};

}  // namespace

// Typed text is never replaced by a row's: it chooses the row it is (the same number, or the description in
// any letter case) and otherwise stays as typed with no row chosen.
TEST(LookupCombo, TypedTextStaysAsTypedAndChoosesOnlyTheRowItIs) {
    // The number rows have neighbours that begin alike, such as -29.75 for a typed "-29", so that
    // completing a typed text to a longer row would show as a failure.
    const QStringList values{"", "-29.75", "-20.00", "-2.50", "-2.00", "-1.00", "0.00", "+1.25", "+18.00"};
    const QStringList axes{"", "0", "5", "90", "180"};
    const QStringList lookups{"-1;", "4;Italia", "9;Francia", "12;Italia", "20;Élite"};
    const struct {
        // A reference: the three lists are locals declared above the table and outlive it.
        const QStringList& rows;
        const char* typed;
        int row;
        const char* value;
    } cases[] = {
        {values, "-2", 4, "-2.00"},     {values, "-2.0", 4, "-2.00"},
        {values, "-2,00", 4, "-2.00"},  {values, "-2.00", 4, "-2.00"},
        {values, " -2 ", 4, "-2.00"},   {values, "-1", 5, "-1.00"},
        {values, "1.25", 7, "+1.25"},   {values, "+1,25", 7, "+1.25"},
        {values, "18", 8, "+18.00"},    {values, "-0", 6, "0.00"},
        {values, "-2.13", -1, "-2.13"}, {values, "-2.5", 3, "-2.50"},
        {values, "-29", -1, "-29"},     {values, "1.2.3", -1, "1.2.3"},
        {values, "-", -1, "-"},         {values, "abc", -1, "abc"},
        {axes, "9", -1, "9"},           {axes, "18", -1, "18"},
        {axes, "90", 3, "90"},          {axes, "0", 1, "0"},
        {lookups, "francia", 2, "9"},   {lookups, "FRANCIA", 2, "9"},
        {lookups, "Francia", 2, "9"},   {lookups, " Francia ", 2, "9"},
        {lookups, "élite", 4, "20"},    {lookups, "italia", 1, "4"},
        {lookups, "Fra", -1, ""},       {lookups, "Francia x", -1, ""},
        {lookups, "9", -1, ""},
    };
    // Numbers match by amount: "-2", "-2,00" and " -2 " are all row 4, and "-0" is "0.00". "9"
    // must not become "90", nor "18" become "180". In the lookup list the description counts and
    // not the id, so a typed "9" chooses nothing and gives an empty value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypingWindow typing;
        for (const QString& row : c.rows) {
            typing.combo->addRow(row);
        }
        QSignalSpy chosen(typing.combo, &QComboBox::activated);
        typing.type(QString::fromUtf8(c.typed));
        ASSERT_EQ(QApplication::focusWidget(), typing.next) << "Tab left the box";
        // The text keeps its spaces, comma and missing decimals even where a row was chosen: after
        // "-2" the value is "-2.00" while the box still shows "-2".
        EXPECT_EQ(typing.combo->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(typing.combo->currentRow(), c.row);
        EXPECT_EQ(typing.combo->value(), c.value);
        // A typed text that is a row is the user's choice of it, as a pick from the list is.
        ASSERT_EQ(chosen.count(), c.row >= 0 ? 1 : 0);
        // The signal must carry the row that matched. Where none matched the spy is empty and has
        // no entry to read.
        if (c.row >= 0) {
            EXPECT_EQ(chosen.at(0).at(0).toInt(), c.row);
        }
    }
}

// After typing, the program's writes and the user's picks choose rows as before.
TEST(LookupCombo, AfterTypingTheProgramsWritesAndThePicksChooseAsBefore) {
    TypingWindow typing;
    LookupCombo& combo = *typing.combo;
    for (const char* row : {"", "-2.50", "-2.00", "+1.00"}) {
        combo.addRow(row);
    }
    typing.type("-2");
    EXPECT_EQ(combo.currentRow(), 2);
    // The program's text is a row's only when it is that row's text.
    combo.setText("-2");
    // The same "-2" that chose row 2 when typed chooses none when the program writes it, because
    // program texts are compared as texts.
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_EQ(combo.value(), "-2");
    combo.setText("-2.00");
    EXPECT_EQ(combo.currentRow(), 2);
    typing.type("-2.5");
    EXPECT_EQ(combo.currentRow(), 1);
    combo.setCurrentRow(3);
    EXPECT_EQ(combo.text(), "+1.00");
    typing.type("abc");
    // Tab left the focus in the next box, so it is brought back before the arrow key is sent.
    combo.setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(combo.text(), "-2.00");
    // Up gives row 2, one above row 3, the last one chosen by the program, although "abc" matched
    // no row in between.
    EXPECT_EQ(combo.currentRow(), 2);

    // Of two entries alike, the one the box shows stays chosen.
    combo.removeAll();
    fillLookupRows(combo);
    // Rows 1 and 3 both match "ITALIA". Row 3 is current, so typing must keep it and its id "12"
    // instead of falling back to the first match with "4".
    combo.setCurrentRow(3);
    typing.type("ITALIA");
    EXPECT_EQ(combo.currentRow(), 3);
    EXPECT_EQ(combo.value(), "12");
}
