#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>

class QSqlDriver;
class QSqlError;
class QSqlQueryModel;
class StepwiseQueryModel;

// The data control: a connection string and a record source (a statement and the values bound to it in
// order); refresh() reads the rows into model(), which a QTableView shows. The model reads its rows as the
// view asks for them, a step at a time, and keeps those it has read.
//
// A list whose length is known and whose rows can be read by their place (rows by place) has all of its
// rows from the first refresh on, so that a view scrolls over the whole list: each step that a view asks
// for, wherever it lies, is read by a statement of its own, and only the most recent steps are kept.
//
// A statement left open holds a read of the database, and with it the folding of the database's log, for
// as long as it stays open: the model ends its statement once the event in which it read is over (a loop
// of reads in one handler goes on on the open statement), and a later step runs the statement again and
// passes over the rows it holds.
//
// Each control reads through a connection of its own, which the resolver installed by the program makes
// from the connection string and the name it is given: a statement whose rows are not all read yet holds
// its connection's view of the database, so two controls on one connection would see each other's old
// view, and a refresh ends the control's unfinished statement before it runs the new one.
class DataControl : public QObject {
    Q_OBJECT

public:
    using ConnectionResolver =
        std::function<QSqlDatabase(const QString& connectionString, const QString& connectionName)>;

    // The text the user is told of an engine's error on a connection of the driver.
    using FailureDescriber = std::function<QString(const QSqlDriver* driver, const QSqlError& error)>;

    // The number of the engine's errors, the same one the program's own statements raise.
    static constexpr int kEngineError = 3146;

    struct Statement {
        QString sql;
        QVariantList values;
    };
    // The statement of at most `count` rows of the list from the place `first` (counted from 0) on, in the
    // list's order, with the same columns whatever the place.
    using Window = std::function<Statement(qint64 first, qint64 count)>;

    explicit DataControl(QObject* parent = nullptr);
    // Closes the control's connection.
    ~DataControl() override;

    void setConnectionString(const QString& connectionString) { connectionString_ = connectionString; }
    QString connectionString() const { return connectionString_; }
    void setRecordSource(const QString& recordSource, const QVariantList& values = {}) {
        recordSource_ = recordSource;
        values_ = values;
        rows_ = 0;
        window_ = nullptr;
    }
    // Rows by place: a list of that many rows, read a window at a time; the record source is the first
    // window's statement.
    void setRowsByPlace(qint64 rows, Window window);
    QString recordSource() const { return recordSource_; }
    QVariantList recordSourceValues() const { return values_; }

    // Rereads the rows; a failure of the engine throws VbError with the describer's text.
    void refresh();
    QSqlQueryModel* model() const;
    // The name of the control's connection once it has read its rows; empty before.
    QString connectionName() const { return connectionName_; }

    static void setConnectionResolver(ConnectionResolver resolver);
    static const ConnectionResolver& connectionResolver();
    // Without one, the engine's error text as it comes.
    static void setFailureDescriber(FailureDescriber describer);

private:
    void releaseConnection();

    QString connectionString_;
    QString recordSource_;
    QVariantList values_;
    qint64 rows_ = 0;
    Window window_;
    StepwiseQueryModel* model_;
    // Tells this control's connections from every other's.
    const quint64 serial_;
    QString connectionName_;
};
