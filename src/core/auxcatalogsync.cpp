/*
 * Brings the aid catalogue of the configuration database into the local one: groups, distances and
 * types through one shared routine, then items with their zoom values, then the links between
 * items and distances. Rows are matched by the catalogue's own key, kept locally in a cfg_id
 * column, so a row that already exists is updated under its local id. The order of the steps
 * matters: items look up the local ids of groups and types, and links look up those of distances
 * and items, so the tables they refer to must be filled first.
 */
#include "core/auxcatalogsync.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <optional>

#include "core/database.h"
#include "core/generale.h"
#include "core/records.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

const QString kCatalogue = QStringLiteral("C");

// The source column of the current language, checked against the configuration table.
QString languageColumn(const QString& table, const QString& base) {
    return db::checkedColumn(gConnCfg, table, base + gLangCode);
}

// Turns a key column into a number or raises an error naming the column. The null test is needed
// beside ok, since a null of a numeric type can convert to 0 and would pass for a key. The
// exception leaves SyncAuxCatalog before its commit.
qint64 keyOf(const QVariant& v, const char* what) {
    bool ok = false;
    const qint64 k = v.toLongLong(&ok);
    if (v.isNull() || !ok) {
        throw VbError(
            VbError::TypeMismatch,
            QStringLiteral("The aid catalogue has a row without %1.").arg(QString::fromLatin1(what)));
    }
    return k;
}

// The first local row with that catalogue key, or -1.
qint64 firstLocal(const QString& table, const QString& cfgIdColumn, const QString& keyColumn, qint64 cfgId) {
    // Table and column names cannot be bound as SQL parameters, so they are put into the text,
    // while the key is bound. With duplicates the ordering picks the lowest local key, so repeated
    // runs update the same row.
    QSqlQuery q = db::select(gConn,
                             QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1 LIMIT 1")
                                 .arg(keyColumn, table, cfgIdColumn),
                             {cfgId});
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Describes one table whose name and key column are the same in both databases. nameBase is the
// source column without its language code, targetName the single local column that receives the
// text, and cfgId the local column that holds the catalogue's key. The columns in copied must
// exist under the same name on both sides.
struct Simple {
    const char* sourceTable;
    const char* key;
    const char* nameBase;
    const char* targetName;
    const char* owner;
    const char* cfgId;
    std::vector<const char*> copied;
};

void syncSimple(const Simple& s) {
    const QString source = QString::fromLatin1(s.sourceTable);
    const QString nameColumn = languageColumn(source, QString::fromLatin1(s.nameBase));
    QSqlQuery rows = db::select(gConnCfg, QStringLiteral("SELECT * FROM %1").arg(source));
    while (rows.next()) {
        const qint64 cfgId = keyOf(rows.value(QString::fromLatin1(s.key)), s.key);
        qint64 local = firstLocal(source, QString::fromLatin1(s.cfgId), QString::fromLatin1(s.key), cfgId);
        // A new row starts with its owner and catalogue key alone. The update below fills in the
        // rest, so new and existing rows take the same path.
        if (local < 0) {
            local = rec::insertRow(
                gConn, source,
                {{QString::fromLatin1(s.owner), kCatalogue}, {QString::fromLatin1(s.cfgId), cfgId}});
        }
        rec::Fields f{{QString::fromLatin1(s.targetName), rows.value(nameColumn)}};
        for (const char* c : s.copied) {
            f.emplace_back(QString::fromLatin1(c), rows.value(QString::fromLatin1(c)));
        }
        rec::updateRow(gConn, source, QString::fromLatin1(s.key), local, f);
    }
}

}  // namespace

qint64 LookupLocalId(qint64 value, const QString& table, const QString& cfgIdColumn,
                     const QString& keyColumn) {
    QSqlQuery q = db::select(
        gConn, QStringLiteral("SELECT %1 AS ID FROM %2 WHERE %3 = ?").arg(keyColumn, table, cfgIdColumn),
        {value});
    // Stays 0 when no row matches, and SyncAuxCatalog then stores that 0 as the reference.
    qint64 id = 0;
    while (q.next()) {
        id = q.value(0).toLongLong();
    }
    return id;
}

