#pragma once

#include <QString>

// The engine's own command-line tool, as an administrator runs it on a file: its output (standard output
// and errors, trimmed) and exit code. A missing tool is a test failure.
struct SqliteToolRun {
    QString output;
    int exitCode = -1;
};

SqliteToolRun sqliteTool(const QString& file, const QString& sql);
