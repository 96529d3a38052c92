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
    static constexpr const char* kReadingScreen = "frmPosterLowVision";

    // What the low-vision reading screen is given before it is shown.
    struct ReadingTest {
        // 11 the sentence test, 12 the word-flash test.
        int32_t RunningTest = 0;
        // The word list 1 to 12 of the word-flash test.
        int32_t BrisvueFileIndex = 0;
        double TargetVisus = 0;
        // 12 to 27: the record's field or slot that takes the result.
        int32_t FormCaller = 0;
    };

    virtual ~TestScreens() = default;
    // The number of monitors found when the monitor collection was made.
    virtual int32_t monitorCount() = 0;
    // The calibrated resolution back on that monitor (1-based) when it differs.
    virtual void restoreTestResolution(int32_t monitor) = 0;
    // Sets the caller code of the window of that design name and shows it modeless; false when there is
    // no such window.
    virtual bool showTest(const QString& window, int16_t formCaller) = 0;
    // Unloads the reading screen, so that the next reading test starts on a fresh one.
    virtual void releaseReadingScreen() {}
    // Sets up the reading screen and shows it modeless; false when there is none.
    virtual bool showReadingTest(const ReadingTest& /*test*/) { return false; }

    // The screens in use; nullptr until installed.
    static TestScreens* instance();
    // Returns the screens used before.
    static std::unique_ptr<TestScreens> install(std::unique_ptr<TestScreens> screens);
};
