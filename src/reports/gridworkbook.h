#pragma once

#include <QString>
#include <vector>

class QAbstractItemModel;

// Saves the rows of a grid as the one worksheet of an .xlsx workbook: the model's horizontal header as
// the caption row, then every row of the model, each column written as its cell kind says.
// Its numbers are the file format's own ("0.58"), whatever the user's locale.
class GridWorkbook {
public:
    // Number: a number cell; Date: a date cell shown "DD/MM/YYYY" (an ISO date text); Text: a string.
    // A Null value leaves its cell empty; a value that does not fit its kind is written as a string.
    enum class Cell { Number, Date, Text };

    // Writes into a new hidden file beside the target that takes its place once complete, so a failure (a
    // VbError) leaves the target as it was and no partial file behind; such files that a killed save left
    // in the folder are removed first. A target that reaches one of the program's own files is refused
    // (ProgramFileRefused) before anything is written.
    static void save(QAbstractItemModel& model, const std::vector<Cell>& columns, const QString& file);
};
