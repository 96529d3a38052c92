#pragma once

// Registers the chart windows and the low-vision reading screen under their design names, and the main
// window's chart item.
void registerScreenWindows();
