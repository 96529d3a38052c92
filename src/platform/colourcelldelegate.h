#pragma once

#include <QStyledItemDelegate>

// A grid column that shows a colour number's text as a plain patch of that colour, with no text.
class ColourCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ColourCellDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
