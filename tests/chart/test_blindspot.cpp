#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QRect>
#include <QString>
#include <cmath>
#include <vector>

#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/utility.h"
#include "platform/msgbox.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "support/chartcalibration.h"
#include "support/databasefixture.h"
#include "support/fakepostersurface.h"
#include "support/fakesources.h"
#include "support/pixelprobe.h"
#include "support/recordingmsgbox.h"

namespace {

constexpr double kTwips = 15;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlue = 0xFF0000;
// Twips across per millimetre of the calibration in use: 14400 twips for 265.6 mm.
constexpr double kTwipsPerMm = 14400 / 265.6;

QRgb rgb(int32_t colour) {
    return vb::toQColor(colour).rgb();
}

// The runs of the colour along one column of pixels: their centres and lengths.
std::vector<std::pair<double, int>> columnRuns(const QImage& image, int x, QRgb colour) {
    std::vector<std::pair<double, int>> runs;
    int length = 0;
    for (int y = 0; y <= image.height(); ++y) {
        if (y < image.height() && image.pixel(x, y) == colour) {
            ++length;
        } else if (length > 0) {
            runs.push_back({y - length / 2.0, length});
            length = 0;
        }
    }
    return runs;
}

}  // namespace

// The blind-spot chart on a 1920 x 1080 picture of the calibrated monitor, margins of 1500 and 600, a blue
// ring on white: the fixation is at 3225 twips across for the right eye, 22575 for the left, 7500 down.
class BlindSpot : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        useChartCalibration();
        poster.setPosterSize(surface);
        poster.setPosterLeftMargin(1500);
        poster.setPosterRightMargin(1500);
        poster.setPosterTopMargin(600);
        poster.setPosterBottomMargin(600);
        poster.setPosterBackColor(kWhite);
        poster.setLetterForeColor(kBlue);
        poster.setTestType(8);
        poster.PrepareTest();
    }
    void TearDown() override {
        gAppOptions.reset();
        DatabaseTest::TearDown();
    }

    void show(int32_t step) {
        surface.picture().setPicture(QImage());
        poster.ShowTest(step, -1, -1);
    }
    const QImage& image() { return surface.picture().image(); }

    FakePosterSurface surface{28800, 16200};
    CPoster poster;
};

// From rest, and again after a measurement, the first step puts the target on the fixation; the next one
// 100 twips towards the far side.
TEST_F(BlindSpot, FirstStepFromRestLandsOnTheFixation) {
    ScopedRecordingMsgBox box;
    for (int32_t eye : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "eye " << eye);
        poster.setEyeType(eye);
        poster.PrepareTest();
        show(3);
        const double fx = poster.BlindTestFixationX();
        ASSERT_DOUBLE_EQ(fx, eye == 1 ? 22575 : 3225);
        const double away = eye == 1 ? -100 : 100;
        for (int measurement = 0; measurement < 2; ++measurement) {
            poster.BlindTestMoveCursor();
            EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), fx);
            poster.BlindTestMoveCursor();
            EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), fx + away);
            poster.BlindTestMoveCursor();
            EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), fx + 2 * away);
            poster.BlindTestStopCursor(3, fx);
            EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), 0);
        }
    }
}

// Away from the fixation by 100 twips a step, back to it at or beyond the far margin: the left one (1500)
// for the left eye, the right one (28800 - 1500) for any other.
TEST_F(BlindSpot, TargetStepsAndStartsAgainAtTheFarMargin) {
    const struct {
        int32_t eye;
        double from;
        double to;
    } cases[] = {
        {0, 3225, 3325}, {0, 27299, 27399}, {0, 27300, 3225}, {0, 27350, 3225},
        {0, -50, 50},    {2, 500, 600},     {2, 27300, 3225}, {1, 22575, 22475},
        {1, 1501, 1401}, {1, 1500, 22575},  {1, 1400, 22575}, {1, 30000, 29900},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "eye " << k.eye << " from " << k.from);
        poster.setEyeType(k.eye);
        show(2);
        poster.setBlindTestCurrentXTwips(k.from);
        poster.BlindTestMoveCursor();
        EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), k.to);
    }
}

// A column of three discs of the target radius filled in LetterForeColor: the middle one level with the
// fixation, the outer two 4 mm plus a disc diameter above and below it; the ring stays as it was.
TEST_F(BlindSpot, TargetIsThreeDiscsDrawnOverTheChart) {
    const double d = MmToTwipsY(4);
    for (int32_t eye : {0, 1}) {
        for (int32_t k : {2, 6}) {
            SCOPED_TRACE(testing::Message() << "eye " << eye << " step " << k);
            poster.setEyeType(eye);
            show(k);
            const QImage chart = image();
            const double r = poster.BlindTestTargetRadius();
            const double fy = poster.BlindTestFixationY();
            const double x = eye == 1 ? 12000 - 100 : 12000 + 100;
            poster.setBlindTestCurrentXTwips(12000);
            poster.BlindTestMoveCursor();
            ASSERT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), x);

            const QRect ring = PixelProbe::colourBounds(chart, rgb(kBlue));
            EXPECT_EQ(image().copy(ring), chart.copy(ring));
            const QRect column(int((x - 2 * r) / kTwips), 0, int(4 * r / kTwips), 1080);
            const QRect target = PixelProbe::colourBounds(image(), rgb(kBlue), column);
            EXPECT_EQ(PixelProbe::inkCount(image(), rgb(kWhite)) - PixelProbe::colourCount(chart, rgb(kBlue)),
                      PixelProbe::colourCount(image(), rgb(kBlue), column));
            EXPECT_NEAR(target.left() + target.width() / 2.0, x / kTwips, 1.0);
            EXPECT_NEAR(target.width(), 2 * r / kTwips, 1.0);
            const auto runs = columnRuns(image(), int(x / kTwips), rgb(kBlue));
            ASSERT_EQ(runs.size(), 3u);
            const double centres[] = {fy - d - 2 * r, fy, fy + d + 2 * r};
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(runs[i].first, centres[i] / kTwips, 1.0) << "disc " << i;
                EXPECT_NEAR(runs[i].second, 2 * r / kTwips, 1.0) << "disc " << i;
            }
        }
    }
}

