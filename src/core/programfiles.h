#pragma once

#include "platform/protectedfiles.h"

// The databases with the files the engine keeps beside them, this instance's scratch file and its lock,
// the INI and the program's folder: no document may replace them. Read from the globals at each call.
ProtectedFiles programFiles();

// The question a save dialog asks before a document replaces a file that is there, %1 for its name, in
// the user's language.
QString replaceQuestion();
