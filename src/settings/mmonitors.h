#pragma once

#include <cstdint>

class cMonitors;

// Fills the collection with every monitor the platform reports, in its order.
void EnumerateMonitors(cMonitors& collection);

// Sets monitor index of gMonitors back to the calibration resolution (ResWidth the larger side, ResHeight
// the smaller) when its size differs, in the orientation it has now: a monitor turned to portrait at the
// calibrated resolution counts as unchanged. Nothing happens when no resolution was recorded (-1) or
// the monitor is missing. Returns the DisplayChange result, 0 when nothing needed changing; a failure
// is also shown to the user.
int32_t RestoreTestResolution(int32_t index);

// Tells the user that the test monitor could not be turned; nothing for a result of 0.
void ReportRotateFailure(int32_t result);
