#include "platform/lookupcombo.h"

#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QStringList>

#include "platform/vb.h"

LookupCombo::LookupCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typing a text shows it; it does not become a row of the list.
    setInsertPolicy(QComboBox::NoInsert);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { kept_.reset(); });
}

void LookupCombo::removeAll() {
    kept_.reset();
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
    kept_.reset();
    setCurrentIndex(position >= 0 && position < count() ? position : -1);
}

int LookupCombo::currentRow() const {
    const int current = currentIndex();
    const QString shown = currentText();
    if (current >= 0 && itemText(current) == shown) {
        return current;
    }
    // The user typed over the row; the empty text is the box cleared, not the empty row chosen.
    return shown.isEmpty() ? -1 : findText(shown);
}

QString LookupCombo::columnText(int row, int column) const {
    if (row < 0 || row >= count() || column < 0) {
        return {};
    }
    const QStringList columns = itemData(row, RowTextRole).toString().split(QLatin1Char(';'));
    return column < columns.size() ? columns[column] : QString();
}

QString LookupCombo::currentColumnText(int column) const {
    return columnText(currentRow(), column);
}

void LookupCombo::setText(const QString& text) {
    kept_.reset();
    int row = currentIndex();
    if (row < 0 || itemText(row) != text) {
        row = findText(text);
    }
    setCurrentIndex(row);
    if (row < 0) {
        setEditText(text);
    }
}

QString LookupCombo::text() const {
    return currentText();
}

void LookupCombo::keepValue(const QString& value) {
    kept_ = value;
}

QString LookupCombo::value() const {
    const int row = currentRow();
    if (row >= 0) {
        return columnText(row, 0);
    }
    if (kept_) {
        return *kept_;
    }
    return hasOneColumnRows() ? text() : QString();
}

bool LookupCombo::hasOneColumnRows() const {
    if (count() == 0) {
        return false;
    }
    for (int i = 0; i < count(); ++i) {
        if (itemData(i, RowTextRole).toString().contains(QLatin1Char(';'))) {
            return false;
        }
    }
    return true;
}

void LookupCombo::setBackColor(int32_t color) {
    QPalette p = palette();
    p.setColor(QPalette::Base, vb::toQColor(color));
    setPalette(p);
}

int32_t LookupCombo::backColor() const {
    return vb::fromQColor(palette().color(QPalette::Active, QPalette::Base));
}
