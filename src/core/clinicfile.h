#pragma once

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

// The clinic file's guard, for the connections of database.cpp: the files a connection opened, the fold of
// its log after each commit, a file replaced under the program, and the start's check of the file.
namespace db {

constexpr int kBusyTimeoutMs = 5000;

inline sqlite3* handleOf(const QSqlDriver* driver) {
    const QVariant v = driver ? driver->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(v.constData());
}

inline sqlite3* handleOf(const QSqlDatabase& connection) {
    return handleOf(connection.driver());
}

// Notes the write-ahead log and shared memory the connection opened, and the clinic file itself.
void noteWalFiles(const QSqlDatabase& connection);
void noteFileId(const QSqlDatabase& connection);
// The engine's close trace and write-ahead-log hook of a clinic connection; the driver is the context.
int foldOnlyAnOpenedLog(unsigned event, void* driver, void* handle, void*);
int checkpointAnOpenedLog(void* driver, sqlite3* handle, const char* schema, int pages);
// The commit hook of a clinic connection; the driver is the context.
int refuseCommitsToAReplacedFile(void* driver);
// Writes stopped, or the file found replaced.
bool writesStopped(const QSqlDatabase& connection);
void stopWritesToTheFileOf(const QSqlDatabase& connection);
QSqlDatabase replacedUnderTheProgram(const QString& file);
bool writesStoppedToTheFile(const QString& file);
// Refuses a file whose index another process holds for the file that was at the name before (the engine
// reads that file's pages from it as this one's), naming that.
void refuseAnIndexOfAPreviousFile(const QString& file);
// Whether another process holds the index at the name for the file that was there before: a connection
// that read through it closes without folding that file's log into this one.
bool indexOfAPreviousFile(const QString& file);
// A file as the system's table of locks names it: its device's major and minor numbers in hexadecimal, at
// least two digits each, and its inode.
QByteArray lockTableKey(quint64 device, quint64 inode);
void checkClinicFile(const QSqlDatabase& connection, const QString& file);
void checkStructure(const QSqlDatabase& connection, const QString& file);

}  // namespace db
