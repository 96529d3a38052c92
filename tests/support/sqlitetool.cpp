/*
 * Looks at a database file from outside the program: through the sqlite3 tool, or by reading the
 * header's bytes directly.
 */
#include "support/sqlitetool.h"

#include <gtest/gtest.h>

#include <QFile>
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
        // The empty result keeps exit code -1.
        return {};
    }
    return {QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed(), p.exitCode()};
}

qint64 sizeByItsHeader(const QString& file) {
    QFile f(file);
    const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(100) : QByteArray();
    if (header.size() < 100) {
        return -1;
    }
    // Through quint8 first, because a signed char of 0x80 or more would spread its sign bit.
    const auto byte = [&](int i) { return quint32(quint8(header[i])); };
    const quint32 pageSize = byte(16) << 8 | byte(17);
    const quint32 pages = byte(28) << 24 | byte(29) << 16 | byte(30) << 8 | byte(31);
    // Bytes 0x10 0x00 give 4096, and 3 pages make 12288. The product is 64-bit, so large files do
    // not overflow.
    return qint64(pageSize == 1 ? 65536 : pageSize) * pages;
}
