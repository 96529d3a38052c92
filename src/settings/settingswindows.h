#pragma once

// Registers the windows of the settings subsystem under their design names and gives the main window's
// options item its action.
void registerSettingsWindows();
