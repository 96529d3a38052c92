#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cmath>
#include <vector>

#include "chart/ctestscaleitem.h"
#include "core/labels.h"
#include "platform/api.h"
#include "platform/picturesurface.h"
#include "readingtestfixture.h"
#include "screens/ctestbrisvue.h"
#include "screens/ctestqysimulator.h"

// The two reading tests on a picture of their own: the sentence chosen and the series of sizes with their
// acuities, and the words drawn one at a time; white capitals on black, centred.

namespace {

const QRgb kBlack = qRgb(0, 0, 0);

struct Picture {
    explicit Picture(int width, int height = 200) {
        surface.setScaleMode(PictureSurface::ScaleMode::Pixels);
        surface.resize(width, height);
        // Something drawn before, which the tests must black out.
        surface.setBackColor(0xFFFFFF);
        surface.Cls();
    }
    PictureSurface surface;
};

// The letter pixels of the chart calibration: 253 for 70 mm, half up.
int letterPixels(double mm) {
    return int(std::floor(253 * mm / 70 + 0.5));
}

struct SeriesCase {
    const char* name;
    double target;
    std::vector<double> sizes;
};

class SentenceSeries : public ReadingTest, public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(SentenceSeries, RunsFromThreeMillimetresUpToTheTargetsSize) {
    const SeriesCase& c = GetParam();
    CTestQySimulator test;
    test.setTargetVisus(c.target);
    Picture picture(400);
    test.PrepareTest(picture.surface);

