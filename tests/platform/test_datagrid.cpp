#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <memory>

#include "platform/datacontrol.h"
#include "platform/datagrid.h"

namespace {

class DataGrid : public ::testing::Test {
protected:
    void SetUp() override {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
            db.setDatabaseName(QStringLiteral(":memory:"));
            ASSERT_TRUE(db.open());
        }
        grid.setModel(&model);
    }
    void TearDown() override {
        model.clear();
        QSqlDatabase::removeDatabase(kConnection);
    }
    void read(const QString& sql) {
        model.setQuery(QSqlQuery(sql, QSqlDatabase::database(kConnection)));
        ASSERT_FALSE(model.lastError().isValid()) << model.lastError().text().toStdString();
    }
    int column(const QString& name) const { return model.record().indexOf(name); }

    static inline const QString kConnection = QStringLiteral("test_datagrid");
    QSqlQueryModel model;
    QTableView grid;
};

}  // namespace

// The delegate goes with its column's name from one re-read to the next, whose columns stand elsewhere;
// a column not named keeps no delegate of the rows before.
TEST_F(DataGrid, DelegatesFollowTheColumnNamesAtEveryRead) {
    QStyledItemDelegate drawn;
    const datagrid::Columns columns{
        {{QStringLiteral("b"), QStringLiteral("Bee")}, {QStringLiteral("a"), QStringLiteral("Ay")}},
        {{QStringLiteral("b"), &drawn}}};
    read(QStringLiteral("SELECT 1 AS a, 2 AS b, 3 AS c"));
    datagrid::arrange(&grid, &model, columns);
    EXPECT_EQ(grid.itemDelegateForColumn(column(QStringLiteral("b"))), &drawn);
    EXPECT_EQ(grid.itemDelegateForColumn(column(QStringLiteral("a"))), nullptr);
    EXPECT_TRUE(grid.isColumnHidden(column(QStringLiteral("c"))));
    EXPECT_EQ(grid.horizontalHeader()->visualIndex(column(QStringLiteral("b"))), 0);
    EXPECT_EQ(model.headerData(column(QStringLiteral("a")), Qt::Horizontal).toString(), QStringLiteral("Ay"));

    read(QStringLiteral("SELECT 2 AS b, 3 AS c, 1 AS a"));
    datagrid::arrange(&grid, &model, columns);
    EXPECT_EQ(grid.itemDelegateForColumn(0), &drawn);
    EXPECT_EQ(grid.itemDelegateForColumn(1), nullptr);
    EXPECT_EQ(grid.itemDelegateForColumn(2), nullptr);

    read(QStringLiteral("SELECT 3 AS c, 1 AS a"));
    datagrid::arrange(&grid, &model, columns);
    EXPECT_EQ(grid.itemDelegateForColumn(0), nullptr);
    EXPECT_EQ(grid.itemDelegateForColumn(1), nullptr);
}

// A row beyond those read so far is found, and made current; no row holds a key that is not there.
TEST_F(DataGrid, FindsARowNotReadYet) {
    read(
        QStringLiteral("WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 1000) "
                       "SELECT id, 'x' AS name FROM n"));
    ASSERT_LT(model.rowCount(), 1000);
    const int row = datagrid::findRow(&model, QStringLiteral("id"), 1000);
    EXPECT_EQ(row, 999);
    EXPECT_EQ(datagrid::findRow(&model, QStringLiteral("id"), 1001), -1);
    datagrid::makeCurrent(&grid, row);
    EXPECT_EQ(datagrid::currentRow(&grid), 999);
    EXPECT_EQ(datagrid::cell(&model, row, QStringLiteral("name")).toString(), QStringLiteral("x"));
    EXPECT_TRUE(datagrid::cell(&model, row, QStringLiteral("none")).isNull());
}

