#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "chart/cpostercomposed.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "support/chartcalibration.h"
#include "support/databasefixture.h"
#include "support/fakepostersurface.h"
#include "support/fakesources.h"
#include "support/pixelprobe.h"
#include "support/posterpages.h"
#include "support/recordingmsgbox.h"
#include "support/vberrorof.h"

namespace {

constexpr double kTwips = 15;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kBlue = 0xFF0000;
// Twips across per millimetre of the calibration in use: 14400 twips for 265.6 mm.
constexpr double kTwipsPerMm = 14400 / 265.6;
constexpr double kPi = 3.14159265358979;

QRgb rgb(int32_t colour) {
    return vb::toQColor(colour).rgb();
}

// The estimate written out from its two polynomials, for the difference d from 15 degrees.
double formula(double d) {
    return (1.00054531667 - 0.0165731894438 * d) / (1 + 0.397725834416 * d - 0.00594856850047 * d * d);
}

// The estimate of two marks in whole millimetres from the fixation: the angle of their mean distance
// seen from 500 mm.
double estimateOf(int savedMm, int currentMm) {
    const double mean = std::atan((savedMm + currentMm) / 2.0 / 500) * 180 / kPi;
    return formula(std::abs(15 - mean));
}

struct Event {
    int32_t test;
    int32_t eye;
    bool operator==(const Event&) const = default;
};

// The composed chart on a 1920 x 1080 picture of the calibrated monitor, margins of 1500 and 600, blue on
// white, at 6 m; the blind-spot chart at size step 5 is shown for the right eye.
class Composed : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(PixelProbe::loadBuiltFonts());
        useChartCalibration();
        gAppOptions->setTestDistanceMeter(6);
        poster.setPosterSize(surface);
        poster.setPosterLeftMargin(1500);
        poster.setPosterRightMargin(1500);
        poster.setPosterTopMargin(600);
        poster.setPosterBottomMargin(600);
        poster.setPosterBackColor(kWhite);
        poster.setLetterForeColor(kBlue);
        poster.setScaleForeColor(kBlack);
        poster.setOptoType(2);
        poster.setNumMaxLettersForRow(5);
        poster.setLeftScaleType(2);
        poster.setRightScaleType(3);
        QObject::connect(&poster, &CPosterComposed::RunTest, [this](int32_t test, int32_t eye) {
            events.push_back({test, eye});
        });
        startBlindSpot(0);
    }
    void TearDown() override {
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }

    void startBlindSpot(int32_t eye) {
        poster.setTestType(8);
        poster.setEyeType(eye);
        poster.PrepareTest();
        show(5);
        freshChart = image();
    }
    void show(int32_t page) {
        surface.picture().setPicture(QImage());
        poster.ShowTest(page);
    }
    const QImage& image() { return surface.picture().image(); }

    // One measurement of the eye shown: the target moved out from the fixation and stopped currentMm away,
    // the mark saved savedMm away (the left eye's marks lie to the left), answered with answer.
    void measure(int savedMm, int currentMm, int answer, bool singleEye = false) {
        const double fx = poster.BlindTestFixationX();
        const double away = poster.EyeType() == 1 ? -kTwipsPerMm : kTwipsPerMm;
        poster.BlindTestMoveCursor();
        poster.BlindTestMoveCursor();
        poster.setBlindTestCurrentXTwips(fx + currentMm * away);
        poster.BlindTestMoveCursor();
        poster.setBlindTestCurrentXTwips(fx + currentMm * away);
        box->answer(answer);
        if (singleEye) {
            poster.BlindTestStopCursorSinlgeEye(5, fx + savedMm * away);
        } else {
            poster.BlindTestStopCursor(5, fx + savedMm * away);
        }
    }

    ScopedRecordingMsgBox box;
    FakePosterSurface surface{28800, 16200};
    CPosterComposed poster;
    std::vector<Event> events;
    QImage freshChart;
};

}  // namespace

