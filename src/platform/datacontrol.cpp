#include "platform/datacontrol.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <atomic>

#include "platform/vberror.h"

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
    : QObject(parent), model_(new QSqlQueryModel(this)), serial_(nextSerial()) {}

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
    QSqlQuery previous = model_->query();
    previous.finish();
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
    model_->setQuery(std::move(query));
    const QSqlError error = model_->lastError();
    if (error.isValid()) {
        fail(connection.driver(), error);
    }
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
