/*
 * Turns a cell into a centred check box after the base class has filled the style option.
 */
#include "platform/checkcelldelegate.h"

CheckCellDelegate::CheckCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CheckCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(Qt::EditRole);
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    // Both 1 and -1 give a tick; null or text that is no whole number does not.
    option->checkState = !value.isNull() && value.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
    option->text.clear();
    option->displayAlignment = Qt::AlignCenter;
}
