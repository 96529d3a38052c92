/*
 * Checks how a word list goes from bytes in a file to the words of the flash test, and that the
 * lists and sentences in the program folder can be shown. The tokenizer is first fed text
 * directly. The tests after that write a file, let PrepareTest find it by gLangCode and number,
 * and compare words(). The language and the file must therefore be in place before PrepareTest
 * runs. The last tests read the program's own folder and database instead, and look up each
 * character in the letter face.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QRawFont>
#include <QSqlQuery>
#include <QStringList>

#include "core/database.h"
#include "platform/picturesurface.h"
#include "readingtestfixture.h"
#include "screens/ctestbrisvue.h"
#include "screens/wordlisttokenizer.h"

// The word lists of the word-flash test: items cut at commas and line ends, quoted items keeping their
// commas, then words cut at tabs; the file of a language and number, in its code page.

namespace {

struct TokenCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and hold only
    // letters, digits and underscores.
    const char* name;
    QString text;
    QStringList items;
};

// Runs one text through a fresh tokenizer, whole or in pieces of one character. finish() comes
// before takeItems() because the last item may have no comma or line end after it, as LUNA in
// "lineEnds".
QStringList tokenized(const QString& text, bool oneCharacterAtATime) {
    WordListTokenizer tokenizer;
    if (oneCharacterAtATime) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            tokenizer.feed(QStringView(text).mid(i, 1));
        }
    } else {
        tokenizer.feed(text);
    }
    tokenizer.finish();
    return tokenizer.takeItems();
}

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, CutsItemsAtCommasAndLineEnds) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(tokenized(c.text, false), c.items);
    // Pieces of any size give the same items, a CR LF split between two of them included.
    EXPECT_EQ(tokenized(c.text, true), c.items);
}

// Blanks are dropped only around unquoted text, and a quote opens a quoted part only at the start
// of an item. A line end closes an item even inside an open quote. An empty item counts when a
// comma or line end closes it: "CASA,MARE,,SOLE" gives four items and three bare line ends give
// three, but "CASA," gives one, as nothing follows its comma.
INSTANTIATE_TEST_SUITE_P(
    Lines, Tokenizer,
    ::testing::Values(TokenCase{"tabsStayInTheItem", "CASA\tMARE\tSOLE\r\n", {"CASA\tMARE\tSOLE"}},
                      TokenCase{"lineEnds", "CASA\r\nMARE\nSOLE\rLUNA", {"CASA", "MARE", "SOLE", "LUNA"}},
                      TokenCase{"commas", "CASA,MARE,,SOLE", {"CASA", "MARE", "", "SOLE"}},
                      TokenCase{"quotedComma", "\"CASA, MARE\",SOLE\r\n", {"CASA, MARE", "SOLE"}},
                      TokenCase{
                          "blanksAroundUnquoted", "  CASA  ,  MARE\tSOLE  \r\n", {"CASA", "MARE\tSOLE"}},
                      TokenCase{"blanksInsideQuotes", "\"  CASA  \"", {"  CASA  "}},
                      TokenCase{"afterTheClosingQuote", "\"A,B\"\tSOLE  ,LUNA", {"A,B\tSOLE", "LUNA"}},
                      TokenCase{"quoteLeftOpen", "\"CASA, MARE\r\nSOLE", {"CASA, MARE", "SOLE"}},
                      TokenCase{"quoteInsideAnItem", "CA\"SA,MARE", {"CA\"SA", "MARE"}},
                      TokenCase{"emptyLines", "\r\n\r\n\n", {"", "", ""}}, TokenCase{"nothing", "", {}},
                      TokenCase{"commaAtTheEnd", "CASA,", {"CASA"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileCase {
    const char* name;
    // Raw bytes as they stand in the file, not text, because their meaning depends on the code
    // page of the language.
    QByteArray bytes;
    QStringList words;
};

class WordFile : public ReadingTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(WordFile, GivesTheWordsInFileOrder) {
    const FileCase& c = GetParam();
    // The 5 in the name must match the number given to PrepareTest. gLangCode is not set here, so
    // the test counts on IT being the current language.
    wordList("BV_TEST_IT_5.txt", c.bytes);
    CTestBrisvue test;
    test.setTargetVisus(0.1);
    PictureSurface picture;
    test.PrepareTest(picture, 5);
    EXPECT_EQ(test.words(), c.words);
}

// Items are cut first and words second, which "blanks" shows: the item is trimmed to "casa \t
// mare", and the cut at the tab then leaves "casa " and " mare" with their inner blanks. Empty
// words are dropped, whether from two tabs in a row, a tab at either end or an empty line, while
// repeated words stay.
INSTANTIATE_TEST_SUITE_P(
    Files, WordFile,
    ::testing::Values(FileCase{"tabs", "CASA\tMARE\tSOLE\r\n", {"CASA", "MARE", "SOLE"}},
                      FileCase{"twoTabsInARow", "CASA\t\tMARE\t\r\n\tSOLE", {"CASA", "MARE", "SOLE"}},
                      FileCase{"commaSplitsUnquoted", "CASA,MARE\r\n", {"CASA", "MARE"}},
                      FileCase{"quotedCommaStays", "\"CASA,MARE\"\tSOLE\r\n", {"CASA,MARE", "SOLE"}},
                      FileCase{"blanks", "  casa \t mare  \r\n", {"casa ", " mare"}},
                      FileCase{"onlyEmptyLines", "\r\n\r\n\r\n", {}},
                      FileCase{"repeatsKept", "SOLE\tSOLE\r\nSOLE", {"SOLE", "SOLE", "SOLE"}},
                      // Western code page: 0xC0 is À, 0x80 the euro sign, 0xDE the thorn.
                      FileCase{"westernCodePage",
                               "CITT\xC0\t\x80\t\xDE",
                               {QString::fromUtf8("CITTÀ"), QString::fromUtf8("€"), QString::fromUtf8("Þ")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Byte 0xDE, which is Þ in the western case above, must come out as Ş here, with 0xDD as İ and
// 0xF0 as ğ. The code page thus follows gLangCode.
TEST_F(ReadingTest, TurkishListsAreReadInTheTurkishCodePage) {
    gLangCode = "TR";
    // The literal is split after \xDE because a hex escape takes in every hex digit that follows,
    // and the E of "EH" would become part of it.
    wordList("BV_TEST_TR_2.txt",
             "\xDE"
             "EH\xDDR\t\xF0");
    CTestBrisvue test;
    PictureSurface picture;
    test.PrepareTest(picture, 2);
    EXPECT_EQ(test.words(), QStringList({QString::fromUtf8("ŞEHİR"), QString::fromUtf8("ğ")}));
}

// IT 4 and EN 12 have no file and must give no words, though IT has a list 12: neither another
// number nor another language stands in for a missing list.
TEST_F(ReadingTest, TheListOfALanguageAndNumberIsItsOwnFile) {
    wordList("BV_TEST_IT_3.txt", "TRE");
    wordList("BV_TEST_IT_12.txt", "DODICI");
    wordList("BV_TEST_EN_3.txt", "THREE");
    struct Case {
        QString language;
        int index;
        QStringList words;
    };
    for (const Case& c : {Case{"IT", 3, {"TRE"}}, Case{"IT", 12, {"DODICI"}}, Case{"EN", 3, {"THREE"}},
                          Case{"IT", 4, {}}, Case{"EN", 12, {}}}) {
        gLangCode = c.language;
        CTestBrisvue test;
        PictureSurface picture;
        test.PrepareTest(picture, c.index);
        EXPECT_EQ(test.words(), c.words) << c.language.toStdString() << " " << c.index;
    }
    EXPECT_EQ(CTestBrisvue::wordFilePath(folder.path(), "IT", 3),
              QDir(folder.path()).filePath("brisvuedata/BV_TEST_IT_3.txt"));
}

// The files for 0, 13 and ITAL exist and hold a word, so an empty result there shows that the name
// was refused, not that the file was absent. Numbers run from 1 to 12 and a language is exactly
// two letters.
TEST_F(ReadingTest, NoOtherFileCanBeNamedThanAListOfTheFolder) {
    wordList("BV_TEST_IT_0.txt", "ZERO");
    wordList("BV_TEST_IT_13.txt", "TREDICI");
    wordList("BV_TEST_ITAL_1.txt", "LUNGO");
    ASSERT_TRUE(QDir(folder.path()).mkpath("brisvuedata/x"));
    struct Case {
        QString language;
        int index;
    };
    for (const Case& c : {Case{"IT", 0}, Case{"IT", 13}, Case{"IT", -1}, Case{"ITAL", 1}, Case{"I", 1},
                          Case{"../x", 1}, Case{"I1", 1}, Case{"", 1}}) {
        SCOPED_TRACE(c.language.toStdString() + " " + std::to_string(c.index));
        EXPECT_TRUE(CTestBrisvue::wordFilePath(folder.path(), c.language, c.index).isEmpty());
        gLangCode = c.language;
        CTestBrisvue test;
        PictureSurface picture;
        test.PrepareTest(picture, c.index);
        EXPECT_TRUE(test.words().isEmpty());
    }
    // Lower case letters are accepted, and a path comes back although this test wrote no such
    // list: only the form of the name is judged.
    EXPECT_FALSE(CTestBrisvue::wordFilePath(folder.path(), "tr", 1).isEmpty());
}

// A list in another encoding is refused whole: no word of it is taken, neither those read before the
// refusal nor those after it, however far apart in the file.
TEST_F(ReadingTest, AListRefusedForItsCodePageGivesNoWords) {
    QByteArray many;
    // Each line is 11 bytes, so the loop stops after 1118 lines, at 12298 bytes.
    while (many.size() < 3 * 4096) {
        many += "casa\tmare\r\n";
    }
    // The bytes C3 A9 are é in UTF-8, whereas the western code page would show them as two
    // characters.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"at its start", "perch\xC3\xA9\t" + many},
        {"at its end", many + "perch\xC3\xA9"},
        {"in its middle", many + "perch\xC3\xA9\t" + many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wordList("BV_TEST_IT_6.txt", c.bytes);
        CTestBrisvue test;
        test.setTargetVisus(0.1);
        PictureSurface picture;
        test.PrepareTest(picture, 6);
        // The refusal is checked as well as the words, because a missing file also gives an empty
        // list.
        EXPECT_FALSE(test.refusal().isEmpty());
        EXPECT_TRUE(test.words().isEmpty()) << test.words().size();
    }
}

TEST_F(ReadingTest, AListThatCannotBeReadGivesNoWords) {
    // This test writes no list number 1, so the file is simply absent.
    CTestBrisvue missing;
    PictureSurface picture;
    missing.PrepareTest(picture, 1);
    EXPECT_TRUE(missing.words().isEmpty());

    // A folder in place of the file: the read fails at once, and the reading ends.
    ASSERT_TRUE(QDir(folder.path()).mkpath("brisvuedata/BV_TEST_IT_2.txt"));
    CTestBrisvue unreadable;
    unreadable.PrepareTest(picture, 2);
    EXPECT_TRUE(unreadable.words().isEmpty());
}

}  // namespace

namespace {

// Every character the letter face draws, so that nothing shipped shows as a missing-glyph box.
bool drawable(const QString& text) {
    // The face must already be loaded, as SetUp does: Qt replaces an unknown family with another
    // font, and the answers would then be about that one.
    const QRawFont face = QRawFont::fromFont(QFont(QStringLiteral("KELDAFONT")));
    // Goes by UTF-16 units, and an empty text passes, so callers check for emptiness themselves.
    for (const QChar c : text) {
        if (!face.supportsCharacter(c)) {
            return false;
        }
    }
    return true;
}

// Points gApp at the program folder, so that PrepareTest reads the lists lying there rather than
// files written by a test.
class ShippedReadingContent : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // If the fonts fail to load, SetUp ends here and the test body is skipped. TearDown still
        // runs, and its reset() does nothing on an empty pointer.
        ASSERT_TRUE(PixelProbe::loadBuiltFonts());
        gApp = std::make_unique<CApp>(QStringLiteral(VELTRIX_PROGRAM_DIR), "veltrix");
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the application goes before the database fixture.
        gApp.reset();
        DatabaseTest::TearDown();
    }
};

TEST_F(ShippedReadingContent, EveryListOfEachLanguageHasWordsTheFaceDraws) {
    for (const QString language : {"IT", "EN"}) {
        gLangCode = language;
        for (int index = 1; index <= 12; ++index) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(index));
            CTestBrisvue test;
            PictureSurface picture;
            test.PrepareTest(picture, index);
            // Also catches a list that is missing or refused, since that gives no words and the
            // loop below would check nothing.
            EXPECT_GE(test.words().size(), 15);
            for (const QString& word : test.words()) {
                // Checked in capitals because words are drawn that way: "ß" turns into "SS", so
                // the face needs S and not ß.
                EXPECT_TRUE(drawable(word.toUpper())) << word.toStdString();
            }
        }
    }
}

TEST_F(ShippedReadingContent, EverySentenceOfEachLanguageIsOneTheFaceDraws) {
    // Disabled sentences are left out, as the test never chooses them. The column numbers 0 and 1
    // below follow the order of this SELECT: IT, then EN.
    QSqlQuery rows = db::select(gConnCfg,
                                "SELECT lvqysentence_IT, lvqysentence_EN FROM tblLowVisionQySentence "
                                "WHERE enabled <> 0");
    int count = 0;
    while (rows.next()) {
        ++count;
        for (int column : {0, 1}) {
            const QString sentence = rows.value(column).toString();
            // A NULL column reads as an empty string, so a sentence lacking one of its two
            // languages fails here; drawable() alone would let it pass.
            EXPECT_FALSE(sentence.isEmpty());
            EXPECT_TRUE(drawable(sentence.toUpper())) << sentence.toStdString();
        }
    }
    // Without this an empty result would pass, as the loop would never run.
    EXPECT_GE(count, 10);
}

}  // namespace
