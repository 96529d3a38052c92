#pragma once

// Registers the windows of the reports subsystem under their design names and gives the main window's
// SMTP settings item its action.
void registerReportWindows();
