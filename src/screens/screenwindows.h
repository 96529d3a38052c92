#pragma once

// Registers the chart windows under their design names, and the main window's chart item.
void registerScreenWindows();
