#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstring>

#include "platform/datacontrol.h"
#include "platform/datagrid.h"

namespace {

constexpr int kRows = 5000;
constexpr auto kList = "SELECT id, 'name' || id AS name FROM items WHERE id > ? ORDER BY id";

// A clinic-like file in write-ahead mode with kRows rows, and the data control's connections opened on it,
// each of which counts the runs of the list's statement.
class DataControlReads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("clinic.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kOther);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            run(QStringLiteral("PRAGMA journal_mode=WAL"));
            run(QStringLiteral("PRAGMA busy_timeout=0"));
            run(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, note TEXT)"));
            run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO items (id) SELECT i FROM n")
                    .arg(kRows));
        }
        previousResolver = DataControl::connectionResolver();
        DataControl::setConnectionResolver([this](const QString&, const QString& name) {
            if (QSqlDatabase::contains(name)) {
                return QSqlDatabase::database(name);
            }
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
            sqlite3_trace_v2(handleOf(db), SQLITE_TRACE_STMT, &counted, this);
            return db;
        });
        control.setConnectionString(QStringLiteral("clinic"));
        control.setRecordSource(QString::fromLatin1(kList), {0});
    }
    void TearDown() override {
        control.model()->clear();
        DataControl::setConnectionResolver(previousResolver);
        QSqlDatabase::removeDatabase(kOther);
    }

    static sqlite3* handleOf(const QSqlDatabase& db) {
        return *static_cast<sqlite3* const*>(db.driver()->handle().constData());
    }
    static int counted(unsigned, void* self, void* statement, void*) {
        // The driver names the statement's placeholders its own way.
        if (std::strstr(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)), "FROM items WHERE id >")) {
            ++static_cast<DataControlReads*>(self)->runs;
        }
        return 0;
    }
    static QSqlQuery run(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(kOther));
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return q;
    }
    // A save by another connection, then the fold with the log cut to nothing, which waits for no reader:
    // whether a reader held it up, and the log's size after it.
    struct Fold {
        int busy;
        qint64 logBytes;
    };
    Fold saveAndFold() {
        run(QStringLiteral("UPDATE items SET note = 'saved' WHERE id = 1"));
        QSqlQuery fold = run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const int busy = fold.next() ? fold.value(0).toInt() : -1;
        return {busy, QFileInfo(path + QStringLiteral("-wal")).size()};
    }
    // The ids of the rows the model holds, each expected once and in order from 1.
    void expectRowsInOrder(int count) {
        QSqlQueryModel* model = control.model();
        ASSERT_EQ(model->rowCount(), count);
        for (int row = 0; row < count; ++row) {
            ASSERT_EQ(datagrid::cell(model, row, QStringLiteral("id")).toInt(), row + 1) << "row " << row;
        }
        EXPECT_EQ(datagrid::cell(model, count - 1, QStringLiteral("name")).toString(),
                  QStringLiteral("name%1").arg(count));
    }

    static inline const QString kOther = QStringLiteral("test_datacontrol:other");
    QTemporaryDir dir;
    QString path;
    DataControl::ConnectionResolver previousResolver;
    DataControl control;
    int runs = 0;
};

}  // namespace

// The first rows shown leave no read open once the event is over: a save of another connection folds and
// cuts the log to nothing; while the event goes on, the open read holds the fold up.
TEST_F(DataControlReads, AListLongerThanAStepHoldsNoReadAfterTheEvent) {
    control.refresh();
    QSqlQueryModel* model = control.model();
    ASSERT_GT(model->rowCount(), 0);
    ASSERT_LT(model->rowCount(), kRows);
    ASSERT_TRUE(model->canFetchMore());
    EXPECT_EQ(saveAndFold().busy, 1) << "the read is open while the event that read goes on";

    QCoreApplication::processEvents();
    const Fold after = saveAndFold();
    EXPECT_EQ(after.busy, 0);
    EXPECT_EQ(after.logBytes, 0);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(model->record().indexOf(QStringLiteral("name")), 1);
}

