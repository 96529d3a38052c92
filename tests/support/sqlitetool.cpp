#include "support/sqlitetool.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

SqliteToolRun sqliteTool(const QString& file, const QString& sql) {
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "the sqlite3 command-line tool is missing (scripts/bootstrap installs it)";
        return {};
    }
    QProcess p;
    p.start(tool, {file, sql});
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "sqlite3 did not finish";
        return {};
    }
    return {QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed(), p.exitCode()};
}
