/*
 * Pins down the number, text and colour conversions in the vb namespace by running tables of
 * inputs against expected results. Most tables are written with English separators, and a helper
 * swaps the marks and reruns them under an English and an Italian default locale, because the
 * conversions read the process-wide default QLocale. A scoped object sets that default and puts it
 * back, so tests do not affect each other. Where a conversion should fail, a helper catches the
 * VbError and hands back its number for comparison.
 */
#include "platform/vb.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

#include "platform/vberror.h"
#include "support/vberrorof.h"

namespace {

// Makes a locale the default for one scope and puts the previous one back.
class DefaultLocale {
public:
    // Members are initialised before this body runs, so saved_ already holds the old default when
    // the new one is set. Reversing the two would save the new locale and restore nothing.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    // A copy would put the locale back a second time, at the end of its own life, perhaps over a
    // default set since.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // A default-constructed QLocale takes the default in force at that moment.
    QLocale saved_;
};

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kItalian(QLocale::Italian, QLocale::Italy);

// Texts in the tables are written the English way; under Italian "." and "," trade places.
QString localised(const char* english, const QLocale& locale) {
    QString text = QString::fromUtf8(english);
    // One pass with else-if, so a mark already swapped is not swapped back: "1,234.5" becomes
    // "1.234,5". Texts for a locale with a decimal point pass through unchanged.
    if (locale.decimalPoint() == u",") {
        for (QChar& c : text) {
            if (c == u'.') {
                c = u',';
            } else if (c == u',') {
                c = u'.';
            }
        }
    }
    return text;
}

// Runs a check once under each locale, with the locale's name in any failure.
template <typename Check>
void underEachLocale(Check check) {
    for (const QLocale& locale : {kEnglish, kItalian}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Set before the check is called, and undone at the end of each round, so the Italian
        // round starts from the original default.
        DefaultLocale scope(locale);
        check(locale);
    }
}

TEST(VbTest, LocaleHelperRestoresTheDefault) {
    const QLocale before;
    {
        DefaultLocale scope(kItalian);
        EXPECT_EQ(QLocale().decimalPoint(), u",");
        EXPECT_EQ(QLocale().groupSeparator(), u".");
    }
    EXPECT_EQ(QLocale(), before);
}

TEST(VbTest, IsNumericAcceptsAndRejects) {
    struct Case {
        const char* text;
        bool numeric;
    };
    // Group marks need not stand every three digits, so "1,2,3" passes, but one at the start, at
    // the end or doubled fails. Hex and octal must fit 32 bits: "&HFFFFFFFF" passes, nine hex
    // digits do not, nor do eleven octal sevens, which make 33 bits. "1E400" counts as numeric
    // although CDbl overflows on it.
    const Case cases[] = {
        {"1", true},
        {" \t1 ", true},
        {"+1", true},
        {"-1", true},
        {"1.5", true},
        {"5.", true},
        {".5", true},
        {"-.5", true},
        {"1,234", true},
        {"1,234,567.25", true},
        {"1,2,3", true},
        {"12,34.5", true},
        {"1E5", true},
        {"1e+5", true},
        {"1.5E-5", true},
        {"2D3", true},
        {"2d-3", true},
        {"&H1F", true},
        {"&hff", true},
        {"&HFFFFFFFF", true},
        {"&O17", true},
        {"&o777", true},
        {"1E400", true},
        {"", false},
        {"   ", false},
        {".", false},
        {"-", false},
        {"+-1", false},
        {"--1", false},
        {"1-", false},
        {"1E", false},
        {"1E+", false},
        {"E5", false},
        {".E5", false},
        {",5", false},
        {"5,", false},
        {"1,,2", false},
        {"1.2.3", false},
        {"1.5,3", false},
        {"1 2", false},
        {"12abc", false},
        {"abc", false},
        {"1e5.5", false},
        {"$5", false},
        {"&H", false},
        {"&HG", false},
        {"&H123456789", false},
        {"&O8", false},
        {"&O77777777777", false},
        {"&X1", false},
        {"- 1", false},
    };
    underEachLocale([&](const QLocale& locale) {
        for (const Case& c : cases) {
            const QString text = localised(c.text, locale);
            EXPECT_EQ(vb::IsNumeric(text), c.numeric) << text.toStdString();
        }
    });
}

TEST(VbTest, CDblReadsNumbers) {
    struct Case {
        const char* text;
        double value;
    };
    // Hex and octal take their sign from a 16 or 32-bit width. "&HFFFF" reads as -1, while the
    // extra zero in "&H0FFFF" makes it 65535, so the count of hex digits matters and not just the
    // value. "1E-400" is too small for a double and reads as 0, not as an error.
    const Case cases[] = {
        {"0", 0},
        {" 12 ", 12},
        {"+7", 7},
        {"-2.5", -2.5},
        {"5.", 5},
        {"-.5", -0.5},
        {"1,234.5", 1234.5},
        {"1,2,3", 123},
        {"1E3", 1000},
        {"1.5e-3", 0.0015},
        {"2D2", 200},
        {"1E-400", 0},
        {"&HFF", 255},
        {"&H7FFF", 32767},
        {"&H8000", -32768},
        {"&HFFFF", -1},
        {"&H0FFFF", 65535},
        {"&H10000", 65536},
        {"&H7FFFFFFF", 2147483647},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"&O177777", -1},
        {"&O200000", 65536},
        {"&O37777777777", -1},
    };
    underEachLocale([&](const QLocale& locale) {
        for (const Case& c : cases) {
            const QString text = localised(c.text, locale);
            EXPECT_DOUBLE_EQ(vb::CDbl(text), c.value) << text.toStdString();
        }
    });
}

