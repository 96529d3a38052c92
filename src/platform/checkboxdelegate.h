#pragma once

#include <QStyledItemDelegate>

// A grid column of Yes/No values shown as check boxes, ticked for the value 1; the stored value stays what
// the record set holds and the grid cannot change it.
class CheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CheckBoxDelegate(QObject* parent);

    static Qt::CheckState checkStateOf(const QVariant& value);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
