/*
 * Moves one examination column at a time between its control and its database value. stored
 * chooses by the column's rule and show by its family, and both look the control up by name on
 * each call. A missing text, date or list control throws, while a missing option button is passed
 * over. Setting a control can raise its change reaction, so callers of show have to keep the order
 * of the column list.
 */
#include "examination/examinationcolumnvalues.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QWidget>
#include <cmath>
#include <limits>

#include "core/gui.h"
#include "core/records.h"
#include "platform/controlarray.h"
#include "platform/datebox.h"
#include "platform/lookupcombo.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

using Rule = ExaminationColumns::Rule;
using Family = ExaminationColumns::Family;

template <typename T>
T* control(QWidget* window, const QString& name) {
    T* c = window->findChild<T*>(name);
    if (!c) {
        throw VbError(5, QStringLiteral("The examination window has no control %1.").arg(name));
    }
    return c;
}

QRadioButton* option(QWidget* window, const char* array, int index) {
    return window->findChild<QRadioButton*>(
        ControlArray<QRadioButton>::elementName(QLatin1String(array), index));
}

// The index of the selected option of the array, -1 when none is.
int selectedOption(QWidget* window, const char* array, int last) {
    for (int i = 0; i <= last; ++i) {
        if (QRadioButton* o = option(window, array, i); o && o->isChecked()) {
            return i;
        }
    }
    return -1;
}

// Goes through vb::CStr, so that numbers in plain text boxes are written by one rule in both
// families that use it.
QString plainText(double value) {
    return vb::CStr(value);
}

}  // namespace

std::optional<double> ExaminationColumnValues::storedNumber(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return std::nullopt;
    }
    const int type = value.typeId();
    // Numeric database values are taken directly; other types go through their text and the record
    // number rule, so a number kept as text is still recognised.
    if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::LongLong ||
        type == QMetaType::Int) {
        return value.toDouble();
    }
    return rec::numberOf(value.toString());
}

std::optional<QVariant> ExaminationColumnValues::stored(QWidget* window,
                                                        const ExaminationColumns::Column& c) {
    const QString name = QLatin1String(c.control);
    // Two kinds of nothing leave this switch: an empty QVariant stores Null in the column, while
    // std::nullopt keeps the column out of the save.
    switch (c.rule) {
        case Rule::Date:
            return rec::dateOrNull(control<DateBox>(window, name)->date());
        case Rule::Text:
            // The same rule serves multi-line notes and single-line boxes, so the notes type is
            // tried first without an error; control throws if the name belongs to neither.
            if (auto* notes = window->findChild<QPlainTextEdit*>(name)) {
                return QVariant(notes->toPlainText());
            }
            return QVariant(control<QLineEdit>(window, name)->text());
        case Rule::TextOrNull: {
            const QString text = control<QLineEdit>(window, name)->text();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case Rule::Number:
            return rec::numberOrNull(control<QLineEdit>(window, name)->text());
        case Rule::ListValue:
            return rec::numberOrNull(control<LookupCombo>(window, name)->value());
        case Rule::LookupId:
            return rec::lookupOrNull(control<LookupCombo>(window, name)->value());
        case Rule::DominantEye: {
            const int selected = selectedOption(window, c.control, 2);
            // Option 0 and no selection at all are both stored as 4. show reverses this: a stored
            // 4 selects option 0 again.
            return QVariant(selected == 1 ? 1 : selected == 2 ? 2 : 4);
        }
        case Rule::LensType: {
            const int selected = selectedOption(window, c.control, 5);
            // Index 0 is a real lens type, so a missing selection has to be told apart by -1.
            if (selected < 0) {
                return std::nullopt;
            }
            return QVariant(selected);
        }
    }
    return std::nullopt;
}

void ExaminationColumnValues::show(QWidget* window, const ExaminationColumns::Column& c,
                                   const QVariant& value) {
    const QString name = QLatin1String(c.control);
    const std::optional<double> number = storedNumber(value);
    switch (c.family) {
        case Family::Date:
            control<DateBox>(window, name)
                ->setText(value.isNull() ? QString() : FormatDateDmy(value.toString()));
            break;
        case Family::FreeText: {
            const QString text = value.isNull() ? QString() : value.toString();
            if (auto* notes = window->findChild<QPlainTextEdit*>(name)) {
                notes->setPlainText(text);
            } else {
                control<QLineEdit>(window, name)->setText(text);
            }
            break;
        }
        // A number is shown in the program's format, a text that is no number appears unchanged,
        // and Null clears the box. The combo and lens value families below differ: without a
        // number they leave the control untouched.
        case Family::NumericText: {
            QString text;
            if (number) {
                text = plainText(*number);
            } else if (!value.isNull()) {
                text = value.toString();
            }
            control<QLineEdit>(window, name)->setText(text);
            break;
        }
        case Family::SignedCombo:
            if (number) {
                ShowFormattedNumber(control<LookupCombo>(window, name), *number, true, true);
            }
            break;
        case Family::PlainCombo:
            if (number) {
                ShowFormattedNumber(control<LookupCombo>(window, name), *number, false, false);
            }
            break;
        case Family::Lookup:
            // The checks come before the cast, because converting a double outside the int32_t
            // range is undefined. A stored 12.0 loads id 12; 12.5, 3000000000 and NaN leave the
            // list as it is.
            if (number && *number == std::trunc(*number) && *number >= std::numeric_limits<int32_t>::min() &&
                *number <= std::numeric_limits<int32_t>::max()) {
                LoadLookupList(control<LookupCombo>(window, name), c.kind, int32_t(*number), true);
            }
            break;
        case Family::LensType:
            // Only the types the save writes; any other stored value leaves the choice as it is.
            if (number && *number == std::trunc(*number) && *number >= 0 && *number <= 5) {
                if (QRadioButton* o = option(window, c.control, int(*number))) {
                    o->setChecked(true);
                }
            }
            break;
        case Family::LensValue:
            if (number) {
                control<QLineEdit>(window, name)->setText(plainText(*number));
            }
            break;
        case Family::DominantEye: {
            // An empty optional equals no number, so Null, like 4 or an unknown value, selects
            // option 0. Unlike the lens type, this family does not keep an earlier choice,
            // provided that option 0 exists.
            const int index = number == 1.0 ? 1 : number == 2.0 ? 2 : 0;
            if (QRadioButton* o = option(window, c.control, index)) {
                o->setChecked(true);
            }
            break;
        }
    }
}
