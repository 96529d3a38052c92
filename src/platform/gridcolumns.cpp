#include "platform/gridcolumns.h"

#include <QHeaderView>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>

void ArrangeGridColumns(QTableView* grid, QSqlQueryModel* model,
                        const std::vector<std::pair<QString, QString>>& shown) {
    const QSqlRecord columns = model->record();
    for (int c = 0; c < columns.count(); ++c) {
        grid->setColumnHidden(c, true);
    }
    QHeaderView* header = grid->horizontalHeader();
    int visual = 0;
    for (const auto& [name, caption] : shown) {
        const int c = columns.indexOf(name);
        if (c < 0) {
            continue;
        }
        grid->setColumnHidden(c, false);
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
