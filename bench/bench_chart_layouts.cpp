// The preparation of every test type on a full-HD and a 4K chart picture: the chart window prepares on
// every key press that changes distance, size or test, so one preparation must stay inside a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <memory>

#include "chart/cposter.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "support/chartcalibration.h"
#include "support/fakepostersurface.h"

namespace {

constexpr double kFrameMs = 16.7;
constexpr double kTwipsPerPixel = 15;

void calibrate() {
    useChartCalibration();
    gAppOptions->setTestDistanceMeter(6);
}

// Arguments: test type, picture width and height in pixels.
void PrepareTestType(benchmark::State& state) {
    calibrate();
    FakePosterSurface surface(double(state.range(1)) * kTwipsPerPixel,
                              double(state.range(2)) * kTwipsPerPixel);
    CPoster poster;
    poster.setPosterSize(surface);
    poster.setPosterLeftMargin(1500);
    poster.setPosterRightMargin(1500);
    poster.setPosterTopMargin(600);
    poster.setPosterBottomMargin(600);
    poster.setTestType(int32_t(state.range(0)));
    poster.setOptoType(state.range(0) == 7 ? 8 : 2);
    poster.setLeftScaleType(3);
    poster.setRightScaleType(3);
    poster.setNumMaxLettersForRow(state.range(0) >= 5 ? 6 : 5);
    poster.setNumRows(state.range(0) == 7 ? 2 : 0);
    poster.setEtdrsTestDistance(2);
    poster.setDualColorTestDistance(3);
    poster.setContrastTestDistance(1);
    poster.setContrastTestVisus(0.04);
    poster.setPosterBackColor(0xFFFFFF);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        poster.PrepareTest();
        benchmark::DoNotOptimize(poster.pages().count());
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // One preparation's share of a frame: at 1 a key press would drop a frame.
    state.counters["frame_share"] = elapsed.count() / double(state.iterations()) / kFrameMs;
    gAppOptions.reset();
}
BENCHMARK(PrepareTestType)
    ->ArgNames({"test", "width", "height"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 10}, {1920}, {1080}})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 10}, {3840}, {2160}})
    ->Unit(benchmark::kMicrosecond);

// The searches that run before the ETDRS and duochrome charts are prepared.
void SearchFittingDistances(benchmark::State& state) {
    calibrate();
    FakePosterSurface surface(1920 * kTwipsPerPixel, 1080 * kTwipsPerPixel);
    CPoster poster;
    poster.setPosterSize(surface);
    poster.setLeftScaleType(3);
    poster.setNumMaxLettersForRow(5);
    for (auto _ : state) {
        double bestFit = 0;
        double widthFit = 0;
        poster.CalculateDistanceTestEtdrs(bestFit, widthFit);
        benchmark::DoNotOptimize(bestFit + widthFit + poster.CalculateDistanceTestDualColor());
    }
    gAppOptions.reset();
}
BENCHMARK(SearchFittingDistances)->Unit(benchmark::kMicrosecond);

}  // namespace

// The options store's application object asks the application for the program folder.
