#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

// Where a report's rows come from: a connection string, a record source (a statement with its values
// bound in order) and a filter, one column that must equal one value, both bound.
class ReportDataSource {
public:
    struct Rows {
        QStringList columns;
        std::vector<QVariantList> values;
        // The column's position, compared without regard to case; -1 when the rows have no such column.
        int indexOf(const QString& column) const;
    };

    const QString& connectionString() const { return connectionString_; }
    void setConnectionString(const QString& connectionString) { connectionString_ = connectionString; }

    const QString& recordSource() const { return recordSource_; }
    const QVariantList& recordValues() const { return recordValues_; }
    void setRecordSource(const QString& sql, const QVariantList& values = {});

    bool hasFilter() const { return !filterColumn_.isEmpty(); }
    const QString& filterColumn() const { return filterColumn_; }
    const QVariant& filterValue() const { return filterValue_; }
    void setFilter(const QString& column, const QVariant& value);
    void clearFilter();

    // The rows one at a time, forward only, as the statement gives them: a long list is never held whole.
    class Cursor {
    public:
        Cursor() = default;
        Cursor(Cursor&&) = default;
        Cursor& operator=(Cursor&&) = default;

        const QStringList& columns() const { return columns_; }
        // Moves to the next row; false after the last.
        bool next();
        // The row next moved to.
        const QVariantList& row() const { return row_; }

    private:
        friend class ReportDataSource;
        QStringList columns_;
        QSqlQuery query_;
        QVariantList row_;
    };

    // Runs the record source, the filter applied, on a connection of its own: the one named
    // connectionName, opened when needed (on the thread that reads), or with an empty name the
    // connection string's shared one. No rows without a record source. Failures are VbErrors.
    Cursor open(const QString& connectionName = {}) const;
    // Every row at once.
    Rows read(const QString& connectionName = {}) const;

private:
    QString connectionString_;
    QString recordSource_;
    QVariantList recordValues_;
    QString filterColumn_;
    QVariant filterValue_;
};
