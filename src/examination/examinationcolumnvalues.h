#pragma once

#include <QVariant>
#include <optional>

#include "examination/examinationcolumns.h"

class QWidget;

// A column's value from its control and back, by the column's rule and family; the control is found in
// the window by its design name.
class ExaminationColumnValues {
public:
    // The value to store; none when the column is not written (a lens type with no option selected).
    static std::optional<QVariant> stored(QWidget* window, const ExaminationColumns::Column& column);
    // Copies a stored value into the control; a value its family does not take leaves the control as it is.
    static void show(QWidget* window, const ExaminationColumns::Column& column, const QVariant& value);
    // The number a stored value denotes; none for Null and for a text that is no number.
    static std::optional<double> storedNumber(const QVariant& value);
};