TEST(CPosterComposed, NewObjectHoldsNothing) {
    CPosterComposed poster;
    EXPECT_TRUE(poster.ExcludeLetterList().isEmpty());
    for (int32_t value : {poster.OptoType(), poster.TestType(), poster.ScrollMax(), poster.ScrollMin(),
                          poster.PosterBackColor(), poster.LetterForeColor(), poster.ScaleForeColor(),
                          poster.LeftScaleType(), poster.RightScaleType(), poster.NumMaxLettersForRow(),
                          poster.NumRows(), poster.LetterCountCurrentScroll(),
                          poster.PosterLeftSidebackColor(), poster.PosterRightSidebackColor(),
                          poster.PosterTopSideBackColor(), poster.PosterBottomSidebackColor(),
                          poster.CursorRowIndex(), poster.CursorColIndex(), poster.EyeType()}) {
        EXPECT_EQ(value, 0);
    }
    for (double value : {poster.PosterWidth(), poster.PosterHeight(), poster.PosterTopMargin(),
                         poster.PosterBottomMargin(), poster.PosterLeftMargin(), poster.PosterRightMargin(),
                         poster.BlindTestDistance(), poster.BlindTestCurrentXTwips(),
                         poster.BlindTestResultBestVisus(), poster.visusRightEye(), poster.visusLeftEye()}) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_EQ(poster.rows().count(), 0);
    EXPECT_EQ(poster.pages().count(), 0);
    EXPECT_EQ(poster.getProgressionItemVisus(1), 0);
    // Nothing to draw on, and no page yet.
    poster.setTestType(9);
    EXPECT_NE(vbErrorOf([&] { poster.ShowTest(1); }), 0);
    FakePosterSurface surface{28800, 16200};
    poster.setPosterSize(surface);
    EXPECT_EQ(poster.PosterWidth(), 28800);
    EXPECT_EQ(poster.PosterHeight(), 16200);
    EXPECT_EQ(vbErrorOf([&] { poster.ShowTest(1); }), VbError::SubscriptOutOfRange);
}

TEST(CPosterComposed, EstimateFormula) {
    const struct {
        double d;
        double visus;
    } cases[] = {{0, 1.00054531667}, {0.0027, 0.9994}, {3.69, 0.3936}, {15, 0.1336}};
    for (const auto& k : cases) {
        EXPECT_NEAR(CPosterComposed::estimateVisus(k.d), k.visus, 5e-5) << k.d;
        EXPECT_DOUBLE_EQ(CPosterComposed::estimateVisus(k.d), formula(k.d)) << k.d;
    }
    EXPECT_DOUBLE_EQ(CPosterComposed::estimateVisus(0), 1.00054531667);
}

// Marks at known distances on either eye: the three angles and the question, Yes/No with the information
// icon under the program's name, and the estimate a one-eye confirmation hands to the near chart.
TEST_F(Composed, EstimatesForMarksAtKnownDistances) {
    const struct {
        int saved;
        int current;
        const char* first;
        const char* second;
        const char* mean;
        double visus;
    } cases[] = {
        {120, 148, "13.5", "16.49", "15", 0.9994},
        {134, 134, "15", "15", "15", 0.9994},
        {0, 0, "0", "0", "0", 0.1336},
        {100, 100, "11.31", "11.31", "11.31", 0.3936},
        {60, 87, "6.84", "9.87", "8.36", -1},
    };
    const QString labels[] = {GetLabel(97), GetLabel(98), GetLabel(99)};
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        for (int32_t eye : {0, 1}) {
            for (const auto& k : cases) {
                SCOPED_TRACE(testing::Message() << locale.name().toStdString() << " eye " << eye << " marks "
                                                << k.saved << ", " << k.current);
                startBlindSpot(eye);
                box->clear();
                events.clear();
                poster.setBlindTestDistance(eye == 0 ? 500 : 123);
                measure(k.saved, k.current, vbmsg::vbYes, true);
                const auto angle = [&](const char* text) {
                    return QString::fromLatin1(text).replace(QLatin1Char('.'), locale.decimalPoint());
                };
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt,
                          labels[0] + " " + angle(k.first) + QStringLiteral(" °\n") + labels[1] + " " +
                              angle(k.second) + QStringLiteral(" °\n") + labels[2] + " " + angle(k.mean) +
                              QStringLiteral(" °\n") + "\n" + GetLabel(2260));
                EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbYesNo | vbmsg::vbInformation);
                EXPECT_TRUE(box->shown()[0].title.isEmpty());
                const double visus = estimateOf(k.saved, k.current);
                if (k.visus > 0) {
                    EXPECT_NEAR(visus, k.visus, 5e-5);
                }
                EXPECT_DOUBLE_EQ(poster.BlindTestResultBestVisus(), visus);
                EXPECT_DOUBLE_EQ(eye == 1 ? poster.visusLeftEye() : poster.visusRightEye(), visus);
                EXPECT_EQ(events, (std::vector<Event>{{9, -1}}));
            }
        }
    }
}

