#include "platform/datacontrol.h"

#include <QSqlError>
#include <QSqlQueryModel>

#include "platform/vberror.h"

namespace {

DataControl::ConnectionResolver& resolver() {
    static DataControl::ConnectionResolver instance;
    return instance;
}

}  // namespace

DataControl::DataControl(QObject* parent) : QObject(parent), model_(new QSqlQueryModel(this)) {}

void DataControl::refresh() {
    if (!resolver()) {
        throw VbError(kEngineError, QStringLiteral("No database is available for the data control."));
    }
    const QSqlDatabase connection = resolver()(connectionString_);
    model_->setQuery(recordSource_, connection);
    const QSqlError error = model_->lastError();
    if (error.isValid()) {
        throw VbError(kEngineError, error.text().trimmed());
    }
}

void DataControl::setConnectionResolver(ConnectionResolver r) {
    resolver() = std::move(r);
}

const DataControl::ConnectionResolver& DataControl::connectionResolver() {
    return resolver();
}
