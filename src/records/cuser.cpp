#include "records/cuser.h"

#include <QSqlQuery>
#include <QtGlobal>
#include <algorithm>
#include <limits>

#include "core/database.h"
#include "core/generale.h"
#include "platform/vberror.h"
#include "records/passwords.h"

namespace {

// A number outside the property's range still says enabled (1 or more) or not.
int16_t enabledValue(const QVariant& value) {
    const qlonglong v = value.isNull() ? 0 : value.toLongLong();
    return static_cast<int16_t>(
        std::clamp<qlonglong>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

}  // namespace

bool CUser::Login() {
    QSqlQuery q = db::select(
        gConn,
        QStringLiteral(
            "SELECT user_id, password, fullname, userenabled FROM tblUsers WHERE UCASE(username) = ?"),
        {UserName().toUpper()});
    bool matched = false;
    bool derived = false;
    QString matchedStored;
    while (q.next()) {
        const QString stored = db::text(q.value(1));
        derived = derived || isPasswordRecord(stored);
        if (!CheckPassword(Pwd(), stored)) {
            continue;
        }
        matched = true;
        matchedStored = stored;
        setIDUser(q.value(0).toInt());
        setFullName(db::text(q.value(2)));
        setEnabled(enabledValue(q.value(3)));
    }
    // An unknown user name, or one with a plain password, would otherwise answer at once.
    if (!derived) {
        SpendPasswordDerivation(Pwd());
    }
    if (matched && Enabled() >= 1 && !isPasswordRecord(matchedStored)) {
        // A plain password left by an older database is replaced at its first accepted sign-in. The old value
        // in the condition keeps a password changed meanwhile by the user editor. Failing here must not
        // refuse a sign-in that was accepted, so the plain password simply stays for the next time.
        try {
            db::exec(gConn,
                     QStringLiteral("UPDATE tblUsers SET password = ? WHERE user_id = ? AND password = ?"),
                     {HashPassword(Pwd()), IDUser(), matchedStored});
        } catch (const VbError& e) {
            qWarning("The plain password of user %d was not replaced: %s", IDUser(),
                     qUtf8Printable(e.description()));
        }
    }
    return matched;
}
