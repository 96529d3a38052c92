#include "settings/distancescale.h"

#include <cmath>

namespace distancescale {

namespace {
constexpr int32_t kLastPositionHeld = 32767;
// Half-metre steps computed from decimal input land a hair below the whole step.
constexpr double kTolerance = 1e-9;
}  // namespace

int32_t lastPosition(double minDistance, double maxDistance) {
    if (!(maxDistance > minDistance)) {
        return 1;
    }
    const double steps = std::floor((maxDistance - minDistance) / kStep + kTolerance);
    if (!(steps < kLastPositionHeld - 1)) {
        return kLastPositionHeld;
    }
    return int32_t(steps) + 1;
}

double distanceAt(int32_t position, double minDistance) {
    return (position - 1) * kStep + minDistance;
}

}  // namespace distancescale
