#pragma once

// One calibration of one orientation of the test monitor.
struct CalibrationSet {
    double LetterHeightMm = 0;
    double LetterWidthMm = 0;
    // Font cell in pixels at which the reference letter fills the 70 mm square.
    double LetterHeightPixel = 0;
    double LetterWidthPixel = 0;
    // The measuring rectangle, in twips and as measured on the screen.
    double BoxHeightTwips = 0;
    double BoxWidthTwips = 0;
    double BoxHeightMm = 0;
    double BoxWidthMm = 0;

    bool operator==(const CalibrationSet&) const = default;
};
