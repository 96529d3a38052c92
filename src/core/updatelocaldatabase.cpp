/*
 * Compares the schema of the clinic database with lists held in the code and adds what is absent;
 * separately, it builds a new clinic file from the embedded schema script. UpgradeDatabase runs
 * its steps on the shared connection gConn, which must be open: tables first, then indexes, views
 * and the noting of row writes. Each step tests and changes the schema inside its own transaction,
 * so an upgrade that stops half-way keeps the finished steps and the next start goes on from
 * there. CreateClinicDatabase uses a connection of its own and leaves gConn alone.
 */
#include "core/updatelocaldatabase.h"

#include <QFile>
#include <QSqlQuery>
#include <utility>
#include <vector>

#include "core/auxcatalogsync.h"
#include "core/database.h"
#include "core/generale.h"
#include "core/labels.h"
#include "core/records.h"
#include "platform/vberror.h"

namespace {

// The column type texts of the upgrade. Long texts take TEXT: this engine would give a type named MEMO
// numeric affinity and turn a note such as "1.50" into a number. No column names the program's collation
// (the file must stay readable by the engine's own tools); statements apply it where they compare text.
const QString INT = QStringLiteral("INTEGER DEFAULT NULL");
// ADD COLUMN gives the rows already in a table the column's default: after an upgrade an old row
// reads Null in a DBL column and 0 in a DBL0 column.
const QString DBL = QStringLiteral("DOUBLE DEFAULT NULL");
const QString DBL0 = QStringLiteral("DOUBLE DEFAULT 0");
const QString DT = QStringLiteral("DATETIME DEFAULT NULL");
const QString MEMO = QStringLiteral("TEXT");
// SQLite does not enforce the length in brackets: a TEXT(1) column also keeps a longer text.
const QString TEXT1 = QStringLiteral("TEXT(1)");
const QString TEXT10 = QStringLiteral("TEXT(10)");
const QString TEXT20 = QStringLiteral("TEXT(20)");
const QString TEXT255 = QStringLiteral("TEXT(255)");
// SQLite adds a NOT NULL column to a table only with a default that is not Null, so this default
// cannot be dropped; rows already present count as true.
const QString YN = QStringLiteral("YesNo DEFAULT TRUE NOT NULL");

using Columns = std::vector<std::pair<const char*, QString>>;

// The engine's = heeds case, so the query filters by kind alone and the names are compared here: a
// table stored as TBLLOWVISION counts as tblLowVision. Reading on after a match runs the select to
// its end before a caller changes the schema.
bool schemaHas(const char* type, const QString& name) {
    QSqlQuery q = db::select(gConn, QStringLiteral("SELECT name FROM sqlite_master WHERE type = ?"),
                             {QString::fromLatin1(type)});
    bool found = false;
    while (q.next()) {
        if (q.value(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
        }
    }
    return found;
}

// Only names the program itself holds reach these statements; they are checked all the same.
QString identifier(const QString& name) {
    // Names stand unquoted in the SQL, because a statement parameter cannot take the place of a
    // table or column name. Letters and digits of any script pass, "a b" does not. An empty name
    // passes too, so callers must give one.
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) {
            throw VbError(db::kDatabaseError, QStringLiteral("Invalid name %1.").arg(name));
        }
    }
    return name;
}

// Makes the table with its key column alone; ensureTable adds the others, so new and old tables go
// through the same code. AUTOINCREMENT keeps a deleted row's id from being given again: when row
// 7, the highest, is deleted, the next row still gets 8.
void createTable(const QString& table, const QString& key) {
    db::exec(gConn, QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY AUTOINCREMENT)")
                        .arg(identifier(table), identifier(key)));
}

void createView(const QString& name, const QString& sql) {
    db::exec(gConn, QStringLiteral("CREATE VIEW %1 AS %2").arg(identifier(name), sql));
}

