#pragma once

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

    // Runs the record source on a connection of its own, the filter applied; no rows without a record
    // source. Failures are VbErrors.
    Rows read() const;

private:
    QString connectionString_;
    QString recordSource_;
    QVariantList recordValues_;
    QString filterColumn_;
    QVariant filterValue_;
};