// Every shown column is at least as wide as its caption, wherever the long caption stands: on the rows'
// first column shown first, on a column moved first, in the middle, last; a last column that stretches
// takes the room that is left instead.
TEST_F(DataGrid, EveryShownColumnIsAsWideAsItsCaption) {
    const QString kLong = QStringLiteral("Nome completo dell'utente");
    struct Case {
        const char* name;
        const char* sql;
        std::vector<std::pair<QString, QString>> shown;
        bool stretchLast;
    };
    const Case cases[] = {
        {"the rows' first column, shown first",
         "SELECT 1 AS a, 2 AS b, 3 AS c",
         {{"a", kLong}, {"b", "Bee"}, {"c", "Cee"}},
         true},
        {"a column moved first",
         "SELECT 1 AS a, 2 AS b, 3 AS c",
         {{"c", kLong}, {"a", "Ay"}, {"b", "Bee"}},
         true},
        {"in the middle", "SELECT 1 AS a, 2 AS b, 3 AS c", {{"a", "Ay"}, {"b", kLong}, {"c", "Cee"}}, true},
        {"last", "SELECT 1 AS a, 2 AS b, 3 AS c", {{"a", "Ay"}, {"b", "Bee"}, {"c", kLong}}, false},
        {"the only one", "SELECT 1 AS a, 2 AS b", {{"a", kLong}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTableView shownGrid;
        shownGrid.setModel(&model);
        QHeaderView* header = shownGrid.horizontalHeader();
        header->setStretchLastSection(k.stretchLast);
        read(QString::fromLatin1(k.sql));
        datagrid::arrange(&shownGrid, &model, {k.shown, {}});
        for (const auto& [name, caption] : k.shown) {
            SCOPED_TRACE(caption.toStdString());
            const int c = column(name);
            if (k.stretchLast && name == k.shown.back().first) {
                continue;
            }
            if (caption == kLong) {
                // Else the case proves nothing.
                ASSERT_GT(header->sectionSizeHint(c), header->defaultSectionSize());
            }
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        }
        model.clear();
    }
}

// The place a row stood at, once the list was read again: the row now there, the first for a place before
// it, the last for a place past the end; no row in an empty list. Rows not read yet count.
TEST_F(DataGrid, APlaceGivesTheRowThereOrTheNearestEnd) {
    struct Case {
        int rows;
        int place;
        int row;
    };
    const Case cases[] = {
        {5, -1, 0},        {5, 0, 0},   {5, 4, 4},  {5, 5, 4},  {5, 1000, 4}, {1000, 300, 300},
        {1000, 1000, 999}, {0, -1, -1}, {0, 0, -1}, {1, -1, 0}, {1, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << " rows, place " << k.place);
        read(QStringLiteral("WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < %1) "
                            "SELECT id FROM n WHERE id <= %1")
                 .arg(k.rows));
        EXPECT_EQ(datagrid::rowOrLast(&model, k.place), k.row);
    }
}

namespace {

// Grids over a data control whose rows are read on this fixture's connection.
class MadeGrid : public DataGrid {
protected:
    void SetUp() override {
        DataGrid::SetUp();
        previousResolver = DataControl::connectionResolver();
        // The rows are counted out by the statement itself: a connection of its own needs no table.
        DataControl::setConnectionResolver([](const QString&, const QString& name) {
            if (QSqlDatabase::contains(name)) {
                return QSqlDatabase::database(name);
            }
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.open();
            return db;
        });
        control = std::make_unique<DataControl>();
        control->setConnectionString(QStringLiteral("test"));
    }
    void TearDown() override {
        made.reset();
        control.reset();
        DataControl::setConnectionResolver(previousResolver);
        DataGrid::TearDown();
    }

    DataControl::ConnectionResolver previousResolver;
    std::unique_ptr<DataControl> control;
    std::unique_ptr<QWidget> made;
};

}  // namespace

// At the end of a list of 100,000 rows, as at its top, the record selectors show the last row's number
// whole: they are measured by the widest number, not by the first row's.
TEST_F(MadeGrid, TheRecordSelectorsFitTheLastRowsNumber) {
    constexpr int kRows = 100000;
    control->setRecordSource(QStringLiteral("unused"));
    control->setRowsByPlace(kRows, [](qint64 first, qint64 count) {
        return DataControl::Statement{
            QStringLiteral("WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < %1) "
                           "SELECT id FROM n LIMIT ? OFFSET ?")
                .arg(kRows),
            {count, first}};
    });
    control->refresh();
    made = std::make_unique<QWidget>();
    made->resize(400, 300);
    QTableView* grid = datagrid::make(made.get(), "grid", control.get(), datagrid::RowSelectors::Shown);
    grid->resize(400, 300);
    made->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(control->model()->rowCount(), kRows);
    QHeaderView* selectors = grid->verticalHeader();
    const QString last = control->model()->headerData(kRows - 1, Qt::Vertical).toString();
    const int needed = int(QFontMetricsF(selectors->font()).horizontalAdvance(last)) +
                       2 * selectors->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, selectors);
    EXPECT_GE(selectors->width(), needed) << "at the top";
    datagrid::makeCurrent(grid, kRows - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(selectors->logicalIndexAt(selectors->height() - 2), kRows - 1);
    EXPECT_EQ(datagrid::cell(control->model(), kRows - 1, QStringLiteral("id")).toInt(), kRows);
    EXPECT_GE(selectors->width(), needed) << "at the end";
}

// A code column is as wide as its longest code before any row is in sight: the widest code that comes
// later shows whole in it without widening it.
TEST_F(DataGrid, ACodeColumnFitsItsWidestCodeBeforeAnyRowComes) {
    const QString digits = QStringLiteral("0123456789");
    const datagrid::Columns columns{
        {{QStringLiteral("code"), QStringLiteral("C")}}, {}, {{"code", 5, digits}}};
    read(QStringLiteral("SELECT '12345' AS code WHERE 0"));
    datagrid::arrange(&grid, &model, columns);
    QHeaderView* header = grid.horizontalHeader();
    const int before = header->sectionSize(0);
    // Else the caption sized the column.
    ASSERT_GT(before, header->sectionSizeHint(0));

    const QFontMetricsF metrics(grid.font());
    const QChar widest = *std::max_element(digits.begin(), digits.end(), [&](QChar a, QChar b) {
        return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
    });
    read(QStringLiteral("SELECT '%1' AS code").arg(QString(5, widest)));
    datagrid::arrange(&grid, &model, columns);
    EXPECT_EQ(header->sectionSize(0), before);
}

// A last column that stretches takes the room left beside the others, however long its texts: the grid
// never scrolls sideways for it.
TEST_F(DataGrid, AStretchedLastColumnBringsNoSidewaysScrollBar) {
    grid.horizontalHeader()->setStretchLastSection(true);
    grid.resize(300, 200);
    grid.show();
    read(QStringLiteral("SELECT 'Rossi' AS a, '%1' AS b").arg(QString(400, u'x')));
    datagrid::arrange(
        &grid, &model,
        {{{QStringLiteral("a"), QStringLiteral("Ay")}, {QStringLiteral("b"), QStringLiteral("Bee")}}, {}});
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(grid.horizontalHeader()->length(), grid.viewport()->width());
}
