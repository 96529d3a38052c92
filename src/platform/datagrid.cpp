#include "platform/datagrid.h"

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <cstddef>

#include "platform/datacontrol.h"
#include "platform/gridcolumns.h"

namespace datagrid {

QTableView* make(QWidget* parent, const char* name, DataControl* data, RowSelectors selectors) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(data->model());
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    if (selectors == RowSelectors::Shown) {
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    } else {
        grid->verticalHeader()->hide();
    }
    return grid;
}

void arrange(QTableView* grid, QSqlQueryModel* model, const Columns& columns) {
    ArrangeGridColumns(grid, model, columns.shown);
    // A delegate goes with its column's name, wherever the column stands in the rows read now.
    const QSqlRecord record = model->record();
    std::vector<QAbstractItemDelegate*> delegates(std::size_t(record.count()), nullptr);
    for (const auto& [name, delegate] : columns.delegates) {
        if (const int c = record.indexOf(name); c >= 0) {
            delegates[std::size_t(c)] = delegate;
        }
    }
    // Setting a delegate repaints the grid: only where it changes.
    for (int c = 0; c < record.count(); ++c) {
        if (grid->itemDelegateForColumn(c) != delegates[std::size_t(c)]) {
            grid->setItemDelegateForColumn(c, delegates[std::size_t(c)]);
        }
    }
}

QVariant cell(const QSqlQueryModel* model, int row, const QString& column) {
    const int c = model->record().indexOf(column);
    return c < 0 ? QVariant() : model->index(row, c).data(Qt::EditRole);
}

int findRow(QSqlQueryModel* model, const std::function<bool(int row)>& matches) {
    for (int row = 0;; ++row) {
        if (!fetchTo(model, row)) {
            return -1;
        }
        if (matches(row)) {
            return row;
        }
    }
}

int findRow(QSqlQueryModel* model, const QString& keyColumn, qint64 id) {
    return findRow(model, [&](int row) {
        const QVariant key = cell(model, row, keyColumn);
        return !key.isNull() && key.toLongLong() == id;
    });
}

bool fetchTo(QSqlQueryModel* model, int row) {
    while (row >= model->rowCount() && model->canFetchMore()) {
        model->fetchMore();
    }
    return row >= 0 && row < model->rowCount();
}

int rowOrLast(QSqlQueryModel* model, int row) {
    if (fetchTo(model, row)) {
        return row;
    }
    return row < 0 && model->rowCount() > 0 ? 0 : model->rowCount() - 1;
}

void makeCurrent(QTableView* grid, int row) {
    QAbstractItemModel* model = grid->model();
    if (row < 0 || row >= model->rowCount()) {
        return;
    }
    int column = 0;
    while (column < model->columnCount() && grid->isColumnHidden(column)) {
        ++column;
    }
    const QModelIndex index = model->index(row, column < model->columnCount() ? column : 0);
    grid->setCurrentIndex(index);
    // A hidden grid does not follow its current row by itself.
    grid->scrollTo(index);
}

int currentRow(const QTableView* grid) {
    if (grid->model()->rowCount() == 0) {
        return -1;
    }
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? current.row() : 0;
}

}  // namespace datagrid