// The two-eye test answer by answer: each confirmation keeps the tested eye's estimate and asks for the
// eye still without one, or for the near chart with the larger estimate; a rejection clears the tested
// eye only, keeps the best estimate, raises nothing, and shows the chart afresh with the target at rest.
TEST_F(Composed, TwoEyeTestAnswerByAnswer) {
    const double v120 = estimateOf(120, 148);
    const double v100 = estimateOf(100, 100);
    const double v0 = estimateOf(0, 0);
    const struct {
        int32_t eye;
        int saved;
        int current;
        int answer;
        std::optional<Event> event;
        double right;
        double left;
        double best;
    } steps[] = {
        {0, 120, 148, vbmsg::vbYes, Event{8, 1}, v120, 0, 0},
        {1, 100, 100, vbmsg::vbNo, std::nullopt, v120, 0, 0},
        {1, 100, 100, vbmsg::vbYes, Event{9, -1}, v120, v100, v120},
        {1, 0, 0, vbmsg::vbYes, Event{9, -1}, v120, v0, v120},
        {0, 120, 148, vbmsg::vbNo, std::nullopt, 0, v0, v120},
        {0, 0, 0, vbmsg::vbYes, Event{9, -1}, v0, v0, v0},
        {1, 100, 100, vbmsg::vbYes, Event{9, -1}, v0, v100, v100},
        {0, 0, 0, vbmsg::vbNo, std::nullopt, 0, v100, v100},
        {1, 0, 0, vbmsg::vbNo, std::nullopt, 0, 0, v100},
        {1, 0, 0, vbmsg::vbYes, Event{8, 0}, 0, v0, 0},
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        startBlindSpot(s.eye);
        events.clear();
        box->clear();
        measure(s.saved, s.current, s.answer);
        ASSERT_EQ(box->shown().size(), 1u);
        EXPECT_EQ(events.size(), s.event ? 1u : 0u);
        if (s.event && !events.empty()) {
            EXPECT_EQ(events[0], *s.event);
        }
        EXPECT_DOUBLE_EQ(poster.visusRightEye(), s.right);
        EXPECT_DOUBLE_EQ(poster.visusLeftEye(), s.left);
        EXPECT_DOUBLE_EQ(poster.BlindTestResultBestVisus(), s.best);
        if (!s.event) {
            EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), 0);
            EXPECT_EQ(image(), freshChart);
        }
    }
    startBlindSpot(0);
    measure(0, 0, vbmsg::vbYes);
    ASSERT_GT(poster.visusRightEye() * poster.visusLeftEye() * poster.BlindTestResultBestVisus(), 0);
    poster.ClearTestResult();
    EXPECT_EQ(poster.visusRightEye(), 0);
    EXPECT_EQ(poster.visusLeftEye(), 0);
    EXPECT_EQ(poster.BlindTestResultBestVisus(), 0);
    startBlindSpot(0);
    events.clear();
    measure(120, 148, vbmsg::vbYes);
    EXPECT_EQ(events, (std::vector<Event>{{8, 1}}));
}

