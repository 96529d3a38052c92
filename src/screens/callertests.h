#pragma once

#include <QSqlQuery>
#include <QString>
#include <cstdint>

// Which tests a caller's result field takes: the chart window offers only their buttons, the console
// only them in its list.
namespace callertests {

// The tests of the caller's field kind ("SC" or "V"): rows of the test id and its name in the
// program's language.
QSqlQuery testsFor(int32_t caller);

}  // namespace callertests