TEST(VbTest, CDblErrors) {
    struct Case {
        const char* text;
        int number;
    };
    // Text that is no number gives TypeMismatch, and a well-formed number beyond the range of a
    // double gives Overflow. Nine hex digits belong to the first kind, although they look like a
    // number that is too large.
    const Case cases[] = {
        {"abc", VbError::TypeMismatch},         {"", VbError::TypeMismatch},  {"1,,2", VbError::TypeMismatch},
        {"&H123456789", VbError::TypeMismatch}, {"1E400", VbError::Overflow}, {"-1.5E309", VbError::Overflow},
    };
    underEachLocale([&](const QLocale& locale) {
        for (const Case& c : cases) {
            const QString text = localised(c.text, locale);
            EXPECT_EQ(vbErrorOf([&] { vb::CDbl(text); }), c.number) << text.toStdString();
        }
    });
}

// The same text reads differently under each locale, and IsNumeric always agrees with CDbl.
TEST(VbTest, SeparatorsFollowTheLocale) {
    struct Case {
        const char* text;
        std::optional<double> english;
        std::optional<double> italian;
    };
    // An empty optional means the text is no number under that locale. In "1.5" the point is a
    // group mark under Italian and is dropped, giving 15. "1.234,5" fails under English because a
    // group mark follows the decimal point, and "1.234.567" because it has two decimal points.
    const Case cases[] = {
        {"1.5", 1.5, 15},
        {"1,5", 15, 1.5},
        {"1,234.5", 1234.5, std::nullopt},
        {"1.234,5", std::nullopt, 1234.5},
        {"1.234.567", std::nullopt, 1234567},
    };
    for (const Case& c : cases) {
        for (const auto& [locale, expected] :
             {std::pair{kEnglish, c.english}, std::pair{kItalian, c.italian}}) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.text);
            DefaultLocale scope(locale);
            EXPECT_EQ(vb::IsNumeric(c.text), expected.has_value());
            if (expected) {
                EXPECT_DOUBLE_EQ(vb::CDbl(c.text), *expected);
            } else {
                EXPECT_EQ(vbErrorOf([&] { vb::CDbl(c.text); }), VbError::TypeMismatch);
            }
        }
    }
}

