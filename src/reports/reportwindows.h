#pragma once

// Registers the windows of the reports subsystem under their design names (the report window among them,
// which enables the records' Print) and gives the main window's SMTP settings, patient mailing and data
// export items their actions.
void registerReportWindows();
