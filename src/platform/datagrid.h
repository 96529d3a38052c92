#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

#include "platform/guard.h"

class DataControl;
class QAbstractItemDelegate;
class QSqlQueryModel;
class QTableView;
class QWidget;

// The read-only grids of the lists over a data control: whole rows selected, one at a time, no editing in
// place, the listed columns in their order with their captions and cell delegates, a row found again by
// its values.
namespace datagrid {

// Whether the grid shows record selectors beside its rows (of a height the user cannot drag).
enum class RowSelectors { Shown, Hidden };

QTableView* make(QWidget* parent, const char* name, DataControl* data, RowSelectors selectors);

// A column whose values have one form: at most length of the characters given.
struct FixedForm {
    QString column;
    int length;
    QString characters;
};

// The columns a grid shows, by name, in order, with their captions; the delegates that draw some of them;
// and the columns of a fixed form. A column the rows do not have is passed over.
struct Columns {
    std::vector<std::pair<QString, QString>> shown;
    std::vector<std::pair<QString, QAbstractItemDelegate*>> delegates;
    std::vector<FixedForm> fixedForms = {};
};

// Applies the columns to the rows the grid shows now: at every re-read, whose columns may be others. Each
// shown column is as wide as its caption, the texts of the rows that a screen's height shows from the top
// row in sight, and its fixed form; a last column that stretches takes the room left instead. The first
// arrangement fits the columns; later ones only widen them, so that a column the user widened stays so
// and the columns do not jump at every key of a search. Rows scrolled into sight widen them the same way.
void arrange(QTableView* grid, QSqlQueryModel* model, const Columns& columns);

// The width the grid takes to show its shown columns side by side: theirs, the record selectors', the
// frame's and a vertical scroll bar's.
int shownWidth(const QTableView* grid);

// The value of the row's column; Null for a column the rows do not have.
QVariant cell(const QSqlQueryModel* model, int row, const QString& column);
// The first row that matches, the rows not read yet included; -1 when none does.
int findRow(QSqlQueryModel* model, const std::function<bool(int row)>& matches);
// The first row whose key column holds the id; -1 when none does.
int findRow(QSqlQueryModel* model, const QString& keyColumn, qint64 id);
// Reads rows until the model holds the row (or has no more); whether it holds it.
bool fetchTo(QSqlQueryModel* model, int row);
// The row when the model holds it, else its last row (the rows up to there read); -1 for no row.
int rowOrLast(QSqlQueryModel* model, int row);
// Makes the row the grid's current row, which raises the current-row change, and scrolls it into view;
// nothing for a row the grid does not have.
void makeCurrent(QTableView* grid, int row);
// The current row, or -1 when the grid has no row.
int currentRow(const QTableView* grid);

// A list's re-read and re-positioning go on whatever a step raised.
using guard::ignoringErrors;

}  // namespace datagrid
