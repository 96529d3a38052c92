#include "platform/datacontrol.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/vberror.h"

namespace {

// The rows a step reads.
constexpr int kStep = 256;
// The steps of a list by place kept at most: many screens of the largest one.
constexpr std::size_t kMostSteps = 64;

}  // namespace

// The rows read so far, and the statement that reads on, open only until the end of the event that read;
// or, for rows by place, every row of the list, those of the steps read most recently held.
class StepwiseQueryModel : public QSqlQueryModel {
public:
    explicit StepwiseQueryModel(QObject* parent) : QSqlQueryModel(parent) {}

    // Takes the executed statement and reads its first step; the connection, statement and values run it
    // again for a later step.
    void read(QSqlQuery&& query, const QString& connectionName, const QString& sql,
              const QVariantList& values) {
        take(std::move(query), connectionName);
        sql_ = sql;
        values_ = values;
        if (!atEnd_) {
            statement_ = QSqlQueryModel::query();
            readStep();
        }
        endResetModel();
    }

    // Takes the executed statement of the first window of a list of that many rows; the window gives the
    // statement of any other step.
    void readByPlace(QSqlQuery&& first, const QString& connectionName, qint64 rows,
                     DataControl::Window window) {
        take(std::move(first), connectionName);
        atEnd_ = true;
        window_ = std::move(window);
        placed_ = columns_ > 0 ? int(std::min<qint64>(rows, std::numeric_limits<int>::max())) : 0;
        if (placed_ > 0 && !lastError().isValid()) {
            QSqlQuery statement = QSqlQueryModel::query();
            keepStep(0, readRows(statement, std::min(kStep, placed_)));
        }
        endResetModel();
    }

    void finishStatement() {
        if (statement_) {
            statement_->finish();
            statement_.reset();
        }
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid()) {
            return 0;
        }
        return window_ ? placed_ : int(rows_.size());
    }

    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override {
        if (!item.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) ||
            item.row() >= rowCount() || item.column() >= columns_) {
            return QVariant();
        }
        const QVariantList& row = window_ ? placedRow(item.row()) : rows_[std::size_t(item.row())];
        return row.value(item.column());
    }

    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override {
        return !parent.isValid() && !atEnd_;
    }

    void fetchMore(const QModelIndex& parent = QModelIndex()) override {
        if (canFetchMore(parent)) {
            readStep();
        }
    }

    void clear() override {
        beginResetModel();
        forget();
        columns_ = 0;
        QSqlQueryModel::clear();
        endResetModel();
    }

private:
    // What every read starts with: the rows before forgotten, the columns and their captions from the
    // executed statement. The model is being reset until the caller ends it.
    void take(QSqlQuery&& query, const QString& connectionName) {
        beginResetModel();
        forget();
        connectionName_ = connectionName;
        // The base reads on through fetchMore while it takes the statement: it would run the previous
        // statement again for a step of its own before this one's first.
        QSqlQueryModel::setQuery(std::move(query));
        columns_ = record().count();
        atEnd_ = lastError().isValid() || columns_ == 0;
    }

    void forget() {
        finishStatement();
        rows_.clear();
        atEnd_ = true;
        window_ = nullptr;
        placed_ = 0;
        steps_.clear();
        stepsRead_.clear();
    }

    // Up to `count` rows from the statement's current place on.
    std::vector<QVariantList> readRows(QSqlQuery& statement, int count) const {
        std::vector<QVariantList> read;
        while (read.size() < std::size_t(count) && statement.next()) {
            QVariantList row;
            row.reserve(columns_);
            for (int c = 0; c < columns_; ++c) {
                row.append(statement.value(c));
            }
            read.push_back(std::move(row));
        }
        if (statement.lastError().isValid()) {
            const_cast<StepwiseQueryModel*>(this)->setLastError(statement.lastError());
        }
        statement.finish();
        return read;
    }

    void keepStep(int step, std::vector<QVariantList>&& rows) const {
        if (steps_.size() >= kMostSteps) {
            steps_.erase(stepsRead_.front());
            stepsRead_.erase(stepsRead_.begin());
        }
        steps_[step] = std::move(rows);
        stepsRead_.push_back(step);
    }

    // The row of a list by place, its step read when it is not held. A row the window did not give (its
    // statement failed, or a row went since the list was counted) has no values: Null in every column.
    const QVariantList& placedRow(int row) const {
        const int step = row / kStep;
        auto held = steps_.find(step);
        if (held == steps_.end()) {
            const int first = step * kStep;
            const DataControl::Statement window = window_(first, std::min(kStep, placed_ - first));
            QSqlQuery statement(QSqlDatabase::database(connectionName_, false));
            statement.setForwardOnly(true);
            bool ran = statement.prepare(window.sql);
            if (ran) {
                for (const QVariant& value : window.values) {
                    statement.addBindValue(value);
                }
                ran = statement.exec();
            }
            std::vector<QVariantList> rows;
            if (ran) {
                rows = readRows(statement, kStep);
            } else {
                const_cast<StepwiseQueryModel*>(this)->setLastError(statement.lastError());
            }
            keepStep(step, std::move(rows));
            held = steps_.find(step);
        }
        const std::size_t at = std::size_t(row - step * kStep);
        static const QVariantList none;
        return at < held->second.size() ? held->second[at] : none;
    }

    void readStep() {
        if (!statement_ && !runAgain()) {
            return;
        }
        const int first = rowCount();
        std::vector<QVariantList> read;
        while (read.size() < std::size_t(kStep)) {
            // Past the rows held on a statement run again: each one of them is read once.
            if (!statement_->seek(first + int(read.size()))) {
                atEnd_ = true;
                if (statement_->lastError().isValid()) {
                    setLastError(statement_->lastError());
                }
                break;
            }
            QVariantList row;
            row.reserve(columns_);
            for (int c = 0; c < columns_; ++c) {
                row.append(statement_->value(c));
            }
            read.push_back(std::move(row));
        }
        if (!read.empty()) {
            beginInsertRows(QModelIndex(), first, first + int(read.size()) - 1);
            for (QVariantList& row : read) {
                rows_.push_back(std::move(row));
            }
            endInsertRows();
        }
        if (atEnd_) {
            finishStatement();
        } else if (!finishPending_) {
            finishPending_ = true;
            QTimer::singleShot(0, this, [this] {
                finishPending_ = false;
                finishStatement();
            });
        }
    }

    bool runAgain() {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        query.setForwardOnly(true);
        bool ran = query.prepare(sql_);
        if (ran) {
            for (const QVariant& value : values_) {
                query.addBindValue(value);
            }
            ran = query.exec();
        }
        if (!ran) {
            atEnd_ = true;
            setLastError(query.lastError());
            return false;
        }
        statement_ = std::move(query);
        return true;
    }

    QString connectionName_;
    QString sql_;
    QVariantList values_;
    std::optional<QSqlQuery> statement_;
    std::vector<QVariantList> rows_;
    int columns_ = 0;
    bool atEnd_ = true;
    bool finishPending_ = false;
    // Rows by place: the window, the list's length, and the steps held with the order they were read in.
    DataControl::Window window_;
    int placed_ = 0;
    mutable std::map<int, std::vector<QVariantList>> steps_;
    mutable std::vector<int> stepsRead_;
};