// One eye: a confirmation hands that eye's estimate on at once, whatever the other eye holds; a rejection
// clears the tested eye only and shows the chart afresh.
TEST_F(Composed, OneEyeTestAnswerByAnswer) {
    const double v120 = estimateOf(120, 148);
    const double v0 = estimateOf(0, 0);
    const struct {
        int32_t eye;
        int saved;
        int current;
        int answer;
        bool event;
        double right;
        double left;
        double best;
    } steps[] = {
        {0, 120, 148, vbmsg::vbYes, true, v120, 0, v120}, {1, 0, 0, vbmsg::vbYes, true, v120, v0, v0},
        {0, 0, 0, vbmsg::vbYes, true, v0, v0, v0},        {2, 120, 148, vbmsg::vbYes, true, v120, v0, v120},
        {1, 0, 0, vbmsg::vbNo, false, v120, 0, v120},     {0, 0, 0, vbmsg::vbNo, false, 0, 0, v120},
    };
    int n = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        startBlindSpot(s.eye);
        events.clear();
        measure(s.saved, s.current, s.answer, true);
        EXPECT_EQ(events, (s.event ? std::vector<Event>{{9, -1}} : std::vector<Event>{}));
        EXPECT_DOUBLE_EQ(poster.visusRightEye(), s.right);
        EXPECT_DOUBLE_EQ(poster.visusLeftEye(), s.left);
        EXPECT_DOUBLE_EQ(poster.BlindTestResultBestVisus(), s.best);
        if (!s.event) {
            EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), 0);
            EXPECT_EQ(image(), freshChart);
        }
    }
}

// Marks about 3 m away give a mean angle far past the formula's range, and an estimate below 0: such a
// measurement is rejected even when confirmed, in both tests.
TEST_F(Composed, EstimateOfZeroOrLessIsARejection) {
    ASSERT_LT(estimateOf(3000, 3000), 0);
    for (bool singleEye : {false, true}) {
        SCOPED_TRACE(singleEye ? "one eye" : "two eyes");
        startBlindSpot(1);
        measure(100, 100, vbmsg::vbYes, singleEye);
        const double best = poster.BlindTestResultBestVisus();
        startBlindSpot(0);
        events.clear();
        box->clear();
        measure(3000, 3000, vbmsg::vbYes, singleEye);
        EXPECT_EQ(box->shown().size(), 1u);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(poster.visusRightEye(), 0);
        EXPECT_DOUBLE_EQ(poster.visusLeftEye(), estimateOf(100, 100));
        EXPECT_DOUBLE_EQ(poster.BlindTestResultBestVisus(), best);
        EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), 0);
        EXPECT_EQ(image(), freshChart);
    }
}

// Without a box width the marks have no millimetres: a message says so, no question is asked, the
// estimates stay as they were, nothing is raised and the target is at rest for a new attempt.
TEST_F(Composed, UncalibratedScreenRefusesTheEstimate) {
    const struct {
        double boxTwips;
        double boxMm;
    } cases[] = {{0, 265.6}, {14400, 0}, {0, 0}};
    ASSERT_FALSE(GetLabel(1460).isEmpty());
    for (bool singleEye : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << (singleEye ? "one eye " : "two eyes ") << k.boxTwips
                                            << " twips, " << k.boxMm << " mm");
            poster.ClearTestResult();
            startBlindSpot(0);
            measure(120, 148, vbmsg::vbYes);
            startBlindSpot(1);
            const double right = poster.visusRightEye();
            ASSERT_GT(right, 0);
            events.clear();
            box->clear();
            const double fx = poster.BlindTestFixationX();
            poster.BlindTestMoveCursor();
            poster.BlindTestMoveCursor();
            poster.BlindTestMoveCursor();
            gAppOptions->Calibration().setBoxWidthTwips(k.boxTwips);
            gAppOptions->Calibration().setBoxWidthMm(k.boxMm);
            if (singleEye) {
                poster.BlindTestStopCursorSinlgeEye(5, fx - 300);
            } else {
                poster.BlindTestStopCursor(5, fx - 300);
            }
            ASSERT_EQ(box->shown().size(), 1u);
            EXPECT_EQ(box->shown()[0].prompt, GetLabel(1460));
            EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
            EXPECT_TRUE(box->shown()[0].title.isEmpty());
            EXPECT_TRUE(events.empty());
            EXPECT_DOUBLE_EQ(poster.visusRightEye(), right);
            EXPECT_EQ(poster.visusLeftEye(), 0);
            EXPECT_EQ(poster.BlindTestResultBestVisus(), 0);
            EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), 0);
            if (k.boxTwips == 0 && k.boxMm != 0) {
                // The chart drawn again, at the size this calibration gives it: no target beside the ring.
                const QRect beside(int((fx - 400) / kTwips), 0, 20, 1080);
                EXPECT_EQ(PixelProbe::colourCount(image(), rgb(kBlue), beside), 0);
            }
            gAppOptions->Calibration().SwapOptions();
        }
    }
}