    EXPECT_DOUBLE_EQ(test.largestSizeMm(), 0.5 / c.target * 1.46);
    const auto rows = test.ProgressionItems();
    ASSERT_EQ(rows->count(), int(c.sizes.size()));
    for (int i = 1; i <= rows->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rows->item(i)->CharSizeMm(), c.sizes[size_t(i - 1)], 1e-12);
        EXPECT_NEAR(rows->item(i)->Visus(), 0.73 / c.sizes[size_t(i - 1)], 1e-12);
    }
    if (rows->count() > 0) {
        EXPECT_NEAR(rows->item(rows->count())->Visus(), c.target, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SentenceSeries,
    ::testing::Values(SeriesCase{"tenth", 0.1, {3, 5, 7, 7.3}}, SeriesCase{"fifth", 0.2, {3, 3.65}},
                      SeriesCase{"twentieth", 0.05, {3, 5, 7, 9, 11, 13, 14.6}},
                      // 2.92 mm: smaller than the first size, no row at all.
                      SeriesCase{"tooSmall", 0.25, {}},
                      // 5 mm exactly: the last step is the largest size, not a second row of it.
                      SeriesCase{"onAStep", 0.146, {3, 5}},
                      // 13.000000000000002 mm from the arithmetic: on the step all the same.
                      SeriesCase{"onAStepByArithmetic", 0.73 / 13, {3, 5, 7, 9, 11, 13}},
                      // Just off the first step: two rows.
                      SeriesCase{"justAboveAStep", 0.73 / 3.001, {3, 3.001}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FitCase {
    const char* name;
    int pictureWidth;
    std::vector<ReadingTest::Sentence> sentences;
    QString chosen;
};

class SentenceFit : public ReadingTest, public ::testing::WithParamInterface<FitCase> {};

// At a target of 0.1 the largest size is 7.3 mm, 26 pixels: a sentence of n letters and blanks is 26 n
// pixels wide and fits only in a picture wider than that.
TEST_P(SentenceFit, TakesTheFirstEnabledSentenceNarrowerThanThePicture) {
    const FitCase& c = GetParam();
    ASSERT_EQ(letterPixels(7.3), 26);
    sentences(c.sentences);
    CTestQySimulator test;
    test.setTargetVisus(0.1);
    Picture picture(c.pictureWidth);
    test.PrepareTest(picture.surface);
    EXPECT_EQ(test.Sentence(), c.chosen);
    // The series does not depend on the sentence.
    EXPECT_EQ(test.ProgressionItems()->count(), 4);
    EXPECT_EQ(PixelProbe::inkCount(picture.surface.image(), kBlack), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, SentenceFit,
    ::testing::Values(FitCase{"narrower", 105, {{"casa"}}, "CASA"},
                      // Exactly as wide as the picture: no room left, it does not fit.
                      FitCase{"exactlyAsWide", 104, {{"casa"}}, ""},
                      FitCase{"widerThenNarrower", 130, {{"il mare"}, {"sole"}, {"luna"}}, "SOLE"},
                      FitCase{"noneFits", 100, {{"il mare"}, {"la casa"}}, ""},
                      FitCase{"disabledNeverChosen", 400, {{"sole", false}, {"luna"}}, "LUNA"},
                      FitCase{"onlyDisabled", 400, {{"sole", false}}, ""},
                      FitCase{"mixedCaseUpper", 400, {{"Città è Bella"}}, QString::fromUtf8("CITTÀ È BELLA")},
                      FitCase{"noTextInTheLanguage", 400, {{QString()}, {"luna"}}, "LUNA"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingTest, TheSentencesComeInTheOrderTheRandomSourceDraws) {
    sentences({{"sole"}, {"luna"}, {"mare"}});
    struct Case {
        std::vector<double> draws;
        QString chosen;
    };
    for (const Case& c : {Case{{0.1, 0.2, 0.3}, "SOLE"}, Case{{0.9, 0.2, 0.3}, "LUNA"},
                          Case{{0.9, 0.8, 0.3}, "MARE"}, Case{{0.5, 0.9, 0.5}, "SOLE"}}) {
        drawRandom(c.draws);
        CTestQySimulator test;
        test.setTargetVisus(0.1);
        Picture picture(400);
        test.PrepareTest(picture.surface);
        EXPECT_EQ(test.Sentence(), c.chosen) << c.draws[0] << " " << c.draws[1] << " " << c.draws[2];
    }
}

TEST_F(ReadingTest, ASentenceIsDrawnCentredAtTheSizeOfItsRow) {
    sentences({{"Hoh"}});
    CTestQySimulator test;
    test.setTargetVisus(0.1);
    Picture picture(400, 200);
    test.PrepareTest(picture.surface);
    ASSERT_EQ(test.Sentence(), "HOH");
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        test.printSentence(picture.surface, row);
        const int h = letterPixels(test.ProgressionItems()->item(row)->CharSizeMm());
        const QImage& image = picture.surface.image();
        // H fills its em square: the ink is three cells wide and one high, white on black.
        const QRect ink = PixelProbe::inkBounds(image, kBlack);
        EXPECT_EQ(ink.width(), 3 * h);
        EXPECT_EQ(ink.height(), h);
        EXPECT_LE(std::abs(ink.center().x() - 199.5), 1);
        EXPECT_LE(std::abs(ink.center().y() - 99.5), 1);
        EXPECT_EQ(PixelProbe::colourCount(image, qRgb(255, 255, 255)), PixelProbe::inkCount(image, kBlack));
    }
}

TEST_F(ReadingTest, ARowOutsideTheSeriesLeavesThePictureAsItIs) {
    sentences({{"sole"}});
    CTestQySimulator test;
    test.setTargetVisus(0.2);
    Picture picture(400);
    test.PrepareTest(picture.surface);
    test.printSentence(picture.surface, 2);
    const QImage drawn = picture.surface.image().copy();
    for (int row : {0, 3, -1}) {
        test.printSentence(picture.surface, row);
        EXPECT_EQ(picture.surface.image(), drawn) << row;
    }

    CTestQySimulator none;
    none.setTargetVisus(0.25);
    none.PrepareTest(picture.surface);
    ASSERT_EQ(none.Sentence(), "SOLE");
    picture.surface.PSet(10, 10, 0xFFFFFF);
    none.printSentence(picture.surface, 1);
    EXPECT_EQ(picture.surface.Point(10, 10), 0xFFFFFF);
}

TEST_F(ReadingTest, TheWordsAreDrawnInUpperCaseAtTheTargetsSize) {
    // Upper case shows in the drawing where a letter has no capital of its own: "ß" becomes "SS".
    wordList("BV_TEST_IT_3.txt",
             "casa\tstra\xDF"
             "e\r\n");
    CTestBrisvue test;
    test.setTargetVisus(0.1);
    Picture picture(400, 200);
    test.PrepareTest(picture.surface, 3);
    EXPECT_DOUBLE_EQ(test.letterSizeMm(), 7.3);
    EXPECT_EQ(test.words(), QStringList({"casa", QString::fromUtf8("straße")}));
    EXPECT_EQ(PixelProbe::inkCount(picture.surface.image(), kBlack), 0);

    for (int index : {1, 2}) {
        test.printWord(picture.surface, index);
        PictureSurface expected;
        expected.setScaleMode(PictureSurface::ScaleMode::Pixels);
        expected.resize(400, 200);
        expected.setBackColor(0);
        DrawTextInPicture(expected, 26, test.words()[index - 1].toUpper(), 0xFFFFFF, "KELDAFONT", -1, -1);
        EXPECT_EQ(picture.surface.image(), expected.image()) << index;
        EXPECT_EQ(PixelProbe::inkBounds(picture.surface.image(), kBlack).height(), 26);
    }
    const QImage drawn = picture.surface.image().copy();
    for (int index : {0, 3}) {
        test.printWord(picture.surface, index);
        EXPECT_EQ(picture.surface.image(), drawn) << index;
    }
}

// Target 0.1: 26-pixel letters, so "casa" is 104 pixels wide. Shown whole in a picture of exactly that
// width; one pixel less and the list is refused.
TEST_F(ReadingTest, AWordAsWideAsThePictureIsDrawnAndAWiderOneRefusesTheList) {
    wordList("BV_TEST_IT_6.txt", "sole\tcasa\r\n");
    const QString path = QDir::toNativeSeparators(folder.path() + "/brisvuedata/BV_TEST_IT_6.txt");
    const struct {
        int width;
        QString refusal;
        QStringList words;
    } cases[] = {
        {105, {}, {"sole", "casa"}},
        {104, {}, {"sole", "casa"}},
        {103, GetLabel(2152).arg(path, "sole"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        CTestBrisvue test;
        test.setTargetVisus(0.1);
        Picture picture(c.width, 100);
        test.PrepareTest(picture.surface, 6);
        EXPECT_EQ(test.refusal(), c.refusal);
        EXPECT_EQ(test.words(), c.words);
        test.printWord(picture.surface, 2);
        const QRect ink = PixelProbe::inkBounds(picture.surface.image(), kBlack);
        EXPECT_EQ(ink.width(), c.words.isEmpty() ? 0 : 104);
    }
}

// A word is measured in the capitals it is drawn in: "straße" shows as "STRASSE", seven 26-pixel capitals,
// 182 pixels, where its lower case is narrower. A picture as wide as the capitals shows it whole; one
// narrower, though wider than the lower case, refuses the list.
TEST_F(ReadingTest, AWordIsMeasuredInTheCapitalsItIsDrawnIn) {
    wordList("BV_TEST_IT_7.txt",
             "sole\tstra\xDF"
             "e\r\n");
    const QString path = QDir::toNativeSeparators(folder.path() + "/brisvuedata/BV_TEST_IT_7.txt");
    const QString word = QString::fromUtf8("straße");
    Picture measure(400);
    measure.surface.setFont(CreateFontWrapper(26, 0, 0, 0, 0, 0, 0, 0, "KELDAFONT"));
    ASSERT_EQ(measure.surface.TextWidth(word.toUpper()), 182);
    const double lowerCase = measure.surface.TextWidth(word);
    ASSERT_LE(lowerCase, 181);
    const struct {
        int width;
        QString refusal;
        QStringList words;
    } cases[] = {
        {182, {}, {"sole", word}},
        {181, GetLabel(2152).arg(path, word), {}},
        {int(std::ceil(lowerCase)), GetLabel(2152).arg(path, word), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        CTestBrisvue test;
        test.setTargetVisus(0.1);
        Picture picture(c.width, 100);
        test.PrepareTest(picture.surface, 7);
        EXPECT_EQ(test.refusal(), c.refusal);
        EXPECT_EQ(test.words(), c.words);
        test.printWord(picture.surface, 2);
        const QRect ink = PixelProbe::inkBounds(picture.surface.image(), kBlack);
        EXPECT_EQ(ink.width(), c.words.isEmpty() ? 0 : 182);
    }
}

}  // namespace
