#pragma once

#include <cstdint>

#include "core/calibrationset.h"

// The physical size of the test monitor's picture: a landscape and a portrait calibration and the set in
// use, which every size conversion reads. SwapOptions copies the selected orientation's set into use.
class CCalibrationOptions {
public:
    // 0 selects the horizontal (landscape) set; any other value the vertical (portrait) one.
    int32_t SelectedTestResolutionMode() const { return selectedMode_; }
    void setSelectedTestResolutionMode(int32_t mode) { selectedMode_ = mode; }

    // The recorded screen resolution; -1 when none was recorded.
    int32_t ResHeight() const { return resHeight_; }
    void setResHeight(int32_t v) { resHeight_ = v; }
    int32_t ResWidth() const { return resWidth_; }
    void setResWidth(int32_t v) { resWidth_ = v; }

    CalibrationSet& current() { return current_; }
    const CalibrationSet& current() const { return current_; }
    CalibrationSet& horizontal() { return horizontal_; }
    const CalibrationSet& horizontal() const { return horizontal_; }
    CalibrationSet& vertical() { return vertical_; }
    const CalibrationSet& vertical() const { return vertical_; }

#define VELTRIX_CALIBRATION_FIELD(Field)     \
    double Field() const {                   \
        return current_.Field;               \
    }                                        \
    void set##Field(double v) {              \
        current_.Field = v;                  \
    }                                        \
    double Field##Horrizontal() const {      \
        return horizontal_.Field;            \
    }                                        \
    void set##Field##Horrizontal(double v) { \
        horizontal_.Field = v;               \
    }                                        \
    double Field##Vertical() const {         \
        return vertical_.Field;              \
    }                                        \
    void set##Field##Vertical(double v) {    \
        vertical_.Field = v;                 \
    }

    VELTRIX_CALIBRATION_FIELD(LetterHeightMm)
    VELTRIX_CALIBRATION_FIELD(LetterWidthMm)
    VELTRIX_CALIBRATION_FIELD(LetterHeightPixel)
    VELTRIX_CALIBRATION_FIELD(LetterWidthPixel)
    VELTRIX_CALIBRATION_FIELD(BoxHeightMm)
    VELTRIX_CALIBRATION_FIELD(BoxWidthMm)
    VELTRIX_CALIBRATION_FIELD(BoxHeightTwips)
    VELTRIX_CALIBRATION_FIELD(BoxWidthTwips)
#undef VELTRIX_CALIBRATION_FIELD

    // The stored set of the selected orientation becomes the set in use; the stored sets are untouched.
    void SwapOptions() {
        current_ = selectedMode_ == 0 ? horizontal_ : vertical_;
    }

    // The set in use becomes the stored set of the selected orientation (a confirmed calibration).
    void storeCurrent() {
        (selectedMode_ == 0 ? horizontal_ : vertical_) = current_;
    }

private:
    int32_t selectedMode_ = 0;
    int32_t resWidth_ = 0;
    int32_t resHeight_ = 0;
    CalibrationSet horizontal_;
    CalibrationSet vertical_;
    CalibrationSet current_;
};
