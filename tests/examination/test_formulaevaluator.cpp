/*
 * Pins down the small arithmetic language of FormulaEvaluator: how operators and signs group,
 * which texts count as numbers, which error code a bad text gives, and how deep nesting may go.
 * Most tests are tables of a text with its expected result, run through evaluate or isNumber, with
 * the text itself as the failure message. Further tests repeat a few readings under comma-decimal
 * locales, both Qt's and the C library's. The last one feeds random texts and checks rules that
 * hold whatever the text is, such as a value of 0 beside an error.
 */
#include <gtest/gtest.h>

#include <QString>
#include <clocale>
#include <cmath>
#include <random>
#include <string>

#include "examination/formulaevaluator.h"
#include "support/fakesources.h"

namespace {

using E = FormulaEvaluator;

struct ValueCase {
    const char* text;
    double value;
};

// The checks are EXPECT, so one wrong case does not hide those after it. Values are compared
// within a few units in the last place, as results like 2^0.25 need.
void expectValues(const std::initializer_list<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
        const E::Result r = E::evaluate(QString::fromUtf8(c.text));
        EXPECT_EQ(r.error, E::NoError) << c.text;
        EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    }
}

}  // namespace

// Operators of equal rank group from the left, so 8/4*2 is 2*2 = 4 and not 8/8 = 1. The power
// groups from the right: 2^3^2 is 2^9 = 512, while (2^3)^2 is 64.
TEST(FormulaEvaluator, PrecedenceAndAssociativity) {
    expectValues({
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"10-4-3", 3},
        {"100/10/5", 2},
        {"8/4*2", 4},
        {"2*3/4", 1.5},
        {"2^3^2", 512},
        {"(2^3)^2", 64},
        {"2*3^2", 18},
        {"2^3*2", 16},
        {"12/2^2", 3},
        {"2+3^2", 11},
        {"1-2-3+4", 0},
        {"2^0.5^2", std::pow(2, 0.25)},
        {"((7))", 7},
        {"2^(1+1)", 4},
        {"3-(2-1)", 2},
        {"36/(2*3)", 6},
    });
}

// A sign applies to the whole power after it: -2^2 is -(2^2) = -4. In an exponent the same rule
// makes 2^-2^2 into 2^-(2^2) = 2^-4 = 0.0625.
TEST(FormulaEvaluator, UnarySigns) {
    expectValues({
        // At the start, after each operator and after "(".
        {"-3", -3},
        {"+3", 3},
        {"5+-2", 3},
        {"5--2", 7},
        {"5-+2", 3},
        {"5*-2", -10},
        {"6/-2", -3},
        {"2^-1", 0.5},
        {"(-3)", -3},
        {"-(2+3)", -5},
        // ^ binds tighter than a sign, before it and in its exponent.
        {"-2^2", -4},
        {"(-2)^2", 4},
        {"1-2^2", -3},
        {"2*-3^2", -18},
        {"-2^-2", -0.25},
        {"2^-2^2", 0.0625},
        {"2^-(1)", 0.5},
        // Doubled signs, as a pasted negative constant makes them.
        {"--2", 2},
        {"+-2", -2},
        {"3*--2", 6},
        {"2^--1", 2},
        {"5- -2.5", 7.5},
        {"-2.5^2", -6.25},
    });
}

// SQR is accepted in mixed case, while the exponent mark must be a capital E, as the error table
// shows with 2e3. A number too small to hold, 1E-400, becomes 0 and is no error, unlike the too
// large 1E309. Leading zeros are allowed.
TEST(FormulaEvaluator, NumbersSquareRootAndBlanks) {
    expectValues({
        {"0.25", 0.25},     {"007", 7},         {"1.5E2", 150},   {"1.5E+2", 150},     {"15E-1", 1.5},
        {"1E0", 1},         {"2E3*2", 4000},    {"1E-400", 0},    {"SQR(16)", 4},      {"sqr(2.25)", 1.5},
        {"Sqr(9)+1", 4},    {"sQr(16)^0.5", 2}, {"-SQR(4)", -2},  {"SQR(SQR(16))", 2}, {"2*SQR(4)^2", 8},
        {" 1 + 2 * 3 ", 7}, {"\t2\t^\t3", 8},   {"SQR ( 4 )", 2}, {"- 2 ^ 2", -4},
    });
}

