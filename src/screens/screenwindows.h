#pragma once

// Registers the chart windows under their design names.
void registerScreenWindows();