// The leading number of a text, "." its decimal mark under every locale; what follows it is ignored.
TEST(VbTest, ValReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that cannot continue the number, so "1,5" gives 1 and
    // an unfinished exponent as in "2E+" is left out, giving 2. Nothing readable gives 0, and so
    // do hex digits beyond 32 bits. "&H8000000F" wraps to a negative: 2147483663 - 4294967296 =
    // -2147483633.
    const Case cases[] = {
        {"16777088", 16777088},
        {"-2147483633", -2147483633.0},
        {"  +42 apples", 42},
        {"12abc", 12},
        {"1.5", 1.5},
        {"1,5", 1},
        {".25x", 0.25},
        {"7.", 7},
        {"-.5", -0.5},
        {"2E3", 2000},
        {"2E", 2},
        {"2E+", 2},
        {"3e-1z", 0.3},
        {"&HFF", 255},
        {"&hff", 255},
        {"&H8000000F", -2147483633.0},
        {"&HFFZ", 255},
        {"&H", 0},
        {"&H123456789", 0},
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"+.e5", 0},
        {"x12", 0},
    };
    // The locale is ignored and the texts are not localised: the same text has to give the same
    // value under both.
    underEachLocale([&](const QLocale&) {
        for (const Case& c : cases) {
            EXPECT_EQ(vb::Val(QString::fromLatin1(c.text)), c.value) << c.text;
        }
    });
}

TEST(VbTest, CLngRoundsHalfToEven) {
    struct Case {
        double value;
        int32_t rounded;
    };
    // The range applies to the rounded value, so numbers slightly outside it still convert:
    // -2147483648.5 goes to the even neighbour -2147483648, which fits, and 2147483647.4 rounds
    // down to the largest value.
    const Case cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {4.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999, 2},
        {2.5001, 3},
        {-2.5001, -3},
        {-2.4999, -2},
        {7, 7},
        {2147483646.5, 2147483646},
        {2147483647.4, 2147483647},
        {-2147483648.4, -2147483648},
        {-2147483648.5, -2147483648},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vb::CLng(c.value), c.rounded) << c.value;
    }
}

TEST(VbTest, CLngOverflowsOutsideThe32BitRange) {
    // 2147483647.5 lies between an odd and an even number, goes to the even 2147483648 and so no
    // longer fits. Infinities and NaN report Overflow too, not TypeMismatch.
    const double cases[] = {
        2147483647.5,
        2147483648.0,
        -2147483648.51,
        -2147483649.0,
        1e300,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double value : cases) {
        EXPECT_EQ(vbErrorOf([&] { vb::CLng(value); }), VbError::Overflow) << value;
    }
}

TEST(VbTest, CLngOfText) {
    struct Case {
        const char* text;
        int32_t value;
        int number;
    };
    // A number of 0 means that nothing was thrown. The text is read as CDbl reads it and then
    // rounded, so "2.5" gives 2, while "3000000000" is a valid double that does not fit 32 bits.
    const Case cases[] = {
        {"2.5", 2, 0},
        {"-3.5", -4, 0},
        {"1,234.6", 1235, 0},
        {"&HFFFF", -1, 0},
        {"abc", 0, VbError::TypeMismatch},
        {"", 0, VbError::TypeMismatch},
        {"3000000000", 0, VbError::Overflow},
    };
    underEachLocale([&](const QLocale& locale) {
        for (const Case& c : cases) {
            const QString text = localised(c.text, locale);
            // Reset for each case, so a throwing call, which never assigns, leaves the 0 that the
            // table expects.
            int32_t value = 0;
            EXPECT_EQ(vbErrorOf([&] { value = vb::CLng(text); }), c.number) << text.toStdString();
            EXPECT_EQ(value, c.value) << text.toStdString();
        }
    });
}

TEST(VbTest, IntIsTheFloor) {
    struct Case {
        double value;
        double whole;
    };
    // Negative values go down, not toward zero: -0.1 gives -1. 1e20 is larger than a 64-bit
    // integer can hold and must still come back unchanged.
    const Case cases[] = {{2.5, 2}, {2.999, 2}, {-2.5, -3}, {-0.1, -1}, {3, 3}, {-3, -3}, {1e20, 1e20}};
    for (const Case& c : cases) {
        EXPECT_EQ(vb::Int(c.value), c.whole) << c.value;
    }
}