// The table also fixes which error wins when a text has several. Syntax comes first, so "1/0)" is
// a syntax error; then unknown names, so "1/0+X" reports X; arithmetic faults come last and from
// the left, so "SQR(-1)+1/0" is a domain error and "1/0+SQR(-1)" a division by zero.
TEST(FormulaEvaluator, EachErrorWithItsCode) {
    const struct {
        const char* text;
        int error;
    } cases[] = {
        {"", E::SyntaxError},           {"   ", E::SyntaxError},
        {"1+", E::SyntaxError},         {"*2", E::SyntaxError},
        {"1+*2", E::SyntaxError},       {"1^", E::SyntaxError},
        {"(1+2", E::SyntaxError},       {"1+2)", E::SyntaxError},
        {"()", E::SyntaxError},         {"1.", E::SyntaxError},
        {".5", E::SyntaxError},         {"1..2", E::SyntaxError},
        {"1.5.2", E::SyntaxError},      {"1,5", E::SyntaxError},
        {"1E", E::SyntaxError},         {"1E+", E::SyntaxError},
        {"1 2", E::SyntaxError},        {"2(3)", E::SyntaxError},
        {"2e3", E::SyntaxError},        {"SQR", E::SyntaxError},
        {"SQR 4", E::SyntaxError},      {"SQR(4", E::SyntaxError},
        {"SQR()", E::SyntaxError},      {"1 % 2", E::SyntaxError},
        {"X+1)", E::SyntaxError},       {"1/0)", E::SyntaxError},
        {"KERAMIN+1", E::UnknownName},  {"X", E::UnknownName},
        {"2*abc", E::UnknownName},      {"FOO(2)", E::UnknownName},
        {"SQRT(4)", E::UnknownName},    {"SQR2", E::UnknownName},
        {"1/0+X", E::UnknownName},      {"1/0", E::DivisionByZero},
        {"0/0", E::DivisionByZero},     {"1/(2-2)", E::DivisionByZero},
        {"0^-1", E::DivisionByZero},    {"1/0+SQR(-1)", E::DivisionByZero},
        {"SQR(-1)", E::DomainError},    {"SQR(0-4)", E::DomainError},
        {"(-8)^(1/3)", E::DomainError}, {"SQR(-1)+1/0", E::DomainError},
        {"1E309", E::NotFinite},        {"1E308*10", E::NotFinite},
        {"10^400", E::NotFinite},       {"1E308+1E308", E::NotFinite},
        {"-1E308-1E308", E::NotFinite}, {"1E308/1E-308", E::NotFinite},
    };
    for (const auto& c : cases) {
        const E::Result r = E::evaluate(QString::fromUtf8(c.text));
        EXPECT_EQ(r.error, c.error) << c.text;
        // Callers can count on a value of exactly 0 beside an error, with no partial result left
        // in it.
        EXPECT_EQ(r.value, 0) << c.text;
        EXPECT_FALSE(r.ok()) << c.text;
    }
}

TEST(FormulaEvaluator, NestingDepthIsBounded) {
    // nested(2) gives "((1))". With kMaxDepth - 1 brackets the text itself fills the last allowed
    // level; one bracket more is refused as a syntax error.
    const auto nested = [](int levels) {
        return QString(levels, u'(') + QStringLiteral("1") + QString(levels, u')');
    };
    // Each bracket is one level, and the whole text one more.
    EXPECT_EQ(E::evaluate(nested(E::kMaxDepth - 1)).value, 1);
    EXPECT_EQ(E::evaluate(nested(E::kMaxDepth)).error, E::SyntaxError);
    EXPECT_EQ(E::evaluate(nested(100000)).error, E::SyntaxError);
    EXPECT_EQ(E::evaluate(QString(100000, u'(')).error, E::SyntaxError);
    // The power groups from the right, so 1^1^1 is 1^(1^1) and each further ^ goes one level
    // deeper. A long chain must therefore end in an error and not exhaust the stack.
    QString powers;
    for (int i = 0; i < 100000; ++i) {
        powers += QStringLiteral("1^");
    }
    EXPECT_EQ(E::evaluate(powers + u'1').error, E::SyntaxError);
    // Signs and chains of the same level are not nesting.
    EXPECT_EQ(E::evaluate(QString(100000, u'-') + u'2').value, 2);
    // The 100000 signs above cancel in pairs and leave 2. Here 100000 ones and the final one add
    // up to 100001.
    QString sum;
    for (int i = 0; i < 100000; ++i) {
        sum += QStringLiteral("1+");
    }
    EXPECT_EQ(E::evaluate(sum + u'1').value, 100001);
}