// The window's handler sets up and draws the next test on the same object while the stop operation is
// still running: the other eye's blind spot, then the near chart from the estimate. What the handler
// left is what the operation leaves.
TEST_F(Composed, HandlerThatDrawsTheNextTestInsideTheEvent) {
    struct Seen {
        int32_t testType;
        int32_t rows;
        double lastVisus;
        QImage picture;
    };
    std::vector<Seen> seen;
    QObject::connect(&poster, &CPosterComposed::RunTest, [&](int32_t test, int32_t eye) {
        poster.setTestType(test);
        if (test == 8) {
            poster.setEyeType(eye);
        }
        poster.PrepareTest();
        surface.picture().setPicture(QImage());
        poster.ShowTest(test == 8 ? 5 : poster.ScrollMin());
        const int32_t rows = poster.rows().count();
        seen.push_back({test, rows, poster.getProgressionItemVisus(rows), image()});
    });
    measure(120, 148, vbmsg::vbYes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(poster.TestType(), 8);
    EXPECT_EQ(poster.EyeType(), 1);
    EXPECT_DOUBLE_EQ(poster.BlindTestFixationX(), 22575);
    EXPECT_EQ(image(), seen[0].picture);

    measure(100, 100, vbmsg::vbYes);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(poster.TestType(), 9);
    EXPECT_EQ(seen[1].rows, 12);
    EXPECT_DOUBLE_EQ(seen[1].lastVisus, vb::Round(estimateOf(120, 148), 2));
    EXPECT_DOUBLE_EQ(poster.BlindTestResultBestVisus(), estimateOf(120, 148));
    EXPECT_EQ(image(), seen[1].picture);
    EXPECT_GT(PixelProbe::colourCount(image(), rgb(kBlue)), 0);
    EXPECT_EQ(poster.CurrentScrollIndex(), 1);
}

namespace {

// The near chart on the same picture, from a given estimate, at 6 m, with decimal values on the left.
class NearChart : public Composed {
protected:
    void prepare(double estimate, int32_t numRows = 0) {
        poster.setBlindTestResultBestVisus(estimate);
        poster.setTestType(9);
        poster.setNumRows(numRows);
        poster.PrepareTest();
    }
    double height(int32_t row) const { return poster.rows().item(row)->BoxSizeHeightTwips(); }
    // Rows a to b with a blank of each row's own height below it, the last row's excepted.
    double ownGap(int32_t a, int32_t b) const {
        double h = height(b);
        for (int32_t r = a; r < b; ++r) {
            h += 2 * height(r);
        }
        return h;
    }
    double lowerGap(int32_t a, int32_t b) const {
        double h = height(a);
        for (int32_t r = a + 1; r <= b; ++r) {
            h += 2 * height(r);
        }
        return h;
    }
    QString pages() const { return pagesText(poster); }
};

}  // namespace

// The rows step down from the estimate at two decimals by 0.03 while they stay above 0, the estimate's row
// last; their acuities are the left values, the right column stays empty, and each row has as many
// letters as fit.
TEST_F(NearChart, RowsFromTheEstimate) {
    const struct {
        double estimate;
        std::vector<double> visus;
    } cases[] = {
        {1.0, {0.67, 0.70, 0.73, 0.76, 0.79, 0.82, 0.85, 0.88, 0.91, 0.94, 0.97, 1.00}},
        {0.9994, {0.67, 0.70, 0.73, 0.76, 0.79, 0.82, 0.85, 0.88, 0.91, 0.94, 0.97, 1.00}},
        {0.3936, {0.06, 0.09, 0.12, 0.15, 0.18, 0.21, 0.24, 0.27, 0.30, 0.33, 0.36, 0.39}},
        {0.1336, {0.01, 0.04, 0.07, 0.10, 0.13}},
        {0.05, {0.02, 0.05}},
        {0.03, {0.03}},
    };
    for (const QLocale& locale : {dotLocale(), commaLocale()}) {
        ScopedLocale scoped(locale);
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << locale.name().toStdString() << " estimate " << k.estimate);
            prepare(k.estimate);
            const int32_t count = int32_t(k.visus.size());
            ASSERT_EQ(poster.rows().count(), count);
            for (int32_t r = 1; r <= count; ++r) {
                const CTestScaleItem& row = *poster.rows().item(r);
                EXPECT_NEAR(row.Visus(), k.visus[size_t(r - 1)], 1e-9) << "row " << r;
                EXPECT_DOUBLE_EQ(poster.getProgressionItemVisus(r), k.visus[size_t(r - 1)]) << "row " << r;
                EXPECT_EQ(row.LeftScaleLabelValue(), vb::FormatGrouped0_00(k.visus[size_t(r - 1)]));
                EXPECT_TRUE(row.RightScaleLabelValue().isEmpty());
                // Boxes one box width apart across the free width, at most five.
                const int32_t w = vb::CLng(row.BoxSizeWidthTwips());
                int32_t fit = 0;
                while (fit < 5 && (2 * (fit + 1) - 1) * w <= 25800) {
                    ++fit;
                }
                EXPECT_EQ(row.Letters()->count(), fit) << "row " << r;
            }
            EXPECT_EQ(poster.ScrollMin(), 1);
            EXPECT_EQ(poster.ScrollMax(), poster.pages().count());
            EXPECT_EQ(poster.pages().count(), count);
        }
    }
    EXPECT_EQ(vbErrorOf([&] { prepare(0.004); }), VbError::InvalidProcedureCall);
    EXPECT_EQ(vbErrorOf([&] { prepare(0); }), VbError::InvalidProcedureCall);
}

