#pragma once

// Registers the windows of the record subsystem under their design names, so that windows of lower
// folders can open them by name.
void registerRecordWindows();
