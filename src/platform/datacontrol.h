#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QSqlQueryModel;

// The data control: a connection string and a record source; refresh() reads the rows into model(),
// which a QTableView shows. The control reaches its database through a connection of its own, which
// the resolver installed by the program makes from the connection string.
class DataControl : public QObject {
    Q_OBJECT

public:
    using ConnectionResolver = std::function<QSqlDatabase(const QString& connectionString)>;

    // The number of the engine's errors, the same one the program's own statements raise.
    static constexpr int kEngineError = 3146;

    explicit DataControl(QObject* parent = nullptr);

    void setConnectionString(const QString& connectionString) { connectionString_ = connectionString; }
    QString connectionString() const { return connectionString_; }
    void setRecordSource(const QString& recordSource) { recordSource_ = recordSource; }
    QString recordSource() const { return recordSource_; }

    // Rereads the rows; a failure of the engine throws VbError with the engine's text.
    void refresh();
    QSqlQueryModel* model() const { return model_; }

    static void setConnectionResolver(ConnectionResolver resolver);
    static const ConnectionResolver& connectionResolver();

private:
    QString connectionString_;
    QString recordSource_;
    QSqlQueryModel* model_;
};
