#pragma once

#include <QString>

// Keywords typed into a search box, as the pattern of a LIKE that finds the texts containing them.
namespace like {

// What follows the LIKE and its bound pattern in a statement.
inline constexpr char kEscapeClause[] = " ESCAPE '\\'";

// '%', the keyword with its wildcards and escape characters made plain, '%'.
QString containsPattern(const QString& keyword);

}  // namespace like
