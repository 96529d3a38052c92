#include "reports/cprint.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <map>
#include <utility>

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

QString insertStatement() {
    QStringList names;
    QStringList marks;
    for (const ScratchColumn& c : kColumns) {
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO stpPatients (%1) VALUES (%2)")
        .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

[[noreturn]] void fail(const QSqlQuery& query) {
    throw VbError(db::kDatabaseError, query.lastError().text().trimmed());
}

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
        rec::Transaction fill(gConnCfg);
        db::exec(gConnCfg, QStringLiteral("DELETE FROM stpPatients"));
        QString sql = QStringLiteral("SELECT * FROM tblPatients AS P");
        QVariantList values;
        if (id != -1) {
            sql += QStringLiteral(" WHERE patient_id = ?");
            values << id;
        }
        QSqlQuery patients = db::select(gConn, sql, values);
        const QSqlRecord shape = patients.record();
        std::vector<int> sources;
        for (const ScratchColumn& c : kColumns) {
            const QString source = QLatin1String(c.lookupId ? c.lookupId : c.name);
            const int index = shape.indexOf(source);
            if (index < 0) {
                throw VbError(db::kDatabaseError,
                              QStringLiteral("The table tblPatients has no column %1.").arg(source));
            }
            sources.push_back(index);
        }
        QSqlQuery insert(gConnCfg);
        if (!insert.prepare(insertStatement())) {
            fail(insert);
        }
        // Every description is read anew for each preparation; within one, a repeated id reads the same.
        std::map<std::pair<int32_t, int32_t>, QString> descriptions;
        while (patients.next()) {
            for (size_t i = 0; i < std::size(kColumns); ++i) {
                const ScratchColumn& c = kColumns[i];
                const QVariant value = patients.value(sources[i]);
                if (!c.lookupId || value.isNull()) {
                    insert.bindValue(int(i), value);
                    continue;
                }
                const std::pair key{c.lookupKind, value.toInt()};
                auto found = descriptions.find(key);
                if (found == descriptions.end()) {
                    found = descriptions.emplace(key, GetLookupDescription(key.first, key.second)).first;
                }
                // Text even when no enabled row has the id: an empty description is not a Null one.
                insert.bindValue(int(i), found->second.isNull() ? QStringLiteral("") : found->second);
            }
            if (!insert.exec()) {
                fail(insert);
            }
        }
        fill.commit();
    } catch (...) {
        // The rows of an earlier preparation must not stand in for this one's.
        QSqlQuery(gConnCfg).exec(QStringLiteral("DELETE FROM stpPatients"));
        throw;
    }
}