QVector<double> ZoomValues(const QString& zoomType, double fixedValue, double rangeStart, double rangeEnd,
                           double rangeStep, const QString& valueList) {
    QVector<double> values;
    if (zoomType == QLatin1String("R")) {
        // start + i x step, so the end is reached without the drift of repeated addition.
        constexpr double kTolerance = 1e-9;
        // A zero step is handled apart because the division below cannot take it.
        if (rangeStep == 0) {
            if (std::abs(rangeEnd - rangeStart) <= kTolerance) {
                values << rangeStart;
            }
            return values;
        }
        // From 2 to 4 by 0.5 this gives 4 steps, hence 5 values: 2, 2.5, 3, 3.5 and 4. A falling
        // range works too, as 4 to 2 by -0.5 also gives 4.
        const double steps = (rangeEnd - rangeStart) / rangeStep;
        // A negative quotient means that the step leads away from the end, as in 2 to 4 by -0.5,
        // and yields no values.
        if (steps < -kTolerance) {
            return values;
        }
        // The tolerance keeps an end that rounding puts just short of a whole step: 0 to 0.3 by
        // 0.1 divides to 2.9999999999999996, which would floor to 2 and lose the last value. With
        // it the floor is 3 and the count 4.
        const auto count = static_cast<qint64>(std::floor(steps + kTolerance)) + 1;
        // The cap of 100000 bounds the list, and with it the rows inserted for one item, when the
        // step is tiny.
        for (qint64 i = 0; i < count && i < 100000; ++i) {
            values << rangeStart + static_cast<double>(i) * rangeStep;
        }
    } else if (zoomType == QLatin1String("F")) {
        values << fixedValue;
    } else if (zoomType == QLatin1String("L")) {
        // "2\r\n4\r\n" splits into "2", "4" and an empty tail, giving 2 and 4, while "2\r\n4"
        // gives only 2. The split returns at least one element even for empty text, so removeLast
        // has something to remove.
        QStringList lines = valueList.split(QStringLiteral("\r\n"));
        lines.removeLast();  // the text after the last CR LF is not a value
        for (const QString& line : lines) {
            if (const std::optional<double> value = vb::parseDecimal(line)) {
                values << *value;
            }
        }
    }
    return values;
}

