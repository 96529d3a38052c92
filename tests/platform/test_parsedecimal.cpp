/*
 * Feeds typed texts to vb::parseDecimal() under three locales and expects the same number, or the
 * same refusal, from each: a lone mark is the decimal mark, so "1,234" is 1.234, while two marks,
 * exponents, inner spaces or trailing text give no value.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <optional>
#include <string>

#include "platform/vb.h"
#include "support/fakesources.h"

// A typed number reads the same under every locale: the one "." or "," is the decimal mark.
TEST(ParseDecimal, OneMarkIsTheDecimalMarkUnderEveryLocale) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // 400 digits lie beyond the largest double, about 1.8e308, so no value is expected. The string
    // must outlive the table, which holds a pointer into it.
    const std::string beyondTheRange(400, '9');
    const Case cases[] = {
        {"4,5", 4.5},
        {"4.5", 4.5},
        {"1,00", 1},
        {" 150 ", 150},
        {"+2", 2},
        {"-0,25", -0.25},
        {",5", 0.5},
        {"5.", 5},
        {"1,234", 1.234},
        {"99999999999999999999", 1e20},
        {"1.234,5", std::nullopt},
        {"1,234.5", std::nullopt},
        {"1,234,567", std::nullopt},
        {"1 000", std::nullopt},
        {"1e-300", std::nullopt},
        {"1E400", std::nullopt},
        {"2d3", std::nullopt},
        {"&H10", std::nullopt},
        {"--1", std::nullopt},
        {"1-", std::nullopt},
        {",", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"4,5 m", std::nullopt},
        {beyondTheRange.c_str(), std::nullopt},
    };
    for (const QLocale& locale : {QLocale::c(), dotLocale(), commaLocale()}) {
        ScopedLocale scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " \"" + c.text + "\"");
            const std::optional<double> value = vb::parseDecimal(QString::fromLatin1(c.text));
            // Stops here if one side has a value and the other none, so that an empty optional is
            // not read below.
            ASSERT_EQ(value.has_value(), c.value.has_value());
            if (c.value) {
                EXPECT_DOUBLE_EQ(*value, *c.value);
            }
        }
    }
}
