#pragma once

#include <QComboBox>
#include <QString>

// The multi-column lookup combo in unbound mode. A row is one text whose columns are separated by ";"
// (a lookup list keeps the id in column 0 and the description in column 1; a number list has one column).
// The popup shows each row's last column; the displayed text is editable and need not be any row's.
class LookupCombo : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText USER true)

public:
    explicit LookupCombo(QWidget* parent = nullptr);

    void removeAll();
    // Adding a row never makes it the current one; the caller chooses.
    void addRow(const QString& rowText);
    int rowCount() const;

    // Counted from 0; -1 (or a position with no row) leaves no current row.
    void setCurrentRow(int position);
    int currentRow() const;

    // Empty when the row or the column does not exist.
    QString columnText(int row, int column) const;
    QString currentColumnText(int column) const;

    void setText(const QString& text);
    QString text() const;

private:
    static constexpr int RowTextRole = Qt::UserRole;
};
