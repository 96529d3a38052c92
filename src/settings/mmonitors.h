#pragma once

#include <QString>
#include <cstdint>

class cMonitors;

// Fills the collection with every monitor the platform reports, in its order.
void EnumerateMonitors(cMonitors& collection);

// Sets monitor index of gMonitors back to the calibration resolution (ResWidth the larger side, ResHeight
// the smaller) when its size differs, in the orientation it has now: a monitor turned to portrait at the
// calibrated resolution counts as unchanged. Nothing happens when no resolution was recorded (-1) or
// the monitor is missing. Returns the DisplayChange result, 0 when nothing needed changing. A failure is
// also shown to the user, once: the same failure again, the monitor and its size unchanged, is not told
// again until a restore succeeds or is no longer needed.
int32_t RestoreTestResolution(int32_t index);

// Tells the user that the test monitor could not be turned; nothing for a result of 0.
void ReportRotateFailure(int32_t result);

// A message for the user with the display change's result code after its words, for support.
QString withResultCode(const QString& text, int32_t result);
