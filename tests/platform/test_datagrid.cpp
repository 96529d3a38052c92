#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>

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
