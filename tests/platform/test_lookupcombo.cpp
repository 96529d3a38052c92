#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "platform/lookupcombo.h"

namespace {

QStringList popupTexts(const LookupCombo& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
    }
    return texts;
}

}  // namespace

TEST(LookupCombo, RowsSplitIntoColumnsAndThePopupShowsTheLast) {
    LookupCombo combo;
    combo.addRow("-1;");
    combo.addRow("7;Miopia");
    combo.addRow("+0.25");
    EXPECT_EQ(combo.rowCount(), 3);
    EXPECT_EQ(popupTexts(combo), QStringList({"", "Miopia", "+0.25"}));
    const struct {
        int row, column;
        const char* text;
    } cases[] = {{0, 0, "-1"},    {0, 1, ""}, {1, 0, "7"}, {1, 1, "Miopia"}, {1, 2, ""},
                 {2, 0, "+0.25"}, {2, 1, ""}, {3, 0, ""},  {-1, 0, ""},      {1, -1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(combo.columnText(c.row, c.column), c.text) << c.row << "," << c.column;
    }
}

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
    EXPECT_EQ(changed.count(), 1);
    combo.addRow("3;Tre");
    EXPECT_EQ(combo.currentRow(), 1);
    EXPECT_EQ(combo.text(), "Due");
}

TEST(LookupCombo, CurrentRowOutsideTheRowsIsNone) {
    LookupCombo combo;
    combo.addRow("1;Uno");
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
    EXPECT_EQ(combo.currentRow(), 0);
    EXPECT_EQ(combo.property("text").toString(), "+1.13");

    // What the user types stays a text; the list keeps its rows.
    combo.lineEdit()->clear();
    QTest::keyClicks(combo.lineEdit(), "-3.50");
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
