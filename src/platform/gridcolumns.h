#pragma once

#include <QString>
#include <utility>
#include <vector>

class QSqlQueryModel;
class QTableView;

// A data grid shows only the listed columns of its rows, in the list's order and with its captions.
void ArrangeGridColumns(QTableView* grid, QSqlQueryModel* model,
                        const std::vector<std::pair<QString, QString>>& shown);
