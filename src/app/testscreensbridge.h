#pragma once

#include "core/testscreens.h"

// The test screens as the record windows reach them: the monitor collection, the calibrated resolution,
// the chart window, the low-vision reading screen and, by its design name, the test console.
class TestScreensBridge : public TestScreens {
public:
    int32_t monitorCount() override;
    void restoreTestResolution(int32_t monitor) override;
    bool showTest(const QString& window, int16_t formCaller) override;
    void releaseReadingScreen() override;
    bool showReadingTest(const ReadingTest& test) override;
};