namespace {

DataControl::ConnectionResolver& resolver() {
    static DataControl::ConnectionResolver instance;
    return instance;
}

DataControl::FailureDescriber& describer() {
    static DataControl::FailureDescriber instance;
    return instance;
}

[[noreturn]] void fail(const QSqlDriver* driver, const QSqlError& error) {
    throw VbError(DataControl::kEngineError,
                  describer() ? describer()(driver, error) : error.text().trimmed());
}

quint64 nextSerial() {
    static std::atomic<quint64> serial{0};
    return ++serial;
}

}  // namespace

DataControl::DataControl(QObject* parent)
    : QObject(parent), model_(new StepwiseQueryModel(this)), serial_(nextSerial()) {}

DataControl::~DataControl() {
    // The model's statement goes before its connection.
    delete model_;
    model_ = nullptr;
    releaseConnection();
}

void DataControl::refresh() {
    if (!resolver()) {
        throw VbError(kEngineError, QStringLiteral("No database is available for the data control."));
    }
    const QString name = QStringLiteral("datacontrol:%1:").arg(serial_) + connectionString_;
    if (name != connectionName_) {
        model_->clear();
        releaseConnection();
    }
    const QSqlDatabase connection = resolver()(connectionString_, name);
    connectionName_ = name;
    // The unfinished statement of the previous rows would keep the new one from seeing later changes.
    model_->finishStatement();
    if (window_) {
        const Statement first = window_(0, std::min<qint64>(rows_, kStep));
        recordSource_ = first.sql;
        values_ = first.values;
    }
    QSqlQuery query(connection);
    if (!query.prepare(recordSource_)) {
        fail(connection.driver(), query.lastError());
    }
    for (const QVariant& value : values_) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        fail(connection.driver(), query.lastError());
    }
    if (window_) {
        model_->readByPlace(std::move(query), name, rows_, window_);
    } else {
        model_->read(std::move(query), name, recordSource_, values_);
    }
    const QSqlError error = model_->lastError();
    if (error.isValid()) {
        fail(connection.driver(), error);
    }
}

void DataControl::setRowsByPlace(qint64 rows, Window window) {
    rows_ = std::max<qint64>(rows, 0);
    window_ = std::move(window);
}

QSqlQueryModel* DataControl::model() const {
    return model_;
}

void DataControl::releaseConnection() {
    if (connectionName_.isEmpty()) {
        return;
    }
    const QString name = connectionName_;
    connectionName_.clear();
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase connection = QSqlDatabase::database(name, false);
            connection.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

void DataControl::setConnectionResolver(ConnectionResolver r) {
    resolver() = std::move(r);
}

void DataControl::setFailureDescriber(FailureDescriber d) {
    describer() = std::move(d);
}

const DataControl::ConnectionResolver& DataControl::connectionResolver() {
    return resolver();
}
