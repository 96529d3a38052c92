#pragma once

#include <QSqlQuery>
#include <QString>
#include <cstdint>

// Which tests a caller's result field takes: the chart window offers only their buttons, the console
// only them in its list.
namespace callertests {

// The kind of result the caller's field holds: "V" an acuity, "SC" a contrast, empty for a code that
// fills no such field.
QString fieldKind(int32_t caller);

// The tests of the caller's field kind ("SC" or "V"): rows of the test id and its name in the
// program's language.
QSqlQuery testsFor(int32_t caller);

}  // namespace callertests
