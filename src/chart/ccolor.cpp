/*
 * Computes a colour gradient channel by channel and serves it by step number. Lookups read only
 * the finished table, so changed properties take effect at the next InizializeGradient.
 */
#include "chart/ccolor.h"

#include <algorithm>
#include <cmath>

#include "platform/vb.h"
#include "platform/vberror.h"

void CColor::InizializeGradient() {
    buildGradient();
}

int32_t CColor::getColorByStep(int32_t vnStepIndex) const {
    if (table_.empty()) {
        throw VbError(VbError::SubscriptOutOfRange);
    }
    return table_[size_t(std::clamp(vnStepIndex, 0, int32_t(table_.size()) - 1))];
}

void CColor::buildGradient() {
    const int32_t steps = GradientSteps();
    // A single step would make the divisor steps - 1 zero.
    if (steps < 2) {
        throw VbError(VbError::InvalidProcedureCall,
                      QStringLiteral("A colour gradient needs at least 2 steps, not %1").arg(steps));
    }
    const auto start = getRgbBytes(StartColor());
    const auto end = getRgbBytes(EndColor());
    std::vector<int32_t> table(static_cast<size_t>(steps));
    for (int32_t i = 0; i < steps; ++i) {
        int32_t channels[3];
        for (int c = 0; c < 3; ++c) {
            const int32_t span = end[c] - start[c];
            // Divided first, then multiplied, each step rounded on its own with halves to even.
            const int32_t offset = vb::CLng(std::abs(span) / double(steps - 1) * i);
            // The size is rounded without its sign, which returns here: in 3 steps, 0 to 255 gives
            // 0, 128, 255 and 255 to 0 gives 255, 127, 0.
            channels[c] = start[c] + (span > 0 ? offset : span < 0 ? -offset : 0);
        }
        table[size_t(i)] = vb::RGB(channels[0], channels[1], channels[2]);
    }
    table_ = std::move(table);
}

std::array<int32_t, 3> CColor::getRgbBytes(int32_t colour) {
    const int32_t red = colour & 0xFF;
    // Subtracting the lower channels first makes each division exact: 0x102030 gives red 48, green
    // 32, blue 16.
    const int32_t green = ((colour & 0xFFFF) - red) / 256;
    const int32_t blue = ((colour & 0xFFFFFF) - (256 * green + red)) / 65536;
    return {red, green, blue};
}
