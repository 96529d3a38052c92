#pragma once

#include <QRect>
#include <QStyledItemDelegate>
#include <cstdint>

// Draws the exercise wizard's grid cells: the colour columns filled with the record's colour, and a
// cell button ("...") at the right end of every cell of the file and colour columns, whose click is
// reported with the row counted from 1.
class WizardGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static bool hasCellButton(int column);
    // Where the cell button lies in a cell of that rectangle.
    static QRect buttonRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

signals:
    void cellButtonClicked(int32_t row, int column);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