// Scrolled a step at a time, an event each, the list reads every row exactly once and in order, running
// its statement again for each step, and holds no read between two steps.
TEST_F(DataControlReads, StepsInSeparateEventsReadEveryRowOnceInOrder) {
    control.refresh();
    QCoreApplication::processEvents();
    QSqlQueryModel* model = control.model();
    int steps = 1;
    while (model->canFetchMore()) {
        const int before = model->rowCount();
        model->fetchMore();
        ASSERT_GT(model->rowCount(), before);
        QCoreApplication::processEvents();
        ++steps;
        const Fold fold = saveAndFold();
        ASSERT_EQ(fold.busy, 0) << "after step " << steps;
        ASSERT_EQ(fold.logBytes, 0) << "after step " << steps;
    }
    expectRowsInOrder(kRows);
    EXPECT_GT(steps, 2);
    EXPECT_EQ(runs, steps);
    EXPECT_FALSE(model->lastError().isValid());
}

// Finding a far row, or reading to it, in one handler reads on the statement of the first rows: one run.
TEST_F(DataControlReads, ReadingToAFarRowInOneHandlerRunsTheStatementOnce) {
    const struct {
        const char* name;
        std::function<int(QSqlQueryModel*)> reach;
    } cases[] = {
        {"fetchTo", [](QSqlQueryModel* m) { return datagrid::fetchTo(m, kRows - 1) ? kRows - 1 : -1; }},
        {"findRow", [](QSqlQueryModel* m) { return datagrid::findRow(m, QStringLiteral("id"), kRows); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runs = 0;
        control.refresh();
        EXPECT_EQ(c.reach(control.model()), kRows - 1);
        EXPECT_EQ(runs, 1);
        expectRowsInOrder(kRows);
        EXPECT_FALSE(control.model()->canFetchMore());
        QCoreApplication::processEvents();
        EXPECT_EQ(saveAndFold().busy, 0);
    }
}

// A refresh over rows not read to the end (the next key of a search) runs its statement once and reads one
// step, as the first refresh did.
TEST_F(DataControlReads, ARefreshOverUnfinishedRowsRunsOnceForOneStep) {
    control.refresh();
    QCoreApplication::processEvents();
    const int step = control.model()->rowCount();
    ASSERT_TRUE(control.model()->canFetchMore());
    for (const bool eventBetween : {true, false}) {
        SCOPED_TRACE(eventBetween ? "an event between" : "in the same event");
        if (eventBetween) {
            QCoreApplication::processEvents();
        }
        runs = 0;
        control.refresh();
        EXPECT_EQ(runs, 1);
        expectRowsInOrder(step);
    }
}

// A step after the event, when the statement's table is gone meanwhile, ends the rows with the engine's
// error and keeps those read; a refresh then throws it.
TEST_F(DataControlReads, AStepThatCannotRunAgainKeepsTheRowsRead) {
    control.refresh();
    QCoreApplication::processEvents();
    QSqlQueryModel* model = control.model();
    const int read = model->rowCount();
    run(QStringLiteral("DROP TABLE items"));
    model->fetchMore();
    EXPECT_EQ(model->rowCount(), read);
    EXPECT_FALSE(model->canFetchMore());
    EXPECT_TRUE(model->lastError().text().contains(QStringLiteral("items")))
        << model->lastError().text().toStdString();
    EXPECT_EQ(datagrid::cell(model, read - 1, QStringLiteral("id")).toInt(), read);
    EXPECT_ANY_THROW(control.refresh());
}

// Rows by place: the list spans every row from its first read on; a row anywhere is read with its own
// step, at its place, by one run of the window's statement that leaves no read open even within the event;
// a row read before is not read again.
TEST_F(DataControlReads, RowsByPlaceAreReadAtTheirPlaceAStepAtATime) {
    control.setRowsByPlace(kRows, [](qint64 first, qint64 count) {
        return DataControl::Statement{QString::fromLatin1(kList) + QStringLiteral(" LIMIT ? OFFSET ?"),
                                      {0, count, first}};
    });
    control.refresh();
    QSqlQueryModel* model = control.model();
    EXPECT_EQ(model->rowCount(), kRows);
    EXPECT_FALSE(model->canFetchMore());
    EXPECT_EQ(model->record().indexOf(QStringLiteral("name")), 1);
    EXPECT_EQ(saveAndFold().busy, 0);
    // The row, and the runs its read takes: none for a row of a step held.
    const struct {
        int row;
        int runs;
    } reads[] = {{0, 0},   {kRows - 1, 1}, {kRows / 2, 1},    {255, 0},
                 {256, 1}, {kRows - 2, 0}, {kRows / 2 + 1, 0}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.row);
        runs = 0;
        EXPECT_EQ(datagrid::cell(model, r.row, QStringLiteral("id")).toInt(), r.row + 1);
        EXPECT_EQ(datagrid::cell(model, r.row, QStringLiteral("name")).toString(),
                  QStringLiteral("name%1").arg(r.row + 1));
        EXPECT_EQ(runs, r.runs);
        const Fold fold = saveAndFold();
        EXPECT_EQ(fold.busy, 0);
        EXPECT_EQ(fold.logBytes, 0);
    }
    EXPECT_EQ(datagrid::findRow(model, QStringLiteral("id"), kRows), kRows - 1);
}

// Rows by place keep at most 64 steps: the step read longest ago is the one forgotten, and read again when
// asked; the 64 read last are still held.
TEST_F(DataControlReads, RowsByPlaceKeepTheLast64StepsRead) {
    constexpr int kStep = 256;
    constexpr int kKept = 64;
    control.setRowsByPlace(qint64(kKept + 2) * kStep, [](qint64 first, qint64 count) {
        return DataControl::Statement{QString::fromLatin1(kList) + QStringLiteral(" LIMIT ? OFFSET ?"),
                                      {0, count, first}};
    });
    control.refresh();
    QSqlQueryModel* model = control.model();
    const auto readStep = [&](int step) {
        runs = 0;
        datagrid::cell(model, step * kStep, QStringLiteral("id"));
        return runs;
    };
    // Step 0 and 63 others: all held.
    for (int step = 1; step < kKept; ++step) {
        ASSERT_EQ(readStep(step), 1) << step;
    }
    EXPECT_EQ(readStep(1), 0);
    EXPECT_EQ(readStep(kKept - 1), 0);
    // One more: step 0, read longest ago, is gone; the one read last before it is not.
    EXPECT_EQ(readStep(kKept), 1);
    EXPECT_EQ(readStep(0), 1);
    EXPECT_EQ(readStep(kKept), 0);
    EXPECT_EQ(datagrid::cell(model, 0, QStringLiteral("id")).toInt(), 1);
}

// A window that gives fewer rows than it was asked for (rows gone since the list was counted), or none at
// all because its statement fails, leaves those rows without values: Null in every column, never the
// values of a neighbour; the other steps read as they are.
TEST_F(DataControlReads, RowsByPlaceAWindowDidNotGiveAreNull) {
    constexpr int kStep = 256;
    control.setRowsByPlace(4 * kStep, [](qint64 first, qint64 count) {
        if (first == 2 * kStep) {
            return DataControl::Statement{QStringLiteral("SELECT FROM nowhere"), {}};
        }
        // The second step's window gives one row fewer than asked.
        const qint64 given = first == kStep ? count - 1 : count;
        return DataControl::Statement{QString::fromLatin1(kList) + QStringLiteral(" LIMIT ? OFFSET ?"),
                                      {0, given, first}};
    });
    control.refresh();
    QSqlQueryModel* model = control.model();
    ASSERT_EQ(model->rowCount(), 4 * kStep);
    const struct {
        int row;
        QVariant id;
    } rows[] = {
        {kStep - 1, kStep},          {kStep, kStep + 1},         {2 * kStep - 2, 2 * kStep - 1},
        {2 * kStep - 1, QVariant()}, {2 * kStep, QVariant()},    {3 * kStep - 1, QVariant()},
        {3 * kStep, 3 * kStep + 1},  {4 * kStep - 1, 4 * kStep},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        for (const char* column : {"id", "name"}) {
            const QVariant value = datagrid::cell(model, r.row, QLatin1String(column));
            EXPECT_EQ(value.isNull(), r.id.isNull()) << column;
        }
        if (!r.id.isNull()) {
            EXPECT_EQ(datagrid::cell(model, r.row, QStringLiteral("id")).toInt(), r.id.toInt());
        }
    }
}
