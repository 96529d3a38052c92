/*
 * Paints cells whose button is no widget but only a drawing, and turns clicks on it into a signal.
 * paint() and editorEvent() both ask hasCellButton() and buttonRect(), so the area that reacts is
 * the area drawn. A left release inside it becomes cellButtonClicked; other events go on to the
 * base class. The delegate keeps no state of its own.
 */
#include "lowvision/wizardgriddelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "lowvision/wizardgridmodel.h"

bool WizardGridDelegate::hasCellButton(int column) {
    return column == WizardGridModel::FileName || WizardGridModel::isColourColumn(column);
}

QRect WizardGridDelegate::buttonRect(const QRect& cell) {
    // As wide as the cell is high, at least 18 pixels, but never over half the cell. A cell 100 by
    // 20 at x 0 gets a 20 pixel button covering x 80 to 99, as QRect::right() is the last pixel
    // inside.
    const int width = std::min(cell.width() / 2, std::max(cell.height(), 18));
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void WizardGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const bool button = hasCellButton(index.column());
    QStyleOptionViewItem cell = option;
    if (button) {
        cell.rect.setRight(buttonRect(option.rect).left() - 1);
    }
    if (WizardGridModel::isColourColumn(index.column())) {
        // The colour shows whether or not the cell is current, so it is filled, not styled.
        const QVariant colour = index.data(Qt::BackgroundRole);
        // A row without a record gives no colour, and the cell is then left unfilled.
        if (colour.canConvert<QColor>()) {
            painter->fillRect(cell.rect, colour.value<QColor>());
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Only the common option part is copied, so the focus frame takes the shortened
            // rectangle and stays clear of the button.
            focus.QStyleOption::operator=(cell);
            QStyle* style = option.widget ? option.widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
        }
    } else {
        QStyledItemDelegate::paint(painter, cell, index);
    }
    if (button) {
        QStyleOptionButton push;
        push.rect = buttonRect(option.rect);
        push.text = QStringLiteral("...");
        push.state = QStyle::State_Enabled | QStyle::State_Raised;
        push.palette = option.palette;
        push.fontMetrics = option.fontMetrics;
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
    }
}

bool WizardGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (hasCellButton(index.column()) && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            buttonRect(option.rect).contains(mouse->position().toPoint())) {
            emit cellButtonClicked(index.row() + 1, index.column());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
