#pragma once

#include <cstdint>

// The scroll bar of the distance dialogs: position 1 is the shortest distance and every further position
// adds half a metre.
namespace distancescale {

constexpr double kStep = 0.5;

// The last position of the bar: the farthest step that is not beyond the longest distance (1 when the
// range is empty), and never more than a 16-bit position holds.
int32_t lastPosition(double minDistance, double maxDistance);

// The distance in metres that the position stands for.
double distanceAt(int32_t position, double minDistance);

}  // namespace distancescale
