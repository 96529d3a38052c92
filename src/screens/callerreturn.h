#pragma once

#include <QString>
#include <cstdint>

// Where the chart window sends the result of a caller code, and which window it returns to.
struct CallerReturn {
    enum class AfterResult {
        // The console's stop, then the chart window closes.
        StopConsole,
        // The caller is shown again, then the chart window closes.
        ShowCaller,
        // The chart window stays open (opened from the main menu).
        StayOpen,
    };

    // Design name of the window that takes the result and is returned to; empty for none.
    QString window;
    // Its result field; empty when the code writes nothing.
    QString field;
    AfterResult afterResult;
    // Whether leaving by Esc or the exit item shows that window again (the console stays open by itself).
    bool shownOnExit;
};

// Codes 0 to 11 as the callers set them; any other code writes nothing and returns to the low-vision window.
CallerReturn callerReturn(int32_t code);
