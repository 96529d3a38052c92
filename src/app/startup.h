#pragma once

#include <QString>

// The start procedure: keeps the command line, creates the global objects, reads section APP, opens the
// clinic and configuration databases, loads the options, brings the clinic database up to date and shows
// the splash window. Any error shows its text and returns false; the program then ends with exit code 1.
bool Main(const QString& programFolder, const QString& exeName, const QString& commandLine);

// Every window kind that a window of a lower part of the program opens by name.
void RegisterWindows();

// Unloads every window and releases every global object, before the application object goes.
void EndRun();
