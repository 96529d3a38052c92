#pragma once

#include <QString>
#include <QVariant>
#include <exception>
#include <utility>
#include <vector>

#include "platform/vberror.h"

class DataControl;
class QSqlQueryModel;
class QTableView;
class QWidget;

// The read-only grids of the aid lists: whole rows selected, no editing in place, the listed columns in
// their order with their captions, a row found again by its key.
namespace auxlistgrid {

QTableView* make(QWidget* parent, const char* name, DataControl* data);

// The value of the row's column; Null for a column the rows do not have.
QVariant cell(const QSqlQueryModel* model, int row, const QString& column);
// The first row whose key column holds the id, the rows not read yet included; -1 when none does.
int findRow(QSqlQueryModel* model, const QString& keyColumn, qint64 id);
// Makes the row the grid's current row; nothing for a row the grid does not have.
void makeCurrent(QTableView* grid, int row);
// The current row, or -1 when the grid has no row.
int currentRow(const QTableView* grid);

// A list's re-read and re-positioning go on whatever a step raised.
template <typename F>
void ignoringErrors(F&& step) noexcept {
    try {
        std::forward<F>(step)();
    } catch (const VbError&) {
    } catch (const std::exception&) {
    }
}

}  // namespace auxlistgrid
