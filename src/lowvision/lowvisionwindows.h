#pragma once

// Registers the low-vision windows under their design names and gives the main window's exercise
// wizard item its action.
void registerLowVisionWindows();
