#pragma once

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <functional>
#include <utility>

// Calls back with a statement's text for every row the statement gives on the connection, in the middle of
// its read: a test counts what a reader reads with it, or writes through another connection while a read
// is under way. The connection must outlive it; it takes the place of any other trace of the connection.
class StatementRows {
public:
    using Row = std::function<void(const char* sql)>;

    StatementRows(const QSqlDatabase& connection, Row row)
        : handle_(*static_cast<sqlite3* const*>(connection.driver()->handle().constData())),
          row_(std::move(row)) {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_ROW, &given, this);
    }
    ~StatementRows() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    StatementRows(const StatementRows&) = delete;
    StatementRows& operator=(const StatementRows&) = delete;

private:
    static int given(unsigned, void* self, void* statement, void*) {
        static_cast<StatementRows*>(self)->row_(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    }

    sqlite3* handle_;
    Row row_;
};
