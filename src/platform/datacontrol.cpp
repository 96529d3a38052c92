#include "platform/datacontrol.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTimer>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "platform/vberror.h"

// The rows read so far, and the statement that reads on, open only until the end of the event that read.
class StepwiseQueryModel : public QSqlQueryModel {
public:
    explicit StepwiseQueryModel(QObject* parent) : QSqlQueryModel(parent) {}

    // Takes the executed statement and reads its first step; the connection, statement and values run it
    // again for a later step.
    void read(QSqlQuery&& query, const QString& connectionName, const QString& sql,
              const QVariantList& values) {
        beginResetModel();
        finishStatement();
        rows_.clear();
        // The base reads on through fetchMore while it takes the statement: it would run the previous
        // statement again for a step of its own before this one's first.
        atEnd_ = true;
        connectionName_ = connectionName;
        sql_ = sql;
        values_ = values;
        // The base keeps the columns and their captions; its own first read is the rows' first step.
        QSqlQueryModel::setQuery(std::move(query));
        columns_ = record().count();
        atEnd_ = lastError().isValid() || columns_ == 0;
        if (!atEnd_) {
            statement_ = QSqlQueryModel::query();
            readStep();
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
        return parent.isValid() ? 0 : int(rows_.size());
    }

    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override {
        if (!item.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) ||
            item.row() >= rowCount() || item.column() >= columns_) {
            return QVariant();
        }
        return rows_[std::size_t(item.row())][item.column()];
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
        finishStatement();
        rows_.clear();
        columns_ = 0;
        atEnd_ = true;
        QSqlQueryModel::clear();
        endResetModel();
    }

private:
    static constexpr int kStep = 256;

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
    model_->read(std::move(query), name, recordSource_, values_);
    const QSqlError error = model_->lastError();
    if (error.isValid()) {
        fail(connection.driver(), error);
    }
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
