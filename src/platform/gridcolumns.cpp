#include "platform/gridcolumns.h"

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <cstddef>
#include <vector>

void ArrangeGridColumns(QTableView* grid, QSqlQueryModel* model,
                        const std::vector<std::pair<QString, QString>>& shown) {
    const QSqlRecord columns = model->record();
    std::vector<bool> listed(std::size_t(columns.count()), false);
    for (const auto& column : shown) {
        if (const int c = columns.indexOf(column.first); c >= 0) {
            listed[std::size_t(c)] = true;
        }
    }
    // Hiding or showing a column resizes its section, and the grid repaints from it to its right edge: only
    // a column whose state changes, not every one at every re-read (a reset keeps the sections' states).
    for (int c = 0; c < columns.count(); ++c) {
        if (grid->isColumnHidden(c) == listed[std::size_t(c)]) {
            grid->setColumnHidden(c, !listed[std::size_t(c)]);
        }
    }
    QHeaderView* header = grid->horizontalHeader();
    int visual = 0;
    for (const auto& [name, caption] : shown) {
        const int c = columns.indexOf(name);
        if (c < 0) {
            continue;
        }
        // Setting a caption or moving a section repaints the header: only where it changes.
        if (model->headerData(c, Qt::Horizontal).toString() != caption) {
            model->setHeaderData(c, Qt::Horizontal, caption);
        }
        if (header->visualIndex(c) != visual) {
            header->moveSection(header->visualIndex(c), visual);
        }
        ++visual;
    }
}
