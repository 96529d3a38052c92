#pragma once

#include <QString>
#include <cstdint>

#include "platform/property.h"

// One optotype placed on a chart row. The preparation sets its glyph, box and colour; the drawing of its
// page writes the cursor place, which is also the base of its hit square.
class CLetter {
    // One character of the optotype set, drawn in that set's face.
    VELTRIX_PROPERTY(QString, Letter, {})
    // Left edge of the optotype's box, twips.
    VELTRIX_PROPERTY(double, Left, 0)
    // The cursor line under the optotype, twips: its top is the bottom of the hit square, its width the
    // side of that square.
    VELTRIX_PROPERTY(int32_t, CursorTop, 0)
    VELTRIX_PROPERTY(int32_t, CursorLeft, 0)
    VELTRIX_PROPERTY(int32_t, CursorWidth, 0)
    // Colour on the contrast and binocular charts, 0x00BBGGRR.
    VELTRIX_PROPERTY(int32_t, ForeColor, 0)
    VELTRIX_PROPERTY(double, ContrastPercent, 0)
};