// Pages from the last row up, each as many rows as fit when counted with a blank of each row's own height
// below it, centred by that height; with NumRows other than 0 one row a page, the last row first.
TEST_F(NearChart, PagesCountEachBlankAsTheRowAboveIt) {
    // At 2 m every row fits the free height alone, and all of them do not.
    gAppOptions->setTestDistanceMeter(2);
    prepare(0.3);
    const int32_t count = poster.rows().count();
    ASSERT_EQ(count, 10);
    ASSERT_GT(height(1), height(count));
    const double free = 15000;
    ASSERT_LT(height(1), free);
    ASSERT_GT(ownGap(1, count), free);
    QStringList expected;
    for (int32_t k = count; k >= 1; --k) {
        int32_t j = k;
        while (j > 1 && ownGap(j - 1, k) <= free) {
            --j;
        }
        expected << QStringLiteral("%1-%2@%3").arg(j).arg(k).arg((16200 - ownGap(j, k)) / 2);
    }
    EXPECT_EQ(pages(), expected.join(u' '));
    EXPECT_NE(poster.pages().item(1)->StartIndex(), 1);

    // The block exactly as high as the room counted with the row's own gaps fits; as high as the drawing
    // stacks it, it does not.
    for (const auto& [first, last] : {std::pair{4, 10}, std::pair{2, 6}}) {
        for (bool own : {true, false}) {
            SCOPED_TRACE(testing::Message() << first << "-" << last << (own ? " own gaps" : " lower gaps"));
            const double block = own ? ownGap(first, last) : lowerGap(first, last);
            ASSERT_LT(lowerGap(first, last), ownGap(first, last));
            poster.setPosterTopMargin(16200 - 600 - block);
            prepare(0.3);
            const CScrollItem& page = *poster.pages().item(count + 1 - last);
            EXPECT_EQ(page.EndIndex(), last);
            EXPECT_EQ(page.StartIndex(), own ? first : first + 1);
        }
    }

    poster.setPosterTopMargin(600);
    prepare(0.3, 1);
    QStringList single;
    for (int32_t r = count; r >= 1; --r) {
        single << QStringLiteral("%1-%1@%2").arg(r).arg((16200 - height(r)) / 2);
    }
    EXPECT_EQ(pages(), single.join(u' '));
}

