#include "reports/cprint.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUrl>
#include <map>
#include <vector>

#include "core/database.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/records.h"
#include "platform/vberror.h"

namespace {

// The columns of stpPatients in the order a row is written: a copied column of tblPatients, or the
// description of one of its lookup ids under the lookup kind.
struct ScratchColumn {
    const char* name;
    const char* lookupId;
    int32_t lookupKind;
};

constexpr ScratchColumn kColumns[] = {
    {"patient_id", nullptr, 0},
    {"country_value", "country_id", 0},
    {"profession_value", "profession_id", 3},
    {"subsidy_value", "subsidy_id", 5},
    {"entitled_value", "entitled_id", 1},
    {"infirmity_value", "infirmity_id", 2},
    {"surname", nullptr, 0},
    {"firstname", nullptr, 0},
    {"address1", nullptr, 0},
    {"address2", nullptr, 0},
    {"town", nullptr, 0},
    {"cap", nullptr, 0},
    {"prov", nullptr, 0},
    {"codfis", nullptr, 0},
    {"sanitarycardnumber", nullptr, 0},
    {"hospital", nullptr, 0},
    {"sex_value", "sex_id", 4},
    {"birthdate", nullptr, 0},
    {"phonenumber", nullptr, 0},
    {"mobilenumber", nullptr, 0},
    {"faxnumber", nullptr, 0},
    {"email", nullptr, 0},
    {"note", nullptr, 0},
};

[[noreturn]] void fail(const QSqlQuery& query) {
    throw VbError(db::kDatabaseError, db::describeFailure(query.driver(), query.lastError()));
}

// The clinic's patients as the scratch table's fill reads them, through the configuration connection.
constexpr char kSource[] = "printsource";

// A copied column as it is, a description column as the description of its id: Null for a Null id, the
// looked-up text otherwise (an empty text when no enabled row has the id).
QString selected(const ScratchColumn& c) {
    if (!c.lookupId) {
        return QStringLiteral("P.\"%1\"").arg(QLatin1String(c.name));
    }
    return QStringLiteral(
               "CASE WHEN P.\"%1\" IS NULL THEN NULL ELSE (SELECT description FROM temp.printDescriptions "
               "WHERE kind = %2 AND id = P.\"%1\") END")
        .arg(QLatin1String(c.lookupId))
        .arg(c.lookupKind);
}

QString fillStatement(bool onePatient) {
    QStringList names;
    QStringList values;
    for (const ScratchColumn& c : kColumns) {
        names << QLatin1String(c.name);
        values << selected(c);
    }
    return QStringLiteral("INSERT INTO stpPatients (%1) SELECT %2 FROM %3.tblPatients AS P%4")
        .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), QLatin1String(kSource),
             onePatient ? QStringLiteral(" WHERE P.patient_id = ?") : QString());
}

// The file of the clinic connection's database.
QString clinicFile() {
    const QString name = gConn.databaseName();
    if (name.startsWith(QLatin1String("file:"))) {
        return QUrl(name.section(QLatin1Char('?'), 0, 0)).toLocalFile();
    }
    return QFileInfo(name).absoluteFilePath();
}

// The clinic database attached to the configuration connection, for reading, while the fill runs.
class AttachedClinic {
public:
    AttachedClinic() {
        const QString file = clinicFile();
        // A detach waits for every statement of the connection to end: one still reading elsewhere leaves
        // the clinic attached, and the next fill takes it as it is when it is the same file.
        QSqlQuery attached = db::select(gConnCfg, QStringLiteral("PRAGMA database_list"));
        QString already;
        bool found = false;
        while (attached.next()) {
            if (attached.value(1).toString() == QLatin1String(kSource)) {
                found = true;
                already = attached.value(2).toString();
            }
        }
        attached = QSqlQuery();
        if (found && QFileInfo(already).absoluteFilePath() == file) {
            return;
        }
        if (found) {
            db::exec(gConnCfg, QStringLiteral("DETACH DATABASE %1").arg(QLatin1String(kSource)));
        }
        db::exec(gConnCfg, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(kSource)),
                 {QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro")});
    }
    ~AttachedClinic() {
        QSqlQuery(gConnCfg).exec(QStringLiteral("DETACH DATABASE %1").arg(QLatin1String(kSource)));
    }
    AttachedClinic(const AttachedClinic&) = delete;
    AttachedClinic& operator=(const AttachedClinic&) = delete;
};

}  // namespace

