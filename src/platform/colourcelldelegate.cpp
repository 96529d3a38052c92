/*
 * Fills the cell with the colour its display text stands for, resolved against the view's palette.
 */
#include "platform/colourcelldelegate.h"

#include <QPainter>

#include "platform/colournumber.h"

ColourCellDelegate::ColourCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ColourCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    // The base paint is not called, so a selected cell shows no highlight.
    painter->fillRect(option.rect, colournumber::toDisplay(colournumber::fromText(text), option.palette));
}
