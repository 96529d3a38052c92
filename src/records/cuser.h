#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/property.h"

// The signed-in user. Empty until Login matches a row of tblUsers.
class CUser {
    VELTRIX_PROPERTY(QString, UserName, {})
    VELTRIX_PROPERTY(QString, Pwd, {})
    VELTRIX_PROPERTY(QString, FullName, {})
    VELTRIX_PROPERTY(int32_t, IDUser, 0)
    VELTRIX_PROPERTY(int16_t, Enabled, 0)

public:
    // True when a row of tblUsers matches UserName and Pwd (both without regard to case); the last matching
    // row fills IDUser, FullName and Enabled. The three steps below, one after the other.
    bool Login();

    // A row of tblUsers whose name matches, as read before any password is derived.
    struct Candidate {
        int32_t id = 0;
        QString stored;
        QString fullName;
        int16_t enabled = 0;
    };
    // What the passwords' test found: the last matching row (-1 for none) and, for a matching enabled row
    // whose password is still plain, the record that replaces it.
    struct Verdict {
        int matched = -1;
        QString newRecord;
    };

    // The rows of the user name, read on the clinic connection.
    std::vector<Candidate> candidates() const;
    // The slow step: derives the keys, and touches neither a window nor a connection, so it may run on a
    // thread of its own while the interface goes on.
    static Verdict check(const QString& typed, const std::vector<Candidate>& candidates);
    // Takes the matching row into this user and replaces a plain password it had; true when one matched.
    bool accept(const std::vector<Candidate>& candidates, const Verdict& verdict);
};
