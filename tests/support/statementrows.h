#pragma once

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <functional>
#include <mutex>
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

// While it lives, every connection that opens, in any thread, tells what its statements read: each column a
// statement reads, as it is prepared (table and column), and each row a statement gives (its text). A test
// sees with it what a reader reads through connections of its own. A connection whose trace the program
// sets after opening gives no rows.
class NewConnections {
public:
    using Read = std::function<void(const char* table, const char* column)>;
    using Row = std::function<void(const char* sql)>;

    NewConnections(Read read, Row row) : read_(std::move(read)), row_(std::move(row)) {
        const std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&opened));
    }
    ~NewConnections() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&opened));
        const std::lock_guard<std::mutex> lock(mutex());
        current() = nullptr;
    }
    NewConnections(const NewConnections&) = delete;
    NewConnections& operator=(const NewConnections&) = delete;

private:
    static int opened(sqlite3* handle, const char**, const void*) {
        sqlite3_set_authorizer(handle, &authorized, nullptr);
        sqlite3_trace_v2(handle, SQLITE_TRACE_ROW, &given, nullptr);
        return SQLITE_OK;
    }
    static int authorized(void*, int action, const char* table, const char* column, const char*,
                          const char*) {
        const std::lock_guard<std::mutex> lock(mutex());
        if (action == SQLITE_READ && current() && current()->read_) {
            current()->read_(table, column);
        }
        return SQLITE_OK;
    }
    static int given(unsigned, void*, void* statement, void*) {
        Row row;
        {
            const std::lock_guard<std::mutex> lock(mutex());
            if (current()) {
                row = current()->row_;
            }
        }
        if (row) {
            row(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        }
        return 0;
    }
    static NewConnections*& current() {
        static NewConnections* instance = nullptr;
        return instance;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }

    Read read_;
    Row row_;
};
