/*
 * Runs UpgradeDatabase on a clinic file with the base schema and reads the result back with plain
 * SQL: tables, columns, views and indexes, then the catalogue rows copied from the configuration
 * database. A test typically prepares the clinic file with clinicSql or the catalogue with
 * configSql, upgrades, and upgrades again to see what a second start changes. Rows are told apart
 * by an owner column, "C" for the catalogue's and "U" for the user's, and catalogue rows keep
 * their configuration key in a cfg_id column beside their local key. The last parts cover
 * ZoomValues, which turns a zoom description into numbers, and the names of the user types.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>

#include "core/auxcatalogsync.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/updatelocaldatabase.h"
#include "platform/vberror.h"
#include "support/databasefixture.h"
#include "support/fakesources.h"
#include "support/sqlitetool.h"

namespace {

class Upgrade : public DatabaseTest {
protected:
    bool shippedClinicSchema() const override { return true; }

    // The first cell of the first row. No row gives an invalid QVariant, which toInt turns into 0
    // and toString into empty text, just as a NULL cell does.
    static QVariant scalar(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = clinicSql(sql, values);
        return q.next() ? q.value(0) : QVariant();
    }

    static QStringList columns(const QString& table) {
        QStringList names;
        QSqlQuery q = clinicSql("SELECT name, type FROM pragma_table_info(?)", {table});
        while (q.next()) {
            names << q.value(0).toString() + " " + q.value(1).toString();
        }
        return names;
    }

    // Every row of every table, the magnification rows without their keys.
    static QString dump() {
        QStringList out;
        // Sorting by name gives two dumps the same order, so that they can be compared as plain
        // text. SQLite's own tables are left out.
        QSqlQuery tables = clinicSql(
            "SELECT name, sql, type FROM sqlite_master WHERE name NOT LIKE 'sqlite%' ORDER BY name");
        while (tables.next()) {
            const QString name = tables.value(0).toString();
            out << tables.value(1).toString();
            // Views, indexes and triggers count by their SQL text alone, already added above; they
            // have no rows of their own to list.
            if (name.startsWith("qry") || name.startsWith("idx") || tables.value(2).toString() == "trigger") {
                continue;
            }
            // An upgrade replaces the magnification rows, so their keys change at each start.
            // Leaving the key out and sorting by item and value makes equal contents give equal
            // text.
            const QString sql =
                name == "tblAuxItemZooms"
                    ? "SELECT auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue FROM tblAuxItemZooms "
                      "ORDER BY 1, 3"
                    : "SELECT * FROM " + name + " ORDER BY rowid";
            QSqlQuery rows = clinicSql(sql);
            while (rows.next()) {
                QStringList cells;
                for (int i = 0; i < rows.record().count(); ++i) {
                    cells << rows.value(i).toString();
                }
                out << name + ": " + cells.join('|');
            }
        }
        return out.join('\n');
    }

    static QList<double> zoomsOf(const QString& itemName) {
        QList<double> values;
        QSqlQuery q = clinicSql(
            "SELECT z.auxitemtargetzoomvalue FROM tblAuxItemZooms z JOIN tblAuxItems i ON i.auxitem_id = "
            "z.auxitem_id "
            "WHERE i.auxname = ? ORDER BY 1",
            {itemName});
        while (q.next()) {
            values << q.value(0).toDouble();
        }
        return values;
    }
};

}  // namespace

TEST_F(Upgrade, BaseFileBecomesTheFullSchema) {
    UpgradeDatabase();
    for (const char* t : {"tblLowVision", "tblLowVisionAux", "tblAuxGroups", "tblAuxDistances",
                          "tblAuxItemDistance", "tblAuxTypes", "tblAuxItems", "tblAuxItemZooms"}) {
        EXPECT_TRUE(TableExists(t)) << t;
    }
    EXPECT_EQ(columns("tblLowVision").size(), 48);
    EXPECT_EQ(columns("tblAuxItems").size(), 18);
    EXPECT_EQ(columns("tblExaminations").size(), 83);
    EXPECT_TRUE(columns("tblExaminations").contains("zel_os_brolt_ring_id DOUBLE"));
    EXPECT_TRUE(columns("tblAuxGroups").contains("hidden YesNo"));
    EXPECT_TRUE(ViewExists("qryLowVision"));
    // The name is written in capitals on purpose: the lookup has to find qryExaminationsPlantsEx
    // whatever the case.
    EXPECT_TRUE(ProcExists("QRYEXAMINATIONSPLANTSEX"));

    // The union lists the three kinds of record of a patient.
    clinicSql("INSERT INTO tblExaminations (patient_id, exdate) VALUES (1, '2026-01-02')");
    clinicSql("INSERT INTO tblZelPlants (patient_id, plantdate) VALUES (1, '2026-02-03')");
    clinicSql("INSERT INTO tblLowVision (patient_id, lvdate, lvdesc) VALUES (1, '2026-03-04', '1.50')");
    QSqlQuery q = clinicSql(
        "SELECT rectype, recnote FROM qryExaminationsPlantsEx WHERE patient_id = 1 ORDER BY recdate DESC");
    QStringList kinds;
    while (q.next()) {
        kinds << q.value(0).toString();
        if (q.value(0) == "L") {
            EXPECT_EQ(q.value(1).toString(), "1.50");  // a note stays text
        }
    }
    EXPECT_EQ(kinds, QStringList({"L", "P", "E"}));
}

// The record list and the deletes find a patient's records by index, on a file from before these indexes
// too.
TEST_F(Upgrade, RecordListIndexesAreAdded) {
    // Without these two the file looks like an older one. The other two indexes belong to tables
    // that the upgrade itself creates.
    clinicSql("DROP INDEX idxExaminationsPatient");
    clinicSql("DROP INDEX idxZelPlantsPatient");
    UpgradeDatabase();
    const struct {
        const char* index;
        const char* table;
        const char* column;
    } indexes[] = {
        {"idxExaminationsPatient", "tblExaminations", "patient_id"},
        {"idxZelPlantsPatient", "tblZelPlants", "patient_id"},
        {"idxLowVisionPatient", "tblLowVision", "patient_id"},
        {"idxLowVisionAuxLowVision", "tblLowVisionAux", "lowvision_id"},
    };
    for (const auto& i : indexes) {
        EXPECT_EQ(scalar("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?", {i.index})
                      .toString(),
                  i.table)
            << i.index;
        EXPECT_EQ(scalar("SELECT name FROM pragma_index_info(?)", {i.index}).toString(), i.column) << i.index;
    }
    // The program reads through views, so the index helps only if SQLite carries the patient
    // condition through the view to the table. The query plan shows whether it does.
    for (const auto& [view, index] :
         {std::pair{"qryExaminations", "idxExaminationsPatient"},
          std::pair{"qryPlants", "idxZelPlantsPatient"}, std::pair{"qryLowVision", "idxLowVisionPatient"}}) {
        QSqlQuery q =
            clinicSql(QString("EXPLAIN QUERY PLAN SELECT * FROM %1 WHERE patient_id = ?").arg(view), {1});
        QStringList plan;
        while (q.next()) {
            // Column 3 of EXPLAIN QUERY PLAN is the readable detail, which names the index used.
            plan << q.value(3).toString();
        }
        EXPECT_TRUE(plan.join('\n').contains(index)) << view << ": " << plan.join('\n').toStdString();
    }
}

TEST_F(Upgrade, ASecondStartChangesNothingButTheMagnificationKeys) {
    UpgradeDatabase();
    clinicSql("INSERT INTO tblPatients (surname) VALUES ('Rossi')");
    const QString before = dump();
    // The highest key before the second start. If the lowest key afterwards is greater, each
    // magnification row was written anew and no old key came back.
    const int zoomKeyBefore = scalar("SELECT max(auxitemzoom_id) FROM tblAuxItemZooms").toInt();
    UpgradeDatabase();
    EXPECT_EQ(dump(), before);
    EXPECT_GT(scalar("SELECT min(auxitemzoom_id) FROM tblAuxItemZooms").toInt(), zoomKeyBefore);
}

TEST_F(Upgrade, MissingColumnsAreAddedAndExistingOnesKept) {
    // The table exists before the upgrade under a name in capitals, which SQLite takes as the same
    // table. It has six columns, one of them with another type than the upgrade would give it, and
    // lacks "hidden"; so seven are expected afterwards.
    clinicSql(
        "CREATE TABLE TBLAUXGROUPS (auxgroup_id INTEGER PRIMARY KEY AUTOINCREMENT, auxgroupcfg_id INTEGER, "
        "auxgroupname TEXT, auxgroupowner TEXT, auxgroupbackcolor INTEGER, enabled INTEGER)");
    clinicSql("INSERT INTO TBLAUXGROUPS (auxgroupname, auxgroupowner, enabled) VALUES ('Mine', 'U', 1)");
    UpgradeDatabase();
    const QStringList c = columns("tblAuxGroups");
    EXPECT_TRUE(c.contains("auxgroupbackcolor INTEGER"));  // not changed to the upgrade's type
    EXPECT_TRUE(c.contains("hidden YesNo"));
    EXPECT_EQ(c.size(), 7);
    // The new column is filled in for rows that were already there, here with 1.
    EXPECT_EQ(scalar("SELECT hidden FROM tblAuxGroups WHERE auxgroupname = 'Mine'").toInt(), 1);
}

TEST_F(Upgrade, ExaminationTableIsRequired) {
    clinicSql("DROP VIEW qryExaminations");
    clinicSql("DROP TABLE tblExaminations");
    EXPECT_THROW(UpgradeDatabase(), VbError);
    // The missing table is noticed before the upgrade creates its own, so the failed start leaves
    // no half-built schema behind.
    EXPECT_FALSE(TableExists("tblLowVision"));
}

TEST_F(Upgrade, CatalogueArrivesInTheCurrentLanguageAndHidden) {
    gLangCode = "EN";
    UpgradeDatabase();
    // Both counts are taken from the file, so the check holds for a catalogue of any size as long
    // as no user group exists.
    EXPECT_EQ(scalar("SELECT count(*) FROM tblAuxGroups WHERE auxgroupowner = 'C' AND hidden = 1").toInt(),
              scalar("SELECT count(*) FROM tblAuxGroups").toInt());
    EXPECT_EQ(scalar("SELECT auxgroupname FROM tblAuxGroups WHERE auxgroupcfg_id = 1").toString(),
              "Magnifiers");
    EXPECT_EQ(scalar("SELECT enabled FROM tblAuxGroups WHERE auxgroupcfg_id = 4").toInt(), 0);
    // Every item points at the local keys of its group and type.
    EXPECT_EQ(
        scalar("SELECT count(*) FROM tblAuxItems i JOIN tblAuxGroups g ON g.auxgroup_id = i.auxgroup_id "
               "JOIN tblAuxTypes t ON t.auxtype_id = i.auxtype_id WHERE i.auxitemowner = 'C'")
            .toInt(),
        scalar("SELECT count(*) FROM tblAuxItems").toInt());
    EXPECT_EQ(zoomsOf("Hand magnifier 3x"), QList<double>({3}));
    EXPECT_EQ(zoomsOf("Illuminated stand magnifier"), QList<double>({2, 3, 4}));
    EXPECT_EQ(zoomsOf("Yellow filter"), QList<double>());
    // Ten steps of 0.1 and the start make 11 values. The last one is compared with a tolerance,
    // because 0.1 has no exact binary form, and it must not be lost when the sum ends slightly
    // above 2.
    const QList<double> range = zoomsOf("Portable video magnifier");  // 1 to 2 by 0.1
    ASSERT_EQ(range.size(), 11);
    EXPECT_DOUBLE_EQ(range.first(), 1);
    EXPECT_NEAR(range.last(), 2, 1e-12);
    EXPECT_EQ(zoomsOf("Desktop video magnifier").size(), 37);  // 2 to 20 by 0.5
    EXPECT_EQ(
        scalar("SELECT count(*) FROM tblAuxItemDistance WHERE auxdistitemowner = 'C' AND auxdist_id > 0 AND "
               "auxitem_id > 0")
            .toInt(),
        8);
}

// A catalogue list's lines read by the program's one number rule, not by the locale's grouping.
TEST_F(Upgrade, CatalogueListZoomsReadTheSameInEveryLocale) {
    // In a comma locale the dot groups thousands, so a locale-bound reading would make 2.000 two
    // thousand. Here it has to be 2 in both, "2,5" has to be 2.5, and 1.2.3 adds no value.
    configSql("UPDATE tblAuxItems SET auxzoomvaluelist = ? WHERE auxitem_id = 2",
              {"1.5\r\n2.000\r\n2,5\r\n1.2.3\r\n"});
    // Both rounds use the same clinic file: the second upgrade replaces the magnifications of the
    // first instead of adding to them.
    for (const QLocale& locale : {commaLocale(), dotLocale()}) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped(locale);
        UpgradeDatabase();
        EXPECT_EQ(zoomsOf("Lente con supporto illuminata"), QList<double>({1.5, 2, 2.5}));
    }
}

TEST_F(Upgrade, UserRowsAreNeverTouchedAndUserSettingsSurvive) {
    UpgradeDatabase();
    clinicSql(
        "INSERT INTO tblAuxGroups (auxgroupname, auxgroupowner, enabled, hidden) VALUES ('Mine', 'U', 1, 0)");
    clinicSql(
        "INSERT INTO tblAuxItems (auxname, auxitemowner, auxzoomtype, enabled) VALUES ('My aid', 'U', 'F', "
        "1)");
    // The user's aid gets a magnification and a distance link of its own, so that the replacing of
    // catalogue rows can be seen to pass them by.
    const QVariant mine = scalar("SELECT auxitem_id FROM tblAuxItems WHERE auxitemowner = 'U'");
    clinicSql(
        "INSERT INTO tblAuxItemZooms (auxitem_id, auxitemzoomowner, auxitemtargetzoomvalue) VALUES (?, 'U', "
        "6)",
        {mine});
    clinicSql("INSERT INTO tblAuxItemDistance (auxdist_id, auxitem_id, auxdistitemowner) VALUES (1, ?, 'U')",
              {mine});
    // Two changes to a catalogue group with different fates: "hidden" is the user's setting and
    // stays 0, while the name belongs to the catalogue and is written back.
    clinicSql("UPDATE tblAuxGroups SET hidden = 0, auxgroupname = 'renamed' WHERE auxgroupcfg_id = 1");
    // A link the catalogue no longer has goes; the others keep their keys.
    configSql("DELETE FROM tblAuxItemDistance WHERE auxdist_id = 1 AND auxitem_id = 6");
    const QVariant keptLink = scalar(
        "SELECT auxitemdistance_id FROM tblAuxItemDistance WHERE auxdistcfg_id = 3 AND "
        "auxitemcfg_id = 1");
    UpgradeDatabase();
    // Name and flag are joined into one text, so "Mine0" checks both in a single comparison.
    EXPECT_EQ(scalar("SELECT auxgroupname || hidden FROM tblAuxGroups WHERE auxgroupowner = 'U'").toString(),
              "Mine0");
    EXPECT_EQ(scalar("SELECT auxgroupname || hidden FROM tblAuxGroups WHERE auxgroupcfg_id = 1").toString(),
              QString::fromUtf8("Lenti d'ingrandimento0"));
    EXPECT_EQ(scalar("SELECT count(*) FROM tblAuxItemZooms WHERE auxitemzoomowner = 'U'").toInt(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM tblAuxItemDistance WHERE auxdistitemowner = 'U'").toInt(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM tblAuxItemDistance WHERE auxdistcfg_id = 1 AND auxitemcfg_id = 6")
                  .toInt(),
              0);
    EXPECT_EQ(scalar("SELECT auxitemdistance_id FROM tblAuxItemDistance WHERE auxdistcfg_id = 3 AND "
                     "auxitemcfg_id = 1"),
              keptLink);
}

TEST_F(Upgrade, AnAidWhoseGroupHasNoLocalRowGetsGroupZero) {
    // Group 99 does not exist in the catalogue, so no local key can be found for it. The aid is
    // still copied, with 0 as its group.
    configSql(
        "INSERT INTO tblAuxItems (auxitem_id, auxgroup_id, auxtype_id, auxname_IT, auxzoomtype) "
        "VALUES (50, 99, 1, 'Orfano', 'N')");
    UpgradeDatabase();
    EXPECT_EQ(scalar("SELECT auxgroup_id FROM tblAuxItems WHERE auxitemcfg_id = 50").toInt(), 0);
}

// The file needs nothing of the program's own: the standard tool checks it, backs it up and sorts its
// texts, on the file as created and as upgraded.
TEST_F(Upgrade, StandardToolsCheckAndBackUpTheFile) {
    QTemporaryDir backups;
    // The order matters: the file is checked as created first, then upgraded once for the second
    // round.
    for (const bool upgraded : {false, true}) {
        if (upgraded) {
            UpgradeDatabase();
        }
        const char* stage = upgraded ? "upgraded" : "created";
        // The tool runs apart from the program and knows none of its functions or collations, so a
        // schema that relied on them would fail here.
        const SqliteToolRun check = sqliteTool(clinicFile(), "PRAGMA integrity_check");
        EXPECT_EQ(check.output.toStdString(), "ok") << stage;
        EXPECT_EQ(check.exitCode, 0) << stage;

        // Each stage has its own copy, since VACUUM INTO refuses a target file that already has
        // contents.
        const QString copy = backups.filePath(QString::fromLatin1(stage) + ".db");
        const SqliteToolRun backup = sqliteTool(clinicFile(), "VACUUM INTO '" + copy + "'");
        EXPECT_EQ(backup.exitCode, 0) << stage << ": " << backup.output.toStdString();
        EXPECT_EQ(sqliteTool(copy, "PRAGMA integrity_check").output.toStdString(), "ok") << stage;

        // Builds one sorting query for each TEXT column. An ORDER BY uses the column's collation,
        // so one known to the program alone would end the tool with an error.
        QStringList sorts;
        QSqlQuery columns = clinicSql(
            "SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) c "
            "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND c.type LIKE 'TEXT%'");
        while (columns.next()) {
            sorts << QString("SELECT count(*) FROM (SELECT %2 FROM %1 ORDER BY %2);")
                         .arg(columns.value(0).toString(), columns.value(1).toString());
        }
        ASSERT_FALSE(sorts.isEmpty());
        const SqliteToolRun sorted = sqliteTool(clinicFile(), sorts.join(' '));
        EXPECT_EQ(sorted.exitCode, 0) << stage << ": " << sorted.output.toStdString();
    }
}

TEST(ZoomValues, ByZoomType) {
    // "R" runs from start to end by step, "F" gives the fixed value, "L" reads the lines of the
    // list, and other letters give nothing. A step of 0 yields one value when start equals end and
    // none otherwise; a step that leads away from the end yields none. In the list with an x,
    // neither x nor the 4 after it gives a value.
    const struct {
        const char* type;
        double fixed, start, end, step;
        const char* list;
        QList<double> expected;
    } cases[] = {
        {"R", 0, 1, 3, 0.5, "", {1, 1.5, 2, 2.5, 3}},
        {"R", 0, 3, 1, -1, "", {3, 2, 1}},
        {"R", 0, 2, 2, 0, "", {2}},
        {"R", 0, 1, 2, 0, "", {}},
        {"R", 0, 3, 1, 1, "", {}},
        {"F", 4.5, 0, 0, 0, "", {4.5}},
        {"L", 0, 0, 0, 0, "2\r\n3\r\nx\r\n4", {2, 3}},
        {"L", 0, 0, 0, 0, "2\r\n3\r\n", {2, 3}},
        {"L", 0, 0, 0, 0, "", {}},
        {"N", 2, 1, 3, 1, "2\r\n", {}},
        {"Q", 2, 1, 3, 1, "2\r\n", {}},
    };
    for (const auto& c : cases) {
        const QVector<double> got = ZoomValues(c.type, c.fixed, c.start, c.end, c.step, c.list);
        // The loop below indexes both lists by the same counter, so unequal sizes must end the
        // test here.
        ASSERT_EQ(got.size(), c.expected.size()) << c.type << " " << c.start << ".." << c.end;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.expected[i], 1e-12);
        }
    }
    // List values are read by the user's number rules.
    ScopedLocale comma(commaLocale());
    EXPECT_EQ(ZoomValues("L", 0, 0, 0, 0, "2,5\r\n"), QVector<double>({2.5}));
}

// The user list shows each type's description: an older file gains the column, the two types are named
// where they have no name, and a name someone gave stays.
TEST_F(Upgrade, UserTypesAreGivenTheirDescriptions) {
    // The entries are "name type", so the blank after "usertype" keeps usertypecode from matching.
    ASSERT_FALSE(columns("tblUserTypes").join(',').contains("usertype "));
    clinicSql("INSERT INTO tblUserTypes (usertypecode) VALUES ('X')");
    UpgradeDatabase();
    EXPECT_TRUE(columns("tblUserTypes").contains("usertype TEXT(255)"));
    const auto description = [](const char* code) {
        return scalar("SELECT usertype FROM tblUserTypes WHERE usertypecode = ?", {code});
    };
    EXPECT_EQ(description("A").toString(), "Amministratore");
    EXPECT_EQ(description("O").toString(), "Operatore");
    EXPECT_TRUE(description("X").isNull());

    // Empty text counts as no name and is filled again, in the language now set; the name given by
    // hand stays, and so does the NULL of the unknown type.
    clinicSql("UPDATE tblUserTypes SET usertype = '' WHERE usertypecode = 'A'");
    clinicSql("UPDATE tblUserTypes SET usertype = 'Tecnico' WHERE usertypecode = 'O'");
    gLangCode = "EN";
    UpgradeDatabase();
    EXPECT_EQ(description("A").toString(), "Administrator");
    EXPECT_EQ(description("O").toString(), "Tecnico");
    EXPECT_TRUE(description("X").isNull());
}