// One table step in its own transaction, so a failure leaves the step undone and reports the engine's text.
// The transaction holds the write lock before the schema is looked at: another instance upgrading the same
// file at the same moment is waited for, and its work is then seen and not done twice.
void ensureTable(const QString& table, const QString& key, const Columns& columns, bool mayCreate = true) {
    rec::Transaction step(gConn);
    // With mayCreate false the key is not used, so such callers pass an empty one. A missing table
    // then makes ColumnExists throw at the first column, which ends the upgrade.
    if (mayCreate && !TableExists(table)) {
        createTable(table, key);
    }
    for (const auto& [column, type] : columns) {
        const QString name = QString::fromLatin1(column);
        // The test goes by name: a column that is there under another type or default passes, so a
        // changed type text reaches newly added columns only.
        if (!ColumnExists(name, table)) {
            AddColumn(table, name, type);
        }
    }
    step.commit();
}

// The index that the record list and the deletes look a patient's (or an assessment's) rows up by; an
// older file may lack one that a new database has from the start.
void ensureIndex(const QString& name, const QString& table, const QString& column) {
    rec::Transaction step(gConn);
    // An index of this name on another column counts as present, and one on the same column under
    // another name is not noticed.
    if (!schemaHas("index", name)) {
        db::exec(gConn, QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                            .arg(identifier(name), identifier(table), identifier(column)));
    }
    step.commit();
}

// The user list shows each type by its description; older files have none. A description someone has
// written stays; an empty one is given in the language of the start that finds it empty.
void ensureUserTypeDescriptions() {
    // The column has to exist before the updates below name it, or they would fail as statements
    // with an unknown column.
    ensureTable(QStringLiteral("tblUserTypes"), {}, {{"usertype", TEXT255}}, false);
    const std::pair<QString, QString> descriptions[] = {{QStringLiteral("A"), GetLabel(1807)},
                                                        {QStringLiteral("O"), GetLabel(1808)}};
    rec::Transaction step(gConn);
    for (const auto& [code, description] : descriptions) {
        // Matches no row once the description is filled, so repeating it at each start does no
        // harm; a type code that the table lacks is no error either.
        db::exec(gConn,
                 QStringLiteral("UPDATE tblUserTypes SET usertype = ? WHERE usertypecode = ? AND "
                                "(usertype IS NULL OR usertype = '')"),
                 {description, code});
    }
    step.commit();
}

Columns examinationColumns() {
    return {
        {"ref_od_rx", DBL}, {"ref_os_rx", DBL}, {"zel_od_brolt_ring_id", DBL}, {"zel_os_brolt_ring_id", DBL}};
}

// A new tblLowVision gets its columns in this order, while an older one has the missing ones
// appended at its end. Column positions can therefore differ between files, and statements should
// name the columns they use.
Columns lowVisionColumns() {
    Columns c{{"patient_id", INT}, {"usercreator_id", INT}, {"creationdate", DT}, {"userupdate_id", INT},
              {"lastupdate", DT},  {"lvdate", DT},          {"lvdesc", MEMO}};
    for (const char* name :
         {"odl_od_sf", "odl_od_cil", "odl_od_ax", "odl_od_av_num", "odl_od_av_den", "odl_od_av_value",
          "odl_os_sf", "odl_os_cil", "odl_os_ax", "odl_os_av_num", "odl_os_av_den", "odl_os_av_value"}) {
        // The list keeps the pointer and not a copy of the name. That works for string literals,
        // which live as long as the program; a name built at run time would dangle.
        c.emplace_back(name, DBL);
    }
    c.emplace_back("odl_filter_id", INT);
    for (const char* name : {"odv_od_sf", "odv_od_cil", "odv_od_ax"}) {
        c.emplace_back(name, DBL);
    }
    c.emplace_back("odv_od_add_id", INT);
    for (const char* name : {"odv_os_sf", "odv_os_cil", "odv_os_ax"}) {
        c.emplace_back(name, DBL);
    }
    for (const char* name : {"odv_os_add_id", "odv_filter_id", "odv_usage_id"}) {
        c.emplace_back(name, INT);
    }
    for (const char* name : {"ref_od_sen_con", "ref_od_av_num", "ref_od_av_den", "ref_od_av_value",
                             "ref_os_sen_con", "ref_os_av_num", "ref_os_av_den", "ref_os_av_value",
                             "qy4_0_av_value", "qy4_1_av_value", "qy4_2_av_value", "qy4_3_av_value"}) {
        c.emplace_back(name, DBL);
    }
    c.emplace_back("qy4_best_simulator_index", INT);
    c.emplace_back("qy4_test_target_visus", DBL);
    c.emplace_back("qy4_test_result", DBL);
    c.emplace_back("bsv_test_target_visus", DBL);
    c.emplace_back("bsv_test_last_readed_index", INT);
    return c;
}

}  // namespace

