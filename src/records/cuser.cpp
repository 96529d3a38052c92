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
    const std::vector<Candidate> rows = candidates();
    return accept(rows, check(Pwd(), rows));
}

std::vector<CUser::Candidate> CUser::candidates() const {
    QSqlQuery q = db::select(
        gConn,
        QStringLiteral(
            "SELECT user_id, password, fullname, userenabled FROM tblUsers WHERE UCASE(username) = ?"),
        {UserName().toUpper()});
    std::vector<Candidate> rows;
    while (q.next()) {
        rows.push_back(
            {q.value(0).toInt(), db::text(q.value(1)), db::text(q.value(2)), enabledValue(q.value(3))});
    }
    return rows;
}

CUser::Verdict CUser::check(const QString& typed, const std::vector<Candidate>& candidates) {
    Verdict verdict;
    bool derived = false;
    for (size_t i = 0; i < candidates.size(); ++i) {
        derived = derived || isPasswordRecord(candidates[i].stored);
        if (CheckPassword(typed, candidates[i].stored)) {
            verdict.matched = int(i);
        }
    }
    const Candidate* match = verdict.matched < 0 ? nullptr : &candidates[size_t(verdict.matched)];
    if (match && match->enabled >= 1 && !isPasswordRecord(match->stored)) {
        // A plain password left by an older database is replaced at its first accepted sign-in; its
        // derivation is also the one that an unknown user name costs.
        verdict.newRecord = HashPassword(typed);
    } else if (!derived) {
        // An unknown user name, or one with a plain password, would otherwise answer at once.
        SpendPasswordDerivation(typed);
    }
    return verdict;
}

bool CUser::accept(const std::vector<Candidate>& candidates, const Verdict& verdict) {
    if (verdict.matched < 0 || size_t(verdict.matched) >= candidates.size()) {
        return false;
    }
    const Candidate& match = candidates[size_t(verdict.matched)];
    setIDUser(match.id);
    setFullName(match.fullName);
    setEnabled(match.enabled);
    if (!verdict.newRecord.isEmpty()) {
        // The old value in the condition keeps a password changed meanwhile by the user editor. Failing here
        // must not refuse a sign-in that was accepted, so the plain password simply stays for the next time.
        try {
            db::exec(gConn,
                     QStringLiteral("UPDATE tblUsers SET password = ? WHERE user_id = ? AND password = ?"),
                     {verdict.newRecord, IDUser(), match.stored});
        } catch (const VbError& e) {
            qWarning("The plain password of user %d was not replaced: %s", IDUser(),
                     qUtf8Printable(e.description()));
        }
    }
    return true;
}