TEST(FormulaEvaluator, TheUsersLocaleDoesNotMatter) {
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        EXPECT_EQ(E::evaluate(u"1.5*2").value, 3) << locale.name().toStdString();
        // The comma stays an error even where it is the user's decimal mark, so a formula means
        // the same on each machine.
        EXPECT_EQ(E::evaluate(u"1,5*2").error, E::SyntaxError) << locale.name().toStdString();
        EXPECT_TRUE(E::isNumber(u"1.5")) << locale.name().toStdString();
        EXPECT_FALSE(E::isNumber(u"1,5")) << locale.name().toStdString();
    }
}

// The C library's own reading of numbers follows LC_NUMERIC, which the program leaves as the user's: under a
// comma-decimal one the evaluator still reads "." as the decimal mark.
TEST(FormulaEvaluator, TheCLibrarysNumericLocaleDoesNotMatter) {
    struct Restore {
        // The name is copied into a string because a later setlocale call may overwrite the buffer
        // it returns. The destructor puts the locale back on the early returns of a skip or a
        // failed ASSERT too, so later tests are not affected.
        std::string previous = setlocale(LC_NUMERIC, nullptr);
        ~Restore() { setlocale(LC_NUMERIC, previous.c_str()); }
    } restore;
    // setlocale returns null and changes nothing when the locale is not installed.
    if (!setlocale(LC_NUMERIC, "it_IT.UTF-8")) {
        GTEST_SKIP() << "the C library has no locale it_IT.UTF-8: scripts/bootstrap generates it";
    }
    // Without a comma in force here, the checks below would pass without proving anything.
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    expectValues({{"1.5*2", 3}, {"0.25+0.5", 0.75}, {"2.5E-1*4", 1}, {"-1.75", -1.75}});
    EXPECT_EQ(E::evaluate(u"1,5*2").error, E::SyntaxError);
    EXPECT_TRUE(E::isNumber(u"1.5"));
    EXPECT_FALSE(E::isNumber(u"1,5"));
}

// A number may carry one sign, with blanks around it and after it. This is narrower than evaluate:
// "--2" and "(2)" have values there but are not numbers here.
TEST(FormulaEvaluator, IsNumber) {
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"2", true},    {" -2.5 ", true}, {"+1E3", true}, {"1.5E-2", true}, {"- 2", true},
        {"", false},    {"-", false},     {"--2", false}, {"2+1", false},   {"(2)", false},
        {"abc", false}, {"1E", false},    {"1.", false},  {".5", false},    {"2 3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(E::isNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    }
}

// Texts drawn from the language's own characters and a few others, with a fixed seed so that a failure
// repeats: none may crash (the sanitizers watch), each gives a known code, and a value only with success.
TEST(FormulaEvaluator, RandomTextsGiveAValueOrAnError) {
    // The blank stands in the list twice and is drawn twice as often as the other characters.
    const QString alphabet = QStringLiteral("0123456789.E+-*/^()  SQRsqrXK,\t%é");
    std::mt19937 generator(20240229);
    // Both bounds are inclusive, so empty texts occur, and pick must stop at size() - 1. The
    // standard fixes the generator's sequence but not how distributions map it, so another
    // standard library may draw other texts from the same seed.
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    int successes = 0;
    for (int i = 0; i < 50000; ++i) {
        QString text;
        for (int n = length(generator); n > 0; --n) {
            text += alphabet[pick(generator)];
        }
        const E::Result r = E::evaluate(text);
        // The two range checks rely on NoError being the lowest code and NotFinite the highest.
        ASSERT_GE(r.error, E::NoError) << text.toStdString();
        ASSERT_LE(r.error, E::NotFinite) << text.toStdString();
        if (r.ok()) {
            ++successes;
            ASSERT_TRUE(std::isfinite(r.value)) << text.toStdString();
            // The same text in brackets is the same value.
            const E::Result bracketed = E::evaluate(u'(' + text + u')');
            ASSERT_TRUE(bracketed.ok()) << text.toStdString();
            ASSERT_EQ(bracketed.value, r.value) << text.toStdString();
        } else {
            ASSERT_EQ(r.value, 0) << text.toStdString();
        }
    }
    // The texts reach the arithmetic, not only the syntax check.
    EXPECT_GT(successes, 500);
}