bool TableExists(const QString& table) {
    return schemaHas("table", table);
}

bool ViewExists(const QString& view) {
    return schemaHas("view", view);
}

bool ProcExists(const QString& name) {
    return schemaHas("view", name);
}

bool ColumnExists(const QString& column, const QString& table) {
    // A missing table is an error of its own, so that false means one thing: the table is there
    // and the column is not.
    if (!TableExists(table)) {
        throw VbError(db::kDatabaseError, QStringLiteral("The clinic database has no table %1.").arg(table));
    }
    return db::hasColumn(gConn, table, column);
}

// Turns a failure, such as a table that exists already, into false and loses the engine's text.
// ensureTable calls createTable instead, so that the error gets out and undoes the step.
bool CreateTable(const QString& table, const QString& key) {
    try {
        createTable(table, key);
        return true;
    } catch (const VbError&) {
        return false;
    }
}

// Does not return false: a failure leaves as an exception. The type text goes into the statement
// unchecked, so it has to be one of the program's own.
bool AddColumn(const QString& table, const QString& column, const QString& typeText) {
    db::exec(gConn, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                        .arg(identifier(table), identifier(column), typeText));
    return true;
}

bool CreateView(const QString& name, const QString& sql) {
    try {
        createView(name, sql);
        return true;
    } catch (const VbError&) {
        return false;
    }
}

// Unlike CreateView it lets the error through, which the view step of UpgradeDatabase needs in
// order to be undone.
bool CreateProc(const QString& name, const QString& sql) {
    createView(name, sql);
    return true;
}

