/*
 * Computes the value of a formula text in one pass, without building a tree first. Parser walks
 * the text with one position, and its methods call one another by precedence: expression() over
 * term(), signedPower(), power() and primary(), which goes back into expression() for a
 * parenthesis. They share three error notes that run() weighs at the end, so reading can go on
 * with a NaN in hand after a failed calculation. evaluate() and isNumber() make a fresh Parser per
 * call, since its position and notes are not reset.
 */
#include "examination/formulaevaluator.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// The result of a step that failed. Comparisons with it are false, so it passes the tests for a
// zero divisor or a negative root without adding a second, misleading error.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ASCII digits alone: QChar::isDigit() also takes the digits of other scripts, which the cast to
// char in number() would garble.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool isNamePart(QChar c) {
    return isNameStart(c) || isDigit(c);
}

// strtod in the "C" locale: the program runs in the user's locale, whose decimal mark strtod would follow.
double parseAscii(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// Recursive descent over the text, computing as it goes. Syntax errors stop it at once; an unknown name or
// an arithmetic failure is noted and the text is still read to its end, so that a syntax error further on
// takes precedence.
class Parser {
public:
    explicit Parser(QStringView text) : text_(text) {}

    FormulaEvaluator::Result run() {
        double value = expression();
        skipBlanks();
        // A complete expression may end before the text does: for "2 3" expression() returns 2 and
        // stops at the 3, which is malformed.
        if (!syntaxError_ && pos_ != text_.size()) {
            syntaxError_ = true;
        }
        if (syntaxError_) {
            return {0, FormulaEvaluator::SyntaxError};
        }
        if (unknownName_) {
            return {0, FormulaEvaluator::UnknownName};
        }
        if (arithmeticError_ != FormulaEvaluator::NoError) {
            return {0, arithmeticError_};
        }
        return {value, FormulaEvaluator::NoError};
    }

    // A number with an optional sign and nothing else.
    bool onlyNumber() {
        skipBlanks();
        if (pos_ < text_.size() && (text_[pos_] == u'-' || text_[pos_] == u'+')) {
            ++pos_;
            skipBlanks();
        }
        if (pos_ >= text_.size() || !isDigit(text_[pos_])) {
            return false;
        }
        // The value is dropped; what counts is whether number() noted a syntax error, as it does
        // for "5.". A number beyond the range of a double still counts as one.
        number();
        skipBlanks();
        return !syntaxError_ && pos_ == text_.size();
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    bool syntaxError_ = false;
    bool unknownName_ = false;
    int arithmeticError_ = FormulaEvaluator::NoError;

    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_].isSpace()) {
            ++pos_;
        }
    }

    // The next character after blanks, or a null character at the end.
    QChar peek() {
        skipBlanks();
        return pos_ < text_.size() ? text_[pos_] : QChar();
    }

    // The NaN lets a caller return in one statement; the loops in expression() and term() see the
    // flag and stop, which unwinds the whole descent.
    double fail() {
        syntaxError_ = true;
        return kNaN;
    }

    // Keeps the first failure: in "1/0+1" the sum is NaN as well, and its NotFinite must not
    // replace DivisionByZero.
    void arithmetic(int error) {
        if (arithmeticError_ == FormulaEvaluator::NoError) {
            arithmeticError_ = error;
        }
    }

    double checked(double value) {
        if (!std::isfinite(value)) {
            arithmetic(FormulaEvaluator::NotFinite);
        }
        return value;
    }

    // expression := term (("+" | "-") term)*
    double expression() {
        double value = term();
        while (!syntaxError_) {
            const QChar op = peek();
            if (op != u'+' && op != u'-') {
                break;
            }
            ++pos_;
            const double right = term();
            value = checked(op == u'+' ? value + right : value - right);
        }
        return value;
    }

    // term := signed (("*" | "/") signed)*
    double term() {
        double value = signedPower();
        while (!syntaxError_) {
            const QChar op = peek();
            if (op != u'*' && op != u'/') {
                break;
            }
            ++pos_;
            const double right = signedPower();
            if (op == u'*') {
                value = checked(value * right);
            } else if (right == 0) {
                arithmetic(FormulaEvaluator::DivisionByZero);
                value = kNaN;
            } else {
                value = checked(value / right);
            }
        }
        return value;
    }

    // signed := ("+" | "-")* power. Every level of nesting passes here, so the depth is counted here.
    double signedPower() {
        // A parenthesis, an argument and an exponent each lead back here one level deeper; with
        // the limit at 100, 99 nested parentheses around a number pass and 100 do not.
        if (++depth_ > FormulaEvaluator::kMaxDepth) {
            --depth_;
            return fail();
        }
        bool negative = false;
        // A run of signs is consumed in a loop, so its length costs no depth. In "5--2"
        // expression() takes the first minus and this loop the second, giving 5 - (-2) = 7.
        for (QChar c = peek(); c == u'+' || c == u'-'; c = peek()) {
            negative = negative != (c == u'-');
            ++pos_;
        }
        const double value = power();
        --depth_;
        return negative ? -value : value;
    }

    // power := primary ("^" signed)?, so a chain of ^ groups from the right.
    double power() {
        const double base = primary();
        if (syntaxError_ || peek() != u'^') {
            return base;
        }
        ++pos_;
        // Through signedPower(), so that the exponent may have its own sign and its own ^: 2^3^2
        // is 2^9 = 512.
        const double exponent = signedPower();
        if (syntaxError_) {
            return kNaN;
        }
        // std::pow would give an infinity here, which checked() would report as NotFinite.
        if (base == 0 && exponent < 0) {
            arithmetic(FormulaEvaluator::DivisionByZero);
            return kNaN;
        }
        const double value = std::pow(base, exponent);
        // A NaN made by std::pow itself, as for (-8)^0.5; one that came in through an operand has
        // its failure noted already.
        if (std::isnan(value) && !std::isnan(base) && !std::isnan(exponent)) {
            arithmetic(FormulaEvaluator::DomainError);
        }
        return checked(value);
    }

    // primary := number | "(" expression ")" | name "(" expression ")" | name
    double primary() {
        const QChar c = peek();
        if (isDigit(c)) {
            return number();
        }
        if (c == u'(') {
            ++pos_;
            const double value = expression();
            if (syntaxError_ || peek() != u')') {
                return fail();
            }
            ++pos_;
            return value;
        }
        if (isNameStart(c)) {
            return name();
        }
        return fail();
    }

    double name() {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isNamePart(text_[pos_])) {
            ++pos_;
        }
        const QStringView word = text_.sliced(start, pos_ - start);
        const bool squareRoot = word.compare(u"SQR", Qt::CaseInsensitive) == 0;
        if (peek() != u'(') {
            if (squareRoot) {
                return fail();
            }
            unknownName_ = true;
            return kNaN;
        }
        ++pos_;
        // The argument of an unknown function is read too: "FOO(1+)" is a syntax error, "FOO(1)"
        // an unknown name.
        const double argument = expression();
        if (syntaxError_ || peek() != u')') {
            return fail();
        }
        ++pos_;
        if (!squareRoot) {
            unknownName_ = true;
            return kNaN;
        }
        if (argument < 0) {
            arithmetic(FormulaEvaluator::DomainError);
            return kNaN;
        }
        return std::sqrt(argument);
    }

    // digits ["." digits] ["E" ["+" | "-"] digits], read at the current position (no blanks inside).
    double number() {
        std::string ascii;
        const auto digits = [&] {
            const qsizetype start = pos_;
            while (pos_ < text_.size() && isDigit(text_[pos_])) {
                ascii += char(text_[pos_].unicode());
                ++pos_;
            }
            return pos_ > start;
        };
        digits();
        if (pos_ < text_.size() && text_[pos_] == u'.') {
            ascii += '.';
            ++pos_;
            if (!digits()) {
                return fail();
            }
        }
        if (pos_ < text_.size() && text_[pos_] == u'E') {
            ascii += 'E';
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == u'+' || text_[pos_] == u'-')) {
                ascii += char(text_[pos_].unicode());
                ++pos_;
            }
            if (!digits()) {
                return fail();
            }
        }
        // Overflow shows here: "1E999" is read as an infinity and noted as NotFinite.
        return checked(parseAscii(ascii));
    }
};

}  // namespace

FormulaEvaluator::Result FormulaEvaluator::evaluate(QStringView expression) {
    return Parser(expression).run();
}

bool FormulaEvaluator::isNumber(QStringView text) {
    return Parser(text).onlyNumber();
}
