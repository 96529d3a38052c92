/*
 * Draws a cell as a centred check box by altering the style option that the base delegate paints
 * from.
 */
#include "platform/checkboxdelegate.h"

#include <QStyleOptionViewItem>

CheckBoxDelegate::CheckBoxDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

Qt::CheckState CheckBoxDelegate::checkStateOf(const QVariant& value) {
    bool number = false;
    // Null or non-numeric values stay unticked, and so does -1, because only exactly 1 counts.
    const double v = value.isNull() ? 0 : value.toDouble(&number);
    return number && v == 1 ? Qt::Checked : Qt::Unchecked;
}

void CheckBoxDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base call comes first, since it fills in the text and check state replaced below.
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    option->checkState = checkStateOf(index.data(Qt::EditRole));
    option->text.clear();
    option->displayAlignment = Qt::AlignCenter;
}