void SyncAuxCatalog() {
    rec::Transaction copy(gConn);

    syncSimple({"tblAuxGroups",
                "auxgroup_id",
                "auxgroupname_",
                "auxgroupname",
                "auxgroupowner",
                "auxgroupcfg_id",
                {"auxgroupbackcolor", "enabled"}});
    syncSimple({"tblAuxDistances",
                "auxdist_id",
                "auxdistname_",
                "auxdistname",
                "auxdistowner",
                "auxdistcfg_id",
                {"auxdistvisus", "enabled"}});
    syncSimple({"tblAuxTypes",
                "auxtype_id",
                "auxtype_",
                "auxtype",
                "auxtypeowner",
                "auxtypecfg_id",
                {"auxtypecode", "enabled"}});

    // The loop below inserts the zoom rows of each item anew, so the old catalogue rows must go
    // first or every run would add duplicates.
    db::exec(gConn, QStringLiteral("DELETE FROM tblAuxItemZooms WHERE auxitemzoomowner = ?"), {kCatalogue});

    const QString items = QStringLiteral("tblAuxItems");
    const QString nameColumn = languageColumn(items, QStringLiteral("auxname_"));
    const QString descColumn = languageColumn(items, QStringLiteral("auxdesc_"));
    const QString docColumn = languageColumn(items, QStringLiteral("auxdoc_"));
    QSqlQuery rows = db::select(gConnCfg, QStringLiteral("SELECT * FROM tblAuxItems"));
    while (rows.next()) {
        // All three keys are checked before anything is written for this item.
        const qint64 cfgId = keyOf(rows.value("auxitem_id"), "auxitem_id");
        const qint64 groupCfg = keyOf(rows.value("auxgroup_id"), "auxgroup_id");
        const qint64 typeCfg = keyOf(rows.value("auxtype_id"), "auxtype_id");
        qint64 local =
            firstLocal(items, QStringLiteral("auxitemcfg_id"), QStringLiteral("auxitem_id"), cfgId);
        if (local < 0) {
            local = rec::insertRow(gConn, items, {{"auxitemowner", kCatalogue}, {"auxitemcfg_id", cfgId}});
        }
        // Both kinds of key are stored: the catalogue's as read, and the local ones found through
        // the groups and types synchronised above.
        rec::Fields f{
            {"auxgroupcfg_id", groupCfg},
            {"auxtypecfg_id", typeCfg},
            {"auxgroup_id", LookupLocalId(groupCfg, "tblAuxGroups", "auxgroupcfg_id", "auxgroup_id")},
            {"auxtype_id", LookupLocalId(typeCfg, "tblAuxTypes", "auxtypecfg_id", "auxtype_id")},
            {"auxname", rows.value(nameColumn)},
            {"auxdesc", rows.value(descColumn)},
            {"auxdoc", rows.value(docColumn)},
        };
        // These strings are column names in both databases, so their spelling must match the
        // tables, including "auxzoomrangend" and "auxzoomranestep".
        for (const char* c : {"auxvisualangle", "auxzoomtype", "auxzoomfixedvalue", "auxzoomrangestart",
                              "auxzoomrangend", "auxzoomranestep", "auxzoomvaluelist", "enabled"}) {
            f.emplace_back(QString::fromLatin1(c), rows.value(c));
        }
        rec::updateRow(gConn, items, QStringLiteral("auxitem_id"), local, f);

        const QVector<double> zooms =
            ZoomValues(db::text(rows.value("auxzoomtype")), rows.value("auxzoomfixedvalue").toDouble(),
                       rows.value("auxzoomrangestart").toDouble(), rows.value("auxzoomrangend").toDouble(),
                       rows.value("auxzoomranestep").toDouble(), db::text(rows.value("auxzoomvaluelist")));
        for (double z : zooms) {
            rec::insertRow(
                gConn, QStringLiteral("tblAuxItemZooms"),
                {{"auxitem_id", local}, {"auxitemzoomowner", kCatalogue}, {"auxitemtargetzoomvalue", z}});
        }
    }

    // Marks every catalogue link as stale with the temporary owner 'T'. Links still in the
    // catalogue get their owner back in the loop, and what keeps 'T' is deleted afterwards. Links
    // that remain thus keep their auxitemdistance_id.
    db::exec(
        gConn,
        QStringLiteral("UPDATE tblAuxItemDistance SET auxdistitemowner = 'T' WHERE auxdistitemowner = ?"),
        {kCatalogue});
    QSqlQuery links = db::select(gConnCfg, QStringLiteral("SELECT * FROM tblAuxItemDistance"));
    while (links.next()) {
        const qint64 distCfg = keyOf(links.value("auxdist_id"), "auxdist_id");
        const qint64 itemCfg = keyOf(links.value("auxitem_id"), "auxitem_id");
        // A link is identified by its pair of catalogue keys, not by an id of its own.
        QSqlQuery found =
            db::select(gConn,
                       QStringLiteral("SELECT auxitemdistance_id FROM tblAuxItemDistance WHERE auxdistcfg_id "
                                      "= ? AND auxitemcfg_id = ? ORDER BY auxitemdistance_id LIMIT 1"),
                       {distCfg, itemCfg});
        qint64 local = found.next() ? found.value(0).toLongLong() : -1;
        if (local < 0) {
            local = rec::insertRow(gConn, QStringLiteral("tblAuxItemDistance"),
                                   {{"auxdistcfg_id", distCfg}, {"auxitemcfg_id", itemCfg}});
        }
        // Setting the owner here is what saves an existing link from the delete below. It also
        // gives a newly inserted link its owner.
        rec::updateRow(
            gConn, QStringLiteral("tblAuxItemDistance"), QStringLiteral("auxitemdistance_id"), local,
            {{"auxdistitemowner", kCatalogue},
             {"auxdist_id", LookupLocalId(distCfg, "tblAuxDistances", "auxdistcfg_id", "auxdist_id")},
             {"auxitem_id", LookupLocalId(itemCfg, "tblAuxItems", "auxitemcfg_id", "auxitem_id")}});
    }
    db::exec(gConn, QStringLiteral("DELETE FROM tblAuxItemDistance WHERE auxdistitemowner = 'T'"));

    copy.commit();
}
