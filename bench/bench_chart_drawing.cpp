// One page of every test type prepared and drawn into the chart picture's kept image, on a full-HD and a 4K
// picture, as the chart window does on a key press: preparation, the background picture cleared, the page
// drawn. Target for both together: under 2 ms, an eighth of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdint>
#include <utility>

#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "platform/optotypefonts.h"
#include "platform/picturesurface.h"
#include "support/chartcalibration.h"
#include "support/fakepostersurface.h"

namespace {

constexpr double kFrameMs = 16.7;
constexpr double kTwipsPerPixel = 15;

// Arguments: test type, picture width and height in pixels, whether the preparation is timed too, and
// whether the picture is shown and painted after each page (into the offscreen window's backing store).
void DrawTestType(benchmark::State& state) {
    if (!loadOptotypeFonts(QStringLiteral(VELTRIX_PROGRAM_DIR))) {
        state.SkipWithError("the optotype faces are not built");
        return;
    }
    useChartCalibration();
    gAppOptions->setTestDistanceMeter(6);
    const int32_t testType = int32_t(state.range(0));
    const bool prepareEachTime = state.range(3) != 0;
    FakePosterSurface surface(double(state.range(1)) * kTwipsPerPixel,
                              double(state.range(2)) * kTwipsPerPixel);
    CPoster poster;
    poster.setPosterSize(surface);
    poster.setPosterLeftMargin(1500);
    poster.setPosterRightMargin(1500);
    poster.setPosterTopMargin(600);
    poster.setPosterBottomMargin(600);
    poster.setTestType(testType);
    poster.setOptoType(testType == 7 ? 8 : 2);
    poster.setLeftScaleType(3);
    poster.setRightScaleType(0);
    poster.setNumMaxLettersForRow(testType >= 5 ? 6 : 5);
    poster.setNumRows(testType == 7 ? 2 : 0);
    poster.setEtdrsTestDistance(2);
    poster.setDualColorTestDistance(3);
    poster.setContrastTestDistance(1);
    poster.setContrastTestVisus(0.04);
    poster.setPosterBackColor(0xFFFFFF);
    poster.setLetterForeColor(0);
    poster.setPosterLeftSidebackColor(0x0000FF);
    poster.setPosterRightSidebackColor(0x00FF00);
    poster.setPosterTopSideBackColor(0x0000FF);
    poster.setPosterBottomSidebackColor(0x00FF00);
    poster.setEyeType(0);
    poster.PrepareTest();
    // The page of five size steps for the blind spot; the first page of the paged charts.
    const int32_t page = testType == 8 || testType == 10 ? 5 : 1;
    PictureSurface& picture = surface.picture();
    const bool paint = state.range(4) != 0;
    if (paint) {
        picture.show();
        QCoreApplication::processEvents();
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (prepareEachTime) {
            poster.PrepareTest();
        }
        picture.setPicture(QImage());
        poster.ShowTest(page, -1, -1);
        if (paint) {
            QCoreApplication::processEvents();
        }
        // Read as the screen reads it: taking the image to draw on would count all of it as drawn.
        benchmark::DoNotOptimize(std::as_const(picture).image().constBits());
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // The share of a 60 Hz frame: at 1 a key press would drop a frame.
    state.counters["frame_share"] = elapsed.count() / double(state.iterations()) / kFrameMs;
    gAppOptions.reset();
}
BENCHMARK(DrawTestType)
    ->ArgNames({"test", "width", "height", "prepare", "paint"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 10}, {1920}, {1080}, {1, 0}, {0}})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 10}, {3840}, {2160}, {1, 0}, {0}})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 10}, {3840}, {2160}, {0}, {1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
