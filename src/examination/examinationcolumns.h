#pragma once

#include <vector>

// The columns of tblExaminations that the examination window writes and reads back, with the control each
// one comes from, how its content is stored and how a stored value is copied back. The rows stand in the
// order in which a load copies them: an acuity value after its numerator and denominator, an eye's lens
// type after the findings and that eye's simulator, crystalline state and eye feature, the lens value and
// description after the lens type, because each copy raises the control's own change reaction. The order
// does not change a saved row.
class ExaminationColumns {
public:
    // How the control's content becomes the stored value.
    enum class Rule {
        // The date box, stored as ISO text.
        Date,
        // The text as typed; empty stays empty.
        Text,
        // The text when not empty, else Null.
        TextOrNull,
        // A number by the record number rule, else Null.
        Number,
        // The value of a value list's current row (or the number it shows), else Null.
        ListValue,
        // The lookup id of the current row (or the id kept), Null for none and -1.
        LookupId,
        // 1 right, 2 left, 4 none.
        DominantEye,
        // The index of the selected lens option; not written when none is selected.
        LensType,
    };

    // How a stored value is copied into the control.
    enum class Family {
        Date,
        FreeText,
        NumericText,
        SignedCombo,
        PlainCombo,
        Lookup,
        LensType,
        LensValue,
        DominantEye,
    };

    struct Column {
        const char* column;
        // The design name of the control (an option array by its name).
        const char* control;
        Rule rule;
        Family family;
        // The lookup kind of a lookup list, the number-range kind of a value list, else -1.
        int kind;
    };

    static const std::vector<Column>& all();
};
