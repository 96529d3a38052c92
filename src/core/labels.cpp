/*
 * Settles the current language and reads captions in it. SetLanguageCode stores a code in
 * gLangCode, from which GetLabel builds its column name, so a language must be set before the
 * first label is read, and gConnCfg must be open for both.
 */
#include "core/labels.h"

#include <QSqlQuery>

#include "core/database.h"
#include "core/generale.h"
#include "platform/qttranslation.h"
#include "platform/vberror.h"

QString GetLabel(int32_t labelId) {
    const QString column =
        db::checkedColumn(gConnCfg, QStringLiteral("tblLabels"), QStringLiteral("label_") + gLangCode);
    // A column name cannot be bound as a value, so it goes into the text once checkedColumn has
    // returned it.
    QSqlQuery q = db::select(
        gConnCfg, QStringLiteral("SELECT \"%1\" FROM tblLabels WHERE label_id = ?").arg(column), {labelId});
    QString result;
    while (q.next()) {
        result = db::text(q.value(0));
    }
    return result;
}

namespace {

// Changes gLangCode only when a row is found, so a miss leaves it for the next attempt.
bool codeOf(const QString& sql, const QVariantList& values) {
    QSqlQuery q = db::select(gConnCfg, sql, values);
    bool found = false;
    while (q.next()) {
        gLangCode = db::text(q.value(0));
        found = true;
    }
    return found;
}

}  // namespace

void SetLanguageCode(int32_t languageId) {
    // "||" stops at the first statement that finds a row, so the fallbacks cannot overwrite a
    // language that was found.
    if (codeOf(QStringLiteral("SELECT lngcode FROM tblLanguage WHERE language_id = ?"), {languageId}) ||
        codeOf(QStringLiteral("SELECT lngcode FROM tblLanguage WHERE lngdef = 1"), {}) ||
        codeOf(QStringLiteral("SELECT lngcode FROM tblLanguage ORDER BY language_id LIMIT 1"), {})) {
        // Qt's own dialogs and buttons speak the same language, and names sort as it orders them.
        useQtTranslation(gLangCode);
        db::setTextOrderLanguage(gLangCode);
        return;
    }
    throw VbError(db::kDatabaseError, QStringLiteral("The configuration database lists no language."));
}

int32_t GetDefaultLanguageId() {
    QSqlQuery q =
        db::select(gConnCfg, QStringLiteral("SELECT language_id FROM tblLanguage WHERE lngdef = 1"));
    int32_t id = 0;
    while (q.next()) {
        id = q.value(0).toInt();
    }
    return id;
}
