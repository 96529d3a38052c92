#include "platform/lookupcombo.h"

#include <QSignalBlocker>
#include <QStringList>

LookupCombo::LookupCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typing a text shows it; it does not become a row of the list.
    setInsertPolicy(QComboBox::NoInsert);
}

void LookupCombo::removeAll() {
    clear();
}

void LookupCombo::addRow(const QString& rowText) {
    const QSignalBlocker blocker(this);
    const int current = currentIndex();
    const QString shown = currentText();
    // QComboBox chooses the first row added to an empty list by itself.
    addItem(rowText.split(QLatin1Char(';')).constLast(), rowText);
    if (currentIndex() != current) {
        setCurrentIndex(current);
        setEditText(shown);
    }
}

int LookupCombo::rowCount() const {
    return count();
}

void LookupCombo::setCurrentRow(int position) {
    setCurrentIndex(position >= 0 && position < count() ? position : -1);
}

int LookupCombo::currentRow() const {
    return currentIndex();
}

QString LookupCombo::columnText(int row, int column) const {
    if (row < 0 || row >= count() || column < 0) {
        return {};
    }
    const QStringList columns = itemData(row, RowTextRole).toString().split(QLatin1Char(';'));
    return column < columns.size() ? columns[column] : QString();
}

QString LookupCombo::currentColumnText(int column) const {
    return columnText(currentIndex(), column);
}

void LookupCombo::setText(const QString& text) {
    setEditText(text);
}

QString LookupCombo::text() const {
    return currentText();
}
