#pragma once

#include "screens/chartcontrols.h"

// The controls that depend on the running test, of a window that has them under the chart window's
// design names: the chart window's optotype bar and the console's panel.
template <class Window>
chartcontrols::RunningTestControls runningTestControls(const Window& w) {
    chartcontrols::RunningTestControls controls{{w.scrollSize, w.lblSize},
                                                {w.scrollContrast, w.lblContrast, w.lblContrastValue},
                                                {w.chkInvert},
                                                {w.chkCursor, w.chkMask},
                                                {},
                                                {w.optOpto[7], w.optOpto[8]},
                                                {w.lblNumLettersForRow, w.cboNumLettersForRow},
                                                {w.lblNumRows, w.cboNumRows}};
    for (int i = 0; i <= 6; ++i) {
        controls.letterSets.push_back(w.optOpto[i]);
    }
    return controls;
}
