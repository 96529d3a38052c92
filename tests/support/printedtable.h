#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "support/pdfpages.h"

// A table as a reader finds it on a printed page, its words measured against the columns it should
// stand in.
namespace PrintedTable {

// A column's place across the page, in millimetres from the page's left edge.
struct Column {
    QString name;
    double left;
    double right;
};

// What is wrong with the rows the page shows between top and bottom (millimetres from the page's top):
// a word outside every column, a value not printed whole in its column and in its row's order (a long one
// may take several lines), words of neighbouring columns or of successive rows nearer than the gap (in
// millimetres). rows holds each row's value per column, in the columns' order. Empty when all is well.
QStringList faults(const std::vector<PdfPages::Word>& page, double top, double bottom,
                   const std::vector<Column>& columns, const std::vector<QStringList>& rows, double gap);

}  // namespace PrintedTable