void CPrint::PrepareData() {
    if (printType_ == 0) {
        FillPatientsTable(idScheda_);
    } else if (printType_ == 1) {
        FillPatientsTable(-1);
    }
}

void CPrint::FillPatientsTable(int32_t id) {
    try {
        // Every column the scratch table takes must be there before anything is copied.
        const QSqlRecord shape =
            db::select(gConn, QStringLiteral("SELECT * FROM tblPatients LIMIT 0")).record();
        for (const ScratchColumn& c : kColumns) {
            const QString source = QLatin1String(c.lookupId ? c.lookupId : c.name);
            if (shape.indexOf(source) < 0) {
                throw VbError(db::kDatabaseError,
                              QStringLiteral("The table tblPatients has no column %1.").arg(source));
            }
        }
        // The rows are copied by the engine in one statement, in the order the patients are stored, as a
        // row-by-row copy would write them: a long list is ready in a fraction of the time. Only the
        // descriptions come from the program, each id's once.
        const AttachedClinic attached;
        const QSqlDatabase& scratch = gConnCfg;
        rec::Transaction fill(scratch);
        db::exec(scratch, QStringLiteral("DELETE FROM stpPatients"));
        db::exec(scratch,
                 QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS printDescriptions (kind INTEGER, id, "
                                "description TEXT, PRIMARY KEY (kind, id))"));
        // Left by a fill that failed part-way.
        db::exec(scratch, QStringLiteral("DELETE FROM temp.printDescriptions"));
        QSqlQuery describe(scratch);
        if (!describe.prepare(QStringLiteral(
                "INSERT OR IGNORE INTO temp.printDescriptions (kind, id, description) VALUES (?, ?, ?)"))) {
            fail(describe);
        }
        // Every id of the lookup columns in one reading of the patients, each described once.
        QStringList idColumns;
        std::vector<const ScratchColumn*> described;
        for (const ScratchColumn& c : kColumns) {
            if (c.lookupId) {
                idColumns << QStringLiteral("\"%1\"").arg(QLatin1String(c.lookupId));
                described.push_back(&c);
            }
        }
        QString sql =
            QStringLiteral("SELECT DISTINCT %1 FROM tblPatients").arg(idColumns.join(QStringLiteral(", ")));
        QVariantList values;
        if (id != -1) {
            sql += QStringLiteral(" WHERE patient_id = ?");
            values << id;
        }
        // As read, so that an id is bound as the copy compares it; told apart by its type and text.
        std::vector<std::map<QString, QVariant>> ids(described.size());
        {
            QSqlQuery rows = db::select(gConn, sql, values);
            while (rows.next()) {
                for (size_t k = 0; k < described.size(); ++k) {
                    const QVariant value = rows.value(int(k));
                    if (!value.isNull()) {
                        ids[k].emplace(QString::number(value.typeId()) + QLatin1Char(':') + value.toString(),
                                       value);
                    }
                }
            }
        }
        for (size_t k = 0; k < described.size(); ++k) {
            for (const auto& [key, value] : ids[k]) {
                const QString description = GetLookupDescription(described[k]->lookupKind, value.toInt());
                // Text even when no enabled row has the id: an empty description is not a Null one.
                describe.bindValue(0, described[k]->lookupKind);
                describe.bindValue(1, value);
                describe.bindValue(2, description.isNull() ? QStringLiteral("") : description);
                if (!describe.exec()) {
                    fail(describe);
                }
            }
        }
        QSqlQuery copy(scratch);
        if (!copy.prepare(fillStatement(id != -1))) {
            fail(copy);
        }
        if (id != -1) {
            copy.bindValue(0, id);
        }
        if (!copy.exec()) {
            fail(copy);
        }
        copy = QSqlQuery();
        db::exec(scratch, QStringLiteral("DELETE FROM temp.printDescriptions"));
        fill.commit();
    } catch (...) {
        // The rows of an earlier preparation must not stand in for this one's.
        QSqlQuery(gConnCfg).exec(QStringLiteral("DELETE FROM stpPatients"));
        throw;
    }
}