// Each mark in whole millimetres from the fixation, on either side; label 97 with the first mark's angle
// (the x passed), 98 with the target's, 99 with the angle of their mean distance, at 500 mm; two decimals
// in the locale's form without trailing zeros. Then the target is at rest and the chart shows the ring
// alone.
TEST_F(BlindSpot, MessageShowsTheAnglesAndTheChartIsRedrawnWithoutTheTarget) {
    const struct {
        double targetMm;
        double markMm;
        const char* first;
        const char* second;
        const char* mean;
    } cases[] = {
        {87, -60, "6.84", "9.87", "8.36"}, {86.6, 60.4, "6.84", "9.87", "8.36"},
        {-35, 35, "4", "4", "4"},          {0, 0, "0", "0", "0"},
        {87, 35, "4", "9.87", "6.96"},     {-5, -1.4, "0.11", "0.57", "0.34"},
    };
    ASSERT_FALSE(GetLabel(97).isEmpty());
    for (const char* language : {"IT", "EN"}) {
        gLangCode = QString::fromLatin1(language);
        const QString labels[] = {GetLabel(97), GetLabel(98), GetLabel(99)};
        for (const QString& l : labels) {
            ASSERT_FALSE(l.isEmpty());
        }
        for (const QLocale& locale : {dotLocale(), commaLocale()}) {
            ScopedLocale scoped(locale);
            for (const auto& k : cases) {
                SCOPED_TRACE(testing::Message() << language << " " << locale.name().toStdString() << " marks "
                                                << k.targetMm << ", " << k.markMm);
                ScopedRecordingMsgBox box;
                show(5);
                const QImage chart = image();
                const double fx = poster.BlindTestFixationX();
                poster.BlindTestMoveCursor();
                poster.BlindTestMoveCursor();
                poster.setBlindTestCurrentXTwips(fx + k.targetMm * kTwipsPerMm);
                poster.BlindTestMoveCursor();
                poster.setBlindTestCurrentXTwips(fx + k.targetMm * kTwipsPerMm);
                ASSERT_NE(image(), chart);
                poster.BlindTestStopCursor(5, fx + k.markMm * kTwipsPerMm);

                const auto angle = [&](const char* text) {
                    return QString::fromLatin1(text).replace(QLatin1Char('.'), locale.decimalPoint());
                };
                const QString expected = labels[0] + " " + angle(k.first) + QStringLiteral(" °\n") +
                                         labels[1] + " " + angle(k.second) + QStringLiteral(" °\n") +
                                         labels[2] + " " + angle(k.mean) + QStringLiteral(" °\n");
                ASSERT_EQ(box->shown().size(), 1u);
                EXPECT_EQ(box->shown()[0].prompt, expected);
                EXPECT_EQ(box->shown()[0].prompt.count(QLatin1Char('\n')), 3);
                EXPECT_EQ(box->shown()[0].buttons, vbmsg::vbOKOnly | vbmsg::vbInformation);
                EXPECT_TRUE(box->shown()[0].title.isEmpty());
                EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), 0);
                EXPECT_EQ(image(), chart);
            }
        }
    }
    gLangCode = QStringLiteral("IT");
    const QString italian = GetLabel(97);
    gLangCode = QStringLiteral("EN");
    EXPECT_NE(GetLabel(97), italian);
}

// Without a box width in the set in use the distances have no millimetres: an error that says so, before
// any message, and the target stays where it was.
TEST_F(BlindSpot, UncalibratedScreenIsAnErrorBeforeAnyMessage) {
    const struct {
        double boxTwips;
        double boxMm;
    } cases[] = {{0, 265.6}, {14400, 0}, {0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.boxTwips << " twips, " << k.boxMm << " mm");
        ScopedRecordingMsgBox box;
        show(4);
        poster.BlindTestMoveCursor();
        poster.BlindTestMoveCursor();
        const double x = poster.BlindTestCurrentXTwips();
        gAppOptions->Calibration().setBoxWidthTwips(k.boxTwips);
        gAppOptions->Calibration().setBoxWidthMm(k.boxMm);
        try {
            poster.BlindTestStopCursor(4, x - 300);
            ADD_FAILURE() << "no error";
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), VbError::InvalidProcedureCall);
            EXPECT_TRUE(e.description().contains(QStringLiteral("not calibrated")));
        }
        EXPECT_TRUE(box->shown().empty());
        EXPECT_DOUBLE_EQ(poster.BlindTestCurrentXTwips(), x);
        gAppOptions->Calibration().SwapOptions();
    }
}
