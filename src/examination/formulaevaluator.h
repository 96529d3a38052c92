#pragma once

#include <QString>
#include <QStringView>

// The formula language of the lens tables, read the same whatever the user's locale:
// - numbers digits[.digits][E[+-]digits], "." the only decimal mark;
// - binary + - * / from left to right, ^ from right to left and above * and /;
// - a unary - or + at the start, after an operator or after "(", binding looser than ^ (-2^2 is -4,
//   2^-1 is 0.5), repeated as pasted numbers make them ("5--2" is 7);
// - parentheses, and the square root SQR(x) with its name in any letter case;
// - blanks between the parts ignored.
// A text is judged whole before its arithmetic: a malformed text is a syntax error, a well-formed one with
// another name an unknown name, and only then does the first arithmetic failure count. Evaluation never
// throws, and nesting deeper than kMaxDepth is a syntax error rather than a deep recursion.
class FormulaEvaluator {
public:
    enum Error {
        NoError = 0,
        SyntaxError = 1,
        UnknownName = 2,
        DivisionByZero = 3,
        // The square root of a negative number, or a negative number to a fractional power.
        DomainError = 4,
        // A number or a step of the arithmetic beyond the range of a double.
        NotFinite = 5,
    };

    struct Result {
        // 0 unless error is NoError.
        double value = 0;
        int error = NoError;
        bool ok() const { return error == NoError; }
    };

    static constexpr int kMaxDepth = 100;

    static Result evaluate(QStringView expression);
    // True when the text, blanks around it aside, is one number of the language with an optional sign.
    static bool isNumber(QStringView text);
};
