/*
 * Checks that CodePageCheck tells text in an eight-bit code page from UTF-8, UTF-16 and data
 * holding a NUL. Each case is fed once whole and once byte by byte, and the verdict is read after
 * the last piece, so the checker has to carry its state from one feed to the next.
 */
#include "platform/codepagecheck.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct CheckCase {
    const char* name;
    QByteArray bytes;
    bool codePageText;
};

// The last piece is cut to what is left. A piece must be at least 1, or the loop would never
// advance; empty input feeds nothing at all.
bool checked(const QByteArray& bytes, qsizetype piece) {
    CodePageCheck check;
    for (qsizetype i = 0; i < bytes.size(); i += piece) {
        check.feed(QByteArrayView(bytes).sliced(i, std::min(piece, bytes.size() - i)));
    }
    return check.isCodePageText();
}

class CodePageCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CodePageCheckTest, TellsAnEightBitTextFromAnotherEncoding) {
    const CheckCase& c = GetParam();
    // One more than the size gives a single piece and stays above 0 for the empty case.
    EXPECT_EQ(checked(c.bytes, c.bytes.size() + 1), c.codePageText);
    // A mark or a sequence split between two pieces is found all the same.
    EXPECT_EQ(checked(c.bytes, 1), c.codePageText);
}

// Some literals are split because a hexadecimal escape takes in every hex digit after it, such as
// the E after \xDE. The NUL cases give their length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CodePageCheckTest,
    ::testing::Values(
        CheckCase{"ascii", "CASA\tMARE\r\n", true}, CheckCase{"empty", "", true},
        CheckCase{"westernAccents", "perch\xE9\tcitt\xE0\t\xC9T\xC9", true},
        CheckCase{"turkishLetters",
                  "\xDE"
                  "EH\xDDR\t\xF0\xFD",
                  true},
        // "à€", "À€" and "ÿ": no UTF-8 sequence, the lead byte being wrong or the next one not following.
        CheckCase{"accentBeforeASymbol", "\xE0\x80\t\xC0\x80\t\xC1\xBF", true},
        CheckCase{"leadAtTheEnd", "caf\xC3", true}, CheckCase{"threeByteLeadCut", "\xE2\x82", true},
        CheckCase{"overlongThreeBytes", "\xE0\x80\xAF", true}, CheckCase{"surrogate", "\xED\xA0\x80", true},
        CheckCase{"pastTheLastCodePoint", "\xF4\x90\x80\x80", true},
        CheckCase{"leadPastF4", "\xF5\x80\x80\x80", true}, CheckCase{"lonelyFFFE", "a\xFF\xFE", true},
        CheckCase{"utf8TwoBytes", "perch\xC3\xA9", false}, CheckCase{"utf8ThreeBytes", "\xE2\x82\xAC", false},
        CheckCase{"utf8FourBytes", "\xF0\x9F\x98\x80", false},
        CheckCase{"utf8LastCodePoint", "\xF4\x8F\xBF\xBF", false},
        CheckCase{"utf8AfterABrokenOne", "\xC3(\xC3\xA9", false},
        // The lead byte that breaks a sequence starts one of its own.
        CheckCase{"utf8LeadAfterALead", "\xC3\xC3\xA9", false},
        CheckCase{"utf8Mark",
                  "\xEF\xBB\xBF"
                  "casa",
                  false},
        CheckCase{"utf16LittleEndMark",
                  "\xFF\xFE"
                  "c",
                  false},
        CheckCase{"utf16BigEndMark",
                  "\xFE\xFF"
                  "c",
                  false},
        CheckCase{"nul", QByteArray("ca\0sa", 5), false},
        CheckCase{"nulAtTheEnd", QByteArray("casa\0", 5), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
