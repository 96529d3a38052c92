#pragma once

#include <QComboBox>
#include <QString>
#include <cstdint>
#include <optional>

// The multi-column lookup combo in unbound mode. A row is one text whose columns are separated by ";"
// (a lookup list keeps the id in column 0 and the description in column 1; a number list has one column).
// The popup shows each row's last column; the displayed text is editable and need not be any row's.
// What the user types stays as typed: the box never completes it to a row's text.
// activated (QComboBox's) is the user's choice of a row, by the popup, the arrow keys or a typed text that
// is that row; the program's writes never raise it.
class LookupCombo : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText USER true)

public:
    explicit LookupCombo(QWidget* parent = nullptr);

    // Removes every row, the text and the kept value.
    void removeAll();
    // Adding a row never makes it the current one; the caller chooses.
    void addRow(const QString& rowText);
    int rowCount() const;

    // Counted from 0; -1 (or a position with no row) leaves no current row.
    void setCurrentRow(int position);
    // The row the box shows: none when its text is no row's text. A text the program wrote is a row's when
    // it is that row's text exactly. A typed one is a row's when it is the same number as the row's value
    // (a value list: "-2", "-2.0" and "-2,00" are the row "-2.00") or the row's description, letter case
    // and blanks around aside (a lookup list).
    int currentRow() const;

    // Empty when the row or the column does not exist.
    QString columnText(int row, int column) const;
    QString currentColumnText(int column) const;

    // The row whose shown text equals the text becomes current; with none, no row is current and the
    // text stays.
    void setText(const QString& text);
    QString text() const;

    // A stored value that has no row (an id whose entry is gone): the box gives it back as its value until
    // the user chooses a row or the program writes the box again.
    void keepValue(const QString& value);
    // Column 0 of the current row; without one, the kept value; without that, in a value list, the text
    // shown. Otherwise empty.
    QString value() const;
    // Rows of one column: a value list, whose rows show their value.
    bool isValueList() const;

    // Colours as 0x00BBGGRR.
    void setBackColor(int32_t color);
    int32_t backColor() const;

    // Shown as the program last set it, whether or not its window is on the screen now.
    bool isShown() const { return !isHidden(); }

private:
    int typedRow(const QString& typed) const;

    static constexpr int RowTextRole = Qt::UserRole;
    std::optional<QString> kept_;
    // The text shown is the user's typing, not a row chosen or a text the program wrote.
    bool typed_ = false;
};
