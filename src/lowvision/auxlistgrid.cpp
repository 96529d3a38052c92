#include "lowvision/auxlistgrid.h"

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

#include "platform/datacontrol.h"

namespace auxlistgrid {

QTableView* make(QWidget* parent, const char* name, DataControl* data) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(data->model());
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    // No record selectors.
    grid->verticalHeader()->hide();
    return grid;
}

QVariant cell(const QSqlQueryModel* model, int row, const QString& column) {
    const int c = model->record().indexOf(column);
    return c < 0 ? QVariant() : model->index(row, c).data(Qt::EditRole);
}

int findRow(QSqlQueryModel* model, const QString& keyColumn, qint64 id) {
    for (int row = 0;; ++row) {
        while (row >= model->rowCount() && model->canFetchMore()) {
            model->fetchMore();
        }
        if (row >= model->rowCount()) {
            return -1;
        }
        const QVariant key = cell(model, row, keyColumn);
        if (!key.isNull() && key.toLongLong() == id) {
            return row;
        }
    }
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
    grid->setCurrentIndex(model->index(row, column < model->columnCount() ? column : 0));
}

int currentRow(const QTableView* grid) {
    if (grid->model()->rowCount() == 0) {
        return -1;
    }
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? current.row() : 0;
}

}  // namespace auxlistgrid
