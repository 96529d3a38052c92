#pragma once

#include <QString>

// The engine's own command-line tool, as an administrator runs it on a file: its output (standard output
// and errors, trimmed) and exit code. A missing tool is a test failure.
struct SqliteToolRun {
    QString output;
    int exitCode = -1;
};

SqliteToolRun sqliteTool(const QString& file, const QString& sql);

// The size the file's header gives it: its page count (bytes 28-31) times its page size (bytes 16-17, 1
// standing for 65536); -1 without a whole header. A file the engine left sound is exactly that long.
qint64 sizeByItsHeader(const QString& file);
