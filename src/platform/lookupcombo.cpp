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
    // The default completer writes the first row that starts with the typing ("-29.75" for "-2") in its
    // place, and that text stays when the focus leaves.
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        kept_.reset();
        typed_ = true;
    });
    // QComboBox itself, before this, makes a row whose text is exactly the typed one current and raises
    // activated; a typed text that is a row in another form is the same choice. That row becomes current
    // too, the text kept as typed, so that the row the box stood on before, typed again, is a choice again.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const int row = currentRow();
        if (typed_ && row >= 0 && row != currentIndex()) {
            {
                const QSignalBlocker blocker(this);
                const QString typed = currentText();
                setCurrentIndex(row);
                setEditText(typed);
            }
            emit activated(row);
        }
    });
}

void LookupCombo::removeAll() {
    kept_.reset();
    typed_ = false;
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
    typed_ = false;
    setCurrentIndex(position >= 0 && position < count() ? position : -1);
}

int LookupCombo::currentRow() const {
    const int current = currentIndex();
    const QString shown = currentText();
    if (current >= 0 && itemText(current) == shown) {
        return current;
    }
    // The user typed over the row; the empty text is the box cleared, not the empty row chosen.
    if (shown.isEmpty()) {
        return -1;
    }
    return typed_ ? typedRow(shown) : findText(shown);
}

int LookupCombo::typedRow(const QString& typed) const {
    const QString text = typed.trimmed();
    const bool values = isValueList();
    const std::optional<double> number = values ? vb::parseDecimal(text) : std::nullopt;
    if (values && !number) {
        return -1;
    }
    const auto matches = [&](int row) {
        if (values) {
            const std::optional<double> rowNumber = vb::parseDecimal(itemText(row));
            return rowNumber && *rowNumber == *number;
        }
        return itemText(row).compare(text, Qt::CaseInsensitive) == 0;
    };
    // Of rows alike, the one the box stood on.
    const int current = currentIndex();
    if (current >= 0 && matches(current)) {
        return current;
    }
    for (int i = 0; i < count(); ++i) {
        if (matches(i)) {
            return i;
        }
    }
    return -1;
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
    typed_ = false;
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
    return isValueList() ? text() : QString();
}

bool LookupCombo::isValueList() const {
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
