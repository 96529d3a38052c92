#pragma once

#include <QLocale>
#include <clocale>
#include <string>
#include <vector>

#include "support/fakesources.h"

// The user's locale as the program runs in it: the C library's, which Qt sets from the environment when the
// application starts, and Qt's default; both as they were afterwards. The first of the names the system has
// is taken; name() is empty when it has none.
class ScopedUserLocale {
public:
    ScopedUserLocale(const std::vector<const char*>& names, const QLocale& qt)
        : previous_(std::setlocale(LC_ALL, nullptr)), qt_(qt) {
        for (const char* name : names) {
            if (std::setlocale(LC_ALL, name)) {
                name_ = name;
                break;
            }
        }
    }
    ~ScopedUserLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string previous_;
    ScopedLocale qt_;
    std::string name_;
};

// A "." and a "," user: the C library's names to try, Qt's locale and the decimal mark both then use.
struct UserLocale {
    const char* what;
    std::vector<const char*> names;
    QLocale qt;
    const char* decimal;
};

inline std::vector<UserLocale> dotAndCommaUsers() {
    return {{"en_US", {"en_US.UTF-8", "C.UTF-8"}, dotLocale(), "."},
            {"it_IT", {"it_IT.UTF-8"}, commaLocale(), ","}};
}
