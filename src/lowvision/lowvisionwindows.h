#pragma once

// Registers the low-vision windows under their design names and gives the main window's exercise
// wizard, aid group and aid items their actions.
void registerLowVisionWindows();
