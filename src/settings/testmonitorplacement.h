#pragma once

class QWidget;

// Both show the window, modeless, on the test monitor (gMonitors' monitor gTestMonitorIndex); its size
// never changes. Without a test monitor the window goes to the reference window's monitor, or the first.

// Centres the window's outer frame in the monitor's work area; on an axis where the window is larger
// than the work area, its edge goes to the work area's edge.
void CenterOnTestMonitor(QWidget* window, QWidget* reference);

// Puts the window on the test monitor at the offset that the reference window has from its own
// monitor's top-left corner (32 pixels on an axis where that offset is negative, and on both when the
// reference lies on no monitor), moved back as far as needed for it to end within the monitor. A reference
// already on the test monitor gets the window centred there.
void MoveToTestMonitor(QWidget* window, QWidget* reference);
