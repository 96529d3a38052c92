/*
 * Runs a report's record source as a SQL query and hands its rows over, one at a time through a
 * cursor or all together. Opening settles the statement first: it trims the source, picks the
 * connection, and wraps the source in an outer SELECT when a filter is set. The cursor then keeps
 * the running query, the column names and a single current row, which each step overwrites.
 * Reading everything at once is the same opening followed by stepping to the end.
 */
#include "reports/reportdatasource.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/database.h"
#include "platform/vberror.h"
#include "reports/reporterrors.h"

namespace {

// A connection of a name of its own only reads; a clinic database opened so neither joins nor checks the
// program's connections to the file, which may belong to another thread. The configuration database keeps
// its own opening, which attaches the scratch tables.
QSqlDatabase connectionOf(const QString& connectionString, const QString& connectionName) {
    if (connectionName.isEmpty() ||
        !db::connectionStringValue(connectionString, QStringLiteral("Scratch")).isEmpty()) {
        return db::openFromConnectionString(connectionString, connectionName);
    }
    if (QSqlDatabase::contains(connectionName)) {
        // Passing false keeps Qt from opening a closed connection by itself; a closed one falls
        // through to openForReading below.
        QSqlDatabase existing = QSqlDatabase::database(connectionName, false);
        if (existing.isOpen()) {
            return existing;
        }
    }
    return db::openForReading(connectionName,
                              db::connectionStringValue(connectionString, QStringLiteral("Data Source")));
}

}  // namespace

// The first match wins, without regard to case; -1 when no column has the name.
int ReportDataSource::Rows::indexOf(const QString& column) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void ReportDataSource::setRecordSource(const QString& sql, const QVariantList& values) {
    recordSource_ = sql;
    recordValues_ = values;
}

void ReportDataSource::setFilter(const QString& column, const QVariant& value) {
    filterColumn_ = column;
    filterValue_ = value;
}

void ReportDataSource::clearFilter() {
    filterColumn_.clear();
    filterValue_ = QVariant();
}

bool ReportDataSource::Cursor::next() {
    // After the last row the current row is emptied, so a caller that still needs it must have
    // copied it before this call.
    if (!query_.isActive() || !query_.next()) {
        row_.clear();
        return false;
    }
    const int count = int(columns_.size());
    row_.clear();
    row_.reserve(count);
    for (int i = 0; i < count; ++i) {
        row_.append(query_.value(i));
    }
    return true;
}

ReportDataSource::Cursor ReportDataSource::open(const QString& connectionName) const {
    Cursor cursor;
    QString source = recordSource_.trimmed();
    // The source may be put in parentheses as a subquery, where a closing semicolon would be a
    // syntax error.
    while (source.endsWith(QLatin1Char(';'))) {
        source.chop(1);
    }
    // Checked before the connection string, so a report without data needs none: its cursor has no
    // columns and yields no row.
    if (source.isEmpty()) {
        return cursor;
    }
    if (connectionString_.isEmpty()) {
        throw VbError(report::kNoConnection,
                      QStringLiteral("The report's data source has no connection string."));
    }
    const QSqlDatabase connection = connectionOf(connectionString_, connectionName);
    QString sql = source;
    QVariantList values = recordValues_;
    if (hasFilter()) {
        // The column comes from the program, but it still reaches the statement only as one of the
        // record source's own column names.
        const QSqlRecord shape =
            db::select(connection, QStringLiteral("SELECT * FROM (%1) LIMIT 0").arg(source), values).record();
        QString column;
        for (int i = 0; i < shape.count(); ++i) {
            if (shape.fieldName(i).compare(filterColumn_, Qt::CaseInsensitive) == 0) {
                column = shape.fieldName(i);
            }
        }
        if (column.isEmpty()) {
            throw VbError(
                report::kBadFilter,
                QStringLiteral("The report's data have no column %1 to filter on.").arg(filterColumn_));
        }
        column.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        // One arg call fills both places in a single pass, so a "%2" inside the source, as in LIKE
        // '%2', stays as it is.
        sql = QStringLiteral("SELECT * FROM (%1) WHERE \"%2\" = ?").arg(source, column);
        // Last in the list, because its placeholder follows those of the source.
        values.append(filterValue_);
    }
    cursor.query_ = db::select(connection, sql, values);
    const QSqlRecord record = cursor.query_.record();
    // The names are taken before any row is fetched, so they are there for an empty result too.
    for (int i = 0; i < record.count(); ++i) {
        cursor.columns_.append(record.fieldName(i));
    }
    return cursor;
}

ReportDataSource::Rows ReportDataSource::read(const QString& connectionName) const {
    Rows rows;
    Cursor cursor = open(connectionName);
    rows.columns = cursor.columns();
    while (cursor.next()) {
        rows.values.push_back(cursor.row());
    }
    return rows;
}