// Every letter of the page is drawn in its box, the rows stacked with a blank of the lower row's height,
// the scale names of both types over the columns, the page's state written; the cursor steps through
// the page and onto the page above with all its letters, and a click on a letter raises LetterClick.
TEST_F(NearChart, PagesAreDrawnWholeAndPointedAt) {
    ScopedRandom random(std::make_unique<LcgRandom>());
    prepare(1.0);
    const int32_t page = 3;
    show(page);
    const CScrollItem& item = *poster.pages().item(page);
    EXPECT_EQ(poster.CurrentStartIndex(), item.StartIndex());
    EXPECT_EQ(poster.CurrentEndIndex(), item.EndIndex());
    EXPECT_EQ(poster.CurrentScrollIndex(), page);
    EXPECT_EQ(surface.label(PosterSurface::ScaleName::Left).caption, QStringLiteral("Decimal"));
    EXPECT_EQ(surface.label(PosterSurface::ScaleName::Right).caption, QStringLiteral("LogMar"));
    EXPECT_TRUE(surface.label(PosterSurface::ScaleName::Left).visible);
    int32_t letters = 0;
    double top = vb::CLng(item.ScrollTop());
    for (int32_t r = item.StartIndex(); r <= item.EndIndex(); ++r) {
        const CTestScaleItem& row = *poster.rows().item(r);
        for (const auto& letter : *row.Letters()) {
            ++letters;
            EXPECT_EQ(letter->CursorTop(), vb::CLng(top + row.BoxSizeHeightTwips() + 5)) << "row " << r;
            const QRect box(int(letter->Left() / kTwips), int(top / kTwips),
                            int(row.BoxSizeWidthTwips() / kTwips), int(row.BoxSizeHeightTwips() / kTwips));
            EXPECT_GT(PixelProbe::colourCount(image(), rgb(kBlue), box), 0) << "row " << r;
        }
        if (r < poster.rows().count()) {
            top = vb::CLng(top + row.BoxSizeHeightTwips() + poster.rows().item(r + 1)->BoxSizeHeightTwips());
        }
    }
    EXPECT_EQ(poster.LetterCountCurrentScroll(), letters);
    EXPECT_GT(letters, 1);

    // Home, then back from the first letter of the page: the page above (a higher number) drawn whole.
    poster.MoveCursor(page, 0);
    EXPECT_EQ(poster.CursorRowIndex(), item.StartIndex());
    EXPECT_EQ(poster.CursorColIndex(), 1);
    EXPECT_TRUE(surface.cursor.visible);
    poster.MoveCursor(page, 2);
    EXPECT_EQ(poster.CursorColIndex(), 2);
    poster.MoveCursor(page, 1);
    poster.MoveCursor(page, 1);
    EXPECT_EQ(poster.CurrentScrollIndex(), page + 1);
    EXPECT_EQ(poster.CurrentStartIndex(), poster.pages().item(page + 1)->StartIndex());
    EXPECT_EQ(poster.CurrentEndIndex(), poster.pages().item(page + 1)->EndIndex());
    EXPECT_NE(poster.CurrentEndIndex(), item.EndIndex());
    EXPECT_EQ(poster.CursorRowIndex(), poster.pages().item(page + 1)->StartIndex());
    const CTestScaleItem& upper = *poster.rows().item(poster.CursorRowIndex());
    int32_t ink = 0;
    for (const auto& letter : *upper.Letters()) {
        const QRect box(int(letter->CursorLeft() / kTwips),
                        int((letter->CursorTop() - 5 - upper.BoxSizeHeightTwips()) / kTwips),
                        int(upper.BoxSizeWidthTwips() / kTwips), int(upper.BoxSizeHeightTwips() / kTwips));
        ink += PixelProbe::colourCount(image(), rgb(kBlue), box) > 0 ? 1 : 0;
    }
    EXPECT_EQ(ink, upper.Letters()->count());
    poster.MoveCursorFromTop(page + 1, 2);
    EXPECT_EQ(poster.CursorColIndex(), 2);

    QSignalSpy clicks(&poster, &CPosterComposed::LetterClick);
    const CLetter& target = *poster.rows().item(item.EndIndex())->Letters()->item(2);
    show(page);
    poster.LetterClicked(page, target.CursorLeft() + 10, target.CursorTop() - 10);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), item.EndIndex());
    EXPECT_EQ(clicks[0][1].toInt(), 2);
    poster.LetterClicked(page, target.CursorLeft() + 10, target.CursorTop() + 10);
    EXPECT_EQ(clicks.count(), 1);
}

