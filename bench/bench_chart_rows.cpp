// The rows of every scale for 20 viewing distances: the chart window builds one such chart on every key
// press that changes distance, scale or test, so a build must stay far inside one frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "chart/ctestscaletype.h"
#include "core/cappoptions.h"
#include "core/generale.h"
#include "support/chartcalibration.h"

namespace {

void calibrate() {
    useChartCalibration();
}

// Every left scale with every right scale (a different right scale labels each row by conversion), at
// 0.5 m to 10 m: 500 charts an iteration.
void EveryScaleAtTwentyDistances(benchmark::State& state) {
    calibrate();
    int64_t rows = 0;
    for (auto _ : state) {
        for (int d = 1; d <= 20; ++d) {
            for (int32_t left = 0; left <= 4; ++left) {
                for (int32_t right = 0; right <= 4; ++right) {
                    CTestScaleType builder;
                    builder.setLeftScaleType(left);
                    builder.setRightScaleType(right);
                    builder.prepareProgressionItems(0.5 * d);
                    rows += builder.ProgressionItems()->count();
                    benchmark::DoNotOptimize(builder.ProgressionItems());
                }
            }
        }
    }
    state.counters["charts"] = benchmark::Counter(500, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    gAppOptions.reset();
}
BENCHMARK(EveryScaleAtTwentyDistances)->Unit(benchmark::kMicrosecond);

// The near chart that follows the blind-spot test, from every start of 0.01 to 1.00.
void NearRowsFromEveryStart(benchmark::State& state) {
    calibrate();
    for (auto _ : state) {
        for (int s = 1; s <= 100; ++s) {
            CTestScaleType builder;
            builder.prepareProgressionItemsForLogMarTestCustom(0.01 * s, 0.4);
            benchmark::DoNotOptimize(builder.ProgressionItems());
        }
    }
    gAppOptions.reset();
}
BENCHMARK(NearRowsFromEveryStart)->Unit(benchmark::kMicrosecond);

}  // namespace

// The options store's application object asks the application for the program folder.