TEST(VbTest, CStrOfDouble) {
    struct Case {
        double value;
        const char* text;
    };
    // Values are written to 15 significant digits, so 0.1 + 0.2 shows as "0.3". The choice of
    // notation follows that rounding: 999999999999999.9 becomes 1E+15 and is written with an
    // exponent, while 999999999999999 stays plain. On the small side 1.25e-15 is still written out
    // and 1e-16 is not. Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {1.5, "1.5"},
        {-2.5, "-2.5"},
        {100, "100"},
        {1234567.125, "1234567.125"},
        {1.0 / 3.0, "0.333333333333333"},
        {-2.0 / 3.0, "-0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {0.99999999999999999, "1"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E+15"},
        {1e15, "1E+15"},
        {-1e15, "-1E+15"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {1e100, "1E+100"},
        {-1.5e300, "-1.5E+300"},
        {1e-15, "0.000000000000001"},
        {1.25e-15, "0.00000000000000125"},
        {1e-16, "1E-16"},
        {1.5e-16, "1.5E-16"},
        {1e-100, "1E-100"},
        {5e-324, "4.94065645841247E-324"},
    };
    underEachLocale([&](const QLocale& locale) {
        for (const Case& c : cases) {
            EXPECT_EQ(vb::CStr(c.value), localised(c.text, locale)) << c.text;
        }
    });
}

TEST(VbTest, CStrOfWholeNumber) {
    struct Case {
        int64_t value;
        const char* text;
    };
    // Whole numbers are not cut to 15 digits as doubles are: both ends of the 64-bit range keep
    // all 19. No group marks are written, so the texts need no localising.
    const Case cases[] = {
        {0, "0"},
        {-42, "-42"},
        {1234567, "1234567"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
    };
    underEachLocale([&](const QLocale&) {
        for (const Case& c : cases) {
            EXPECT_EQ(vb::CStr(c.value), QString::fromLatin1(c.text));
        }
    });
}

TEST(VbTest, TwoDecimalFormats) {
    struct Case {
        double value;
        const char* plain;
        const char* grouped;
    };
    // Halves go away from zero, judged on the decimal digits: 1.005 is held slightly below its
    // half and still gives "1.01", where vb::Round gives 1. A value that rounds to zero loses its
    // minus sign, as -0.004 does. Grouping comes after the carry, so 999.999 gives "1,000.00", and
    // 1e20 shows that the digits may exceed a 64-bit integer.
    const Case cases[] = {
        {0, "0.00", "0.00"},
        {-0.0, "0.00", "0.00"},
        {1.5, "1.50", "1.50"},
        {-1.5, "-1.50", "-1.50"},
        {1.005, "1.01", "1.01"},
        {2.675, "2.68", "2.68"},
        {0.125, "0.13", "0.13"},
        {-0.125, "-0.13", "-0.13"},
        {0.005, "0.01", "0.01"},
        {-0.005, "-0.01", "-0.01"},
        {-0.004, "0.00", "0.00"},
        {0.0004, "0.00", "0.00"},
        {99.995, "100.00", "100.00"},
        {999.999, "1000.00", "1,000.00"},
        {123, "123.00", "123.00"},
        {123456, "123456.00", "123,456.00"},
        {-1234.5, "-1234.50", "-1,234.50"},
        {1234567.891, "1234567.89", "1,234,567.89"},
        {1e20, "100000000000000000000.00", "100,000,000,000,000,000,000.00"},
    };
    underEachLocale([&](const QLocale& locale) {
        for (const Case& c : cases) {
            EXPECT_EQ(vb::Format0_00(c.value), localised(c.plain, locale)) << c.plain;
            EXPECT_EQ(vb::FormatGrouped0_00(c.value), localised(c.grouped, locale)) << c.grouped;
        }
    });
}

TEST(VbTest, FormatHashDotHashHashKeepsOnlyTheDigitsThatCount) {
    struct Case {
        double value;
        const char* text;
    };
    // The decimal mark stays even with no digits beside it: 0 gives ".", 2 gives "2." and 0.456
    // gives ".46" without a leading zero. Trailing zeros go after rounding, so 1.995 becomes 2.00
    // and then "2.".
    const Case cases[] = {
        {0.456, ".46"},   {0.454, ".45"},   {0.005, ".01"},    {0.004, "."},
        {0, "."},         {2, "2."},        {2.5, "2.5"},      {2.05, "2.05"},
        {1.995, "2."},    {0.995, "1."},    {12.345, "12.35"}, {10, "10."},
        {100.1, "100.1"}, {-0.456, "-.46"}, {-0.004, "."},     {1234.5, "1234.5"},
    };
    underEachLocale([&](const QLocale& locale) {
        for (const Case& c : cases) {
            EXPECT_EQ(vb::FormatHashDotHashHash(c.value), localised(c.text, locale)) << c.text;
        }
    });
}

TEST(VbTest, ParseDoubleReadsEitherSeparator) {
    struct Case {
        const char* text;
        std::optional<double> english;
        std::optional<double> italian;
    };
    // A lone separator is the decimal mark under both locales, so "1,234" is 1.234 and not a
    // thousand. With more than one mark the locale decides, and "1,234.5" reads under English
    // alone. Overflow gives an empty result here, where CDbl throws.
    const Case cases[] = {
        {"1.5", 1.5, 1.5},
        {"1,5", 1.5, 1.5},
        {" -2.5E3 ", -2500, -2500},
        {"1,234", 1.234, 1.234},
        {"12", 12, 12},
        {".5", 0.5, 0.5},
        {"1,234.5", 1234.5, std::nullopt},
        {"1.234,5", std::nullopt, 1234.5},
        {"1.234.567", std::nullopt, 1234567},
        {"1,234,567", 1234567, std::nullopt},
        {"&HFF", 255, 255},
        {"abc", std::nullopt, std::nullopt},
        {"1.5x", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {"1E400", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const auto& [locale, expected] :
             {std::pair{kEnglish, c.english}, std::pair{kItalian, c.italian}}) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.text);
            DefaultLocale scope(locale);
            const std::optional<double> value = vb::parseDouble(c.text);
            // ASSERT leaves the test on a mismatch, so the value below is not read from an empty
            // optional. The scope object still restores the locale on the way out.
            ASSERT_EQ(value.has_value(), expected.has_value());
            if (expected) {
                EXPECT_DOUBLE_EQ(*value, *expected);
            }
        }
    }
}

