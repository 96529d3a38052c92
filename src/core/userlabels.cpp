/*
 * Fetches a single label text straight from the configuration database, in the language the
 * settings name, for use before the normal label lookup is ready. labelForUser supplies the
 * program's own settings and file to labelForSettings, which picks or opens a connection; labelIn
 * then asks languageCode for the language and reads that language's column. A VbError on the way,
 * like an empty result, ends in the English text.
 */
#include "core/userlabels.h"

#include <QScopeGuard>
#include <QSqlQuery>

#include "core/capp.h"
#include "core/database.h"
#include "core/generale.h"
#include "platform/vb.h"
#include "platform/vberror.h"

namespace {

// The language code as SetLanguageCode chooses it, without making it current.
QString languageCode(const QSqlDatabase& config, const IniDocument& settings) {
    const QString given =
        settings.readString(QStringLiteral("GENERAL"), QStringLiteral("LANG_ID"), QString());
    // Stays empty when LANG_ID is no usable number, and the query by id is then skipped.
    QVariantList id;
    if (vb::IsNumeric(given)) {
        try {
            id << vb::CLng(given);
        } catch (const VbError&) {
            // A number beyond 32 bits names no language: the default one.
        }
    }
    const QString byId = QStringLiteral("SELECT lngcode FROM tblLanguage WHERE language_id = ?");
    const QString byDefault = QStringLiteral("SELECT lngcode FROM tblLanguage WHERE lngdef = 1");
    const QString first = QStringLiteral("SELECT lngcode FROM tblLanguage ORDER BY language_id LIMIT 1");
    // The first query that yields a code wins. With LANG_ID 99 and no such row, the language
    // marked lngdef = 1 is taken, and failing that the one with the lowest id. A row with an empty
    // code counts as no hit.
    for (const QString& sql : {byId, byDefault, first}) {
        if (sql == byId && id.isEmpty()) {
            continue;
        }
        QSqlQuery q = db::select(config, sql, sql == byId ? id : QVariantList());
        QString code;
        while (q.next()) {
            code = db::text(q.value(0));
        }
        if (!code.isEmpty()) {
            return code;
        }
    }
    return {};
}

QString labelIn(const QSqlDatabase& config, int32_t labelId, const IniDocument& settings) {
    const QString code = languageCode(config, settings);
    if (code.isEmpty()) {
        return {};
    }
    // A column name cannot be bound as a parameter and this one is built from table data, so it is
    // checked before it enters the statement.
    const QString column =
        db::checkedColumn(config, QStringLiteral("tblLabels"), QStringLiteral("label_") + code);
    QSqlQuery q = db::select(
        config, QStringLiteral("SELECT \"%1\" FROM tblLabels WHERE label_id = ?").arg(column), {labelId});
    QString text;
    while (q.next()) {
        text = db::text(q.value(0));
    }
    return text;
}

}  // namespace

QString labelForSettings(int32_t labelId, const QString& english, const IniDocument& settings,
                         const QString& configFile) {
    QString text;
    try {
        if (gConnCfg.isOpen()) {
            text = labelIn(gConnCfg, labelId, settings);
        } else {
            QSqlDatabase config = db::openForReading(QStringLiteral("user-labels"), configFile);
            // Releases the connection also when labelIn throws; by then labelIn's queries are
            // gone.
            const auto closeAgain = qScopeGuard([&] { db::release(config); });
            text = labelIn(config, labelId, settings);
        }
    } catch (const VbError&) {
        // The English text below.
    }
    return text.isEmpty() ? english : text;
}

QString labelForUser(int32_t labelId, const QString& english) {
    if (!gApp) {
        return english;
    }
    return labelForSettings(labelId, english, gApp->openIni(), gDbCfgFile);
}
