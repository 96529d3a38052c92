#pragma once

#include <sqlite3.h>

// The program's text order and its LIKE, for the connections of database.cpp.
namespace db {

// UCASE, UPPER, LIKE, UNOCASE and ORDERKEY on the connection's handle.
void registerTextFunctions(sqlite3* handle);

}  // namespace db