// What CStr writes, parseDouble reads back exactly to 15 digits, whichever locale wrote or reads it.
TEST(VbTest, CStrReadsBackUnderAnyLocale) {
    // Includes values that CStr shortens to 15 digits and others that it writes with an exponent,
    // so both forms make the round trip.
    const double values[] = {1.5, -2.25, 1.0 / 3.0, 1e15, 1.5e-16, 123456789012345678.0, 0.1 + 0.2};
    for (double value : values) {
        QString written;
        {
            // Written with a comma and read under English: 1.5 becomes "1,5", which CDbl would
            // read there as 15.
            DefaultLocale scope(kItalian);
            written = vb::CStr(value);
        }
        DefaultLocale scope(kEnglish);
        const std::optional<double> read = vb::parseDouble(written);
        ASSERT_TRUE(read.has_value()) << written.toStdString();
        // The margin scales with the value, since cutting to 15 digits loses a share of the number
        // and not a fixed amount.
        EXPECT_NEAR(*read, value, std::fabs(value) * 1e-14) << written.toStdString();
    }
}

TEST(VbTest, ColoursKeepRedInTheLowByte) {
    struct Case {
        int32_t value;
        QColor color;
    };
    // The table is checked in both directions. Blue sits in the highest of the three bytes, so
    // 16711680 is pure blue and not the red that Qt's own QRgb order would give.
    const Case cases[] = {
        {0, QColor(0, 0, 0)},
        {255, QColor(255, 0, 0)},
        {65280, QColor(0, 255, 0)},
        {16711680, QColor(0, 0, 255)},
        {16777215, QColor(255, 255, 255)},
        {vb::RGB(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vb::toQColor(c.value), c.color) << c.value;
        EXPECT_EQ(vb::fromQColor(c.color), c.value) << c.value;
    }
    EXPECT_EQ(vb::RGB(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(vb::toQColor(255).alpha(), 255);
    // A QColor can hold its colour as HSV; pure red given that way must still come out as 255.
    EXPECT_EQ(vb::fromQColor(QColor::fromHsv(0, 255, 255)), 255);
}

}  // namespace
