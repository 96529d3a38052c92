#pragma once

#include <QString>
#include <cstdint>
#include <memory>

// How a record window starts a test that writes its result back: the monitors and the test screens as
// the layers above provide them (installed by the start procedure), so the record windows need not include
// them. The window that runs the test is found by its design name and takes the caller code.
class TestScreens {
public:
    static constexpr const char* kChart = "frmPoster";
    static constexpr const char* kConsole = "frmTestConsole";

    virtual ~TestScreens() = default;
    // The number of monitors found when the monitor collection was made.
    virtual int32_t monitorCount() = 0;
    // The calibrated resolution back on that monitor (1-based) when it differs.
    virtual void restoreTestResolution(int32_t monitor) = 0;
    // Sets the caller code of the window of that design name and shows it modeless; false when there is
    // no such window.
    virtual bool showTest(const QString& window, int16_t formCaller) = 0;

    // The screens in use; nullptr until installed.
    static TestScreens* instance();
    // Returns the screens used before.
    static std::unique_ptr<TestScreens> install(std::unique_ptr<TestScreens> screens);
};
