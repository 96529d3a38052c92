// Key press to redrawn chart in the chart window, on a full-HD and a 4K window: a size key (Page Up, then
// Page Down back, so that every press changes the page) or a contrast key (keypad plus, then keypad minus)
// goes through the window's key preview, the page is drawn into the picture and painted. Target: within one
// 60 Hz frame, 16.7 ms; frame_share is the mean time of a press as a share of that frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <chrono>
#include <memory>

#include "practicefolder.h"
#include "screens/frmposter.h"

namespace {

constexpr double kFrameMs = 16.7;

void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &up);
}

// Arguments: 0 size keys, 1 contrast keys; the window's width and height in pixels.
void KeyToRedrawnChart(benchmark::State& state) {
    static PracticeFolder folder;
    if (!folder.ready) {
        state.SkipWithError("the program folder is not built");
        return;
    }
    auto previous = setMsgBoxService(std::make_unique<SilentMsgBox>());
    const bool contrast = state.range(0) == 1;
    frmPoster window;
    window.setFormCaller(7);
    window.resize(int(state.range(1)), int(state.range(2)));
    window.show();
    QCoreApplication::processEvents();
    // The LogMAR chart, its pages from 1 to the last.
    window.optTest_Click(0);
    QCoreApplication::processEvents();
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    const Qt::KeyboardModifiers keypad = contrast ? Qt::KeypadModifier : Qt::NoModifier;
    const Qt::Key keys[] = {contrast ? Qt::Key_Plus : Qt::Key_PageUp,
                            contrast ? Qt::Key_Minus : Qt::Key_PageDown};
    int next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        press(target, keys[next], keypad);
        // The repaint of the picture that the drawing asked for.
        QCoreApplication::processEvents();
        next = 1 - next;
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["frame_share"] = elapsed.count() / double(state.iterations()) / kFrameMs;
    window.unloadWindow();
    setMsgBoxService(std::move(previous));
}
BENCHMARK(KeyToRedrawnChart)
    ->ArgNames({"contrast", "width", "height"})
    ->ArgsProduct({{0, 1}, {1920}, {1080}})
    ->ArgsProduct({{0, 1}, {3840}, {2160}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