void UpgradeDatabase() {
    ensureTable(QStringLiteral("tblExaminations"), {}, examinationColumns(), false);
    ensureTable(QStringLiteral("tblLowVision"), QStringLiteral("lowvision_id"), lowVisionColumns());
    ensureTable(
        QStringLiteral("tblLowVisionAux"), QStringLiteral("lowvisionaux_id"),
        {{"lowvision_id", INT}, {"auxitem_id", INT}, {"auxdist_id", INT}, {"auxitemzoomvalue", DBL0}});
    ensureTable(QStringLiteral("tblAuxGroups"), QStringLiteral("auxgroup_id"),
                {{"auxgroupcfg_id", INT},
                 {"auxgroupname", TEXT255},
                 {"auxgroupowner", TEXT1},
                 {"auxgroupbackcolor", TEXT20},
                 {"enabled", YN},
                 {"hidden", YN}});
    ensureTable(QStringLiteral("tblAuxDistances"), QStringLiteral("auxdist_id"),
                {{"auxdistcfg_id", INT},
                 {"auxdistname", TEXT255},
                 {"auxdistvisus", DBL0},
                 {"enabled", YN},
                 {"auxdistowner", TEXT1}});
    ensureTable(QStringLiteral("tblAuxItemDistance"), QStringLiteral("auxitemdistance_id"),
                {{"auxdistcfg_id", INT},
                 {"auxitemcfg_id", INT},
                 {"auxdist_id", INT},
                 {"auxitem_id", INT},
                 {"auxdistitemowner", TEXT1}});
    ensureTable(QStringLiteral("tblAuxTypes"), QStringLiteral("auxtype_id"),
                {{"auxtypecfg_id", INT},
                 {"auxtype", TEXT255},
                 {"auxtypecode", TEXT10},
                 {"enabled", YN},
                 {"auxtypeowner", TEXT1}});
    // Changing the spelling of a column name in these lists would add a second column to files
    // that have the old one, and their data would stay behind in the old column.
    ensureTable(QStringLiteral("tblAuxItems"), QStringLiteral("auxitem_id"),
                {{"auxitemcfg_id", INT},
                 {"auxgroup_id", INT},
                 {"auxgroupcfg_id", INT},
                 {"auxtype_id", INT},
                 {"auxtypecfg_id", INT},
                 {"auxitemowner", TEXT1},
                 {"auxname", TEXT255},
                 {"auxdesc", MEMO},
                 {"auxdoc", TEXT255},
                 {"auxvisualangle", DBL0},
                 {"auxzoomtype", TEXT1},
                 {"auxzoomfixedvalue", DBL0},
                 {"auxzoomrangestart", DBL0},
                 {"auxzoomrangend", DBL0},
                 {"auxzoomranestep", DBL0},
                 {"auxzoomvaluelist", MEMO},
                 {"enabled", YN}});
    ensureTable(QStringLiteral("tblAuxItemZooms"), QStringLiteral("auxitemzoom_id"),
                {{"auxitem_id", INT}, {"auxitemzoomowner", TEXT1}, {"auxitemtargetzoomvalue", DBL0}});
    ensureUserTypeDescriptions();
    ensureIndex(QStringLiteral("idxExaminationsPatient"), QStringLiteral("tblExaminations"),
                QStringLiteral("patient_id"));
    // No step above creates tblZelPlants, so the file must have it already; without it the index
    // cannot be created and the upgrade ends here.
    ensureIndex(QStringLiteral("idxZelPlantsPatient"), QStringLiteral("tblZelPlants"),
                QStringLiteral("patient_id"));
    ensureIndex(QStringLiteral("idxLowVisionPatient"), QStringLiteral("tblLowVision"),
                QStringLiteral("patient_id"));
    ensureIndex(QStringLiteral("idxLowVisionAuxLowVision"), QStringLiteral("tblLowVisionAux"),
                QStringLiteral("lowvision_id"));
    {
        rec::Transaction step(gConn);
        if (!ViewExists(QStringLiteral("qryLowVision"))) {
            // A view that exists is left alone, so a change to this text does not reach files that
            // already have it.
            createView(QStringLiteral("qryLowVision"),
                       QStringLiteral(
                           "SELECT lowvision_id AS rec_id, patient_id, lvdate AS recdate, lvdesc AS recnote,"
                           "'L' AS rectype From tblLowVision"));
        }
        if (!ProcExists(QStringLiteral("qryExaminationsPlantsEx"))) {
            // UNION pairs columns by position and needs the same number on each side, so the five
            // columns of qryLowVision must keep matching those of qryExaminations and qryPlants.
            // It also drops rows that are equal in every column.
            CreateProc(
                QStringLiteral("qryExaminationsPlantsEx"),
                QStringLiteral(
                    "SELECT * FROM qryExaminations UNION SELECT *  FROM  qryPlants UNION SELECT *  FROM  "
                    "qryLowVision"));
        }
        step.commit();
    }
    {
        // Every workstation's save of a patient is noted in the file, so that the patient search of the
        // others reads again only the patients written.
        rec::Transaction step(gConn);
        db::keepRowWritesInFile(gConn, QStringLiteral("tblPatients"), QStringLiteral("patient_id"),
                                {QStringLiteral("surname"), QStringLiteral("firstname")});
        step.commit();
    }
    // Runs after the table steps are committed, so the copy finds the tables and columns they add.
    SyncAuxCatalog();
}

void CreateClinicDatabase(const QString& file) {
    QFile schema(QStringLiteral(":/clinic/schema.sql"));
    // Opened before the database is created, so that a missing definition leaves no empty file
    // behind.
    if (!schema.open(QIODevice::ReadOnly)) {
        throw VbError(db::kDatabaseError, QStringLiteral("The clinic database definition is missing."));
    }
    // Stands outside the try: when it refuses because the file exists, the handler below must not
    // run, or it would delete that existing database.
    QSqlDatabase connection = db::createClinic(QStringLiteral("create:") + file, file);
    try {
        {
            rec::Transaction all(connection);
            db::execScript(connection, QString::fromUtf8(schema.readAll()));
            all.commit();
        }
        db::release(connection);
    } catch (...) {
        // The connection is released first because Windows does not delete a file that is still
        // open. Removing the half-built file lets a second attempt start without being refused for
        // an existing file.
        db::release(connection);
        QFile::remove(file);
        throw;
    }
}
