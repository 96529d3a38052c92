#pragma once

#include <QStyledItemDelegate>

// A grid column that shows a Yes/No value as a check box, ticked for a value other than 0, with no text.
class CheckCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CheckCellDelegate(QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
