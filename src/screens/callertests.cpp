#include "screens/callertests.h"

#include "core/database.h"
#include "core/generale.h"

namespace callertests {

// An empty (not null) text for a code that fills no field, so that the query compares with an empty kind
// rather than with NULL.
QString fieldKind(int32_t caller) {
    switch (caller) {
        case 1:
        case 2:
        case 8:
        case 9:
            return QStringLiteral("SC");
        case 3:
        case 4:
        case 5:
        case 6:
        case 10:
        case 11:
            return QStringLiteral("V");
        default:
            return QStringLiteral("");
    }
}

QSqlQuery testsFor(int32_t caller) {
    const QString name =
        db::checkedColumn(gConnCfg, QStringLiteral("tblTestName"), QStringLiteral("testname_") + gLangCode);
    return db::select(gConnCfg,
                      QStringLiteral("SELECT TN.test_id AS ID, TN.\"%1\" AS DESCR FROM tblTestName AS TN "
                                     "INNER JOIN tblExTest AS ET ON TN.test_id = ET.test_id "
                                     "WHERE ET.exfldtype = ?")
                          .arg(name),
                      {fieldKind(caller)});
}

}  // namespace callertests
