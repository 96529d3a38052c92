#pragma once

#include <QString>

// Opens the file (a name inside the folder, or a full path) with the shell's "Open" verb. False when
// nothing could take it.
bool ShellOpen(const QString& file, const QString& folder);