// Preparing the blind spot after a near chart keeps its rows and pages; the acuities still answer.
TEST_F(NearChart, BlindSpotPreparationKeepsTheNearChart) {
    prepare(0.5);
    const QString before = pages();
    poster.setTestType(8);
    poster.setBlindTestCurrentXTwips(4000);
    poster.PrepareTest();
    EXPECT_EQ(pages(), before);
    EXPECT_EQ(poster.rows().count(), 12);
    EXPECT_DOUBLE_EQ(poster.getProgressionItemVisus(12), 0.5);
    EXPECT_EQ(poster.ScrollMin(), 1);
    EXPECT_EQ(poster.ScrollMax(), 10);
    EXPECT_EQ(poster.BlindTestCurrentXTwips(), 0);
}

// Any test type but 8 and 9, the chart window's letter charts included, prepares and draws nothing.
TEST_F(NearChart, OtherTestTypesDoNothing) {
    prepare(0.5);
    show(2);
    const QString before = pages();
    const QImage picture = image();
    for (int32_t type : {0, 1, 2, 3, 4, 7, 10}) {
        SCOPED_TRACE(type);
        poster.setTestType(type);
        poster.PrepareTest();
        poster.ShowTest(1);
        EXPECT_EQ(pages(), before);
        EXPECT_EQ(poster.ScrollMin(), 1);
        EXPECT_EQ(poster.ScrollMax(), 12);
        EXPECT_EQ(image(), picture);
        EXPECT_EQ(poster.CurrentScrollIndex(), 2);
    }
}

// The side colours and the blind-spot distance are kept for the window and change nothing drawn.
TEST_F(NearChart, SideColoursAndDistanceChangeNothingDrawn) {
    std::vector<QImage> drawn;
    for (int32_t colour : {0, 0x00FF00}) {
        ScopedRandom random(std::make_unique<LcgRandom>());
        poster.setPosterLeftSidebackColor(colour);
        poster.setPosterRightSidebackColor(colour + 1);
        poster.setPosterTopSideBackColor(colour + 2);
        poster.setPosterBottomSidebackColor(colour + 3);
        poster.setBlindTestDistance(colour);
        EXPECT_EQ(poster.PosterLeftSidebackColor(), colour);
        EXPECT_EQ(poster.PosterRightSidebackColor(), colour + 1);
        EXPECT_EQ(poster.PosterTopSideBackColor(), colour + 2);
        EXPECT_EQ(poster.PosterBottomSidebackColor(), colour + 3);
        EXPECT_EQ(poster.BlindTestDistance(), colour);
        prepare(0.5);
        show(1);
        drawn.push_back(image());
        startBlindSpot(1);
        drawn.push_back(image());
    }
    EXPECT_EQ(drawn[0], drawn[2]);
    EXPECT_EQ(drawn[1], drawn[3]);
}
