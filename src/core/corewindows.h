#pragma once

// Registers the main-window actions of the core's own windows.
void registerCoreWindows();
