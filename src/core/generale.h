#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

class CApp;
class CAppOptions;

// Program-wide objects and values, created by the start procedure and kept until the program ends
// (the connections and the application object are released on the exit paths).
extern std::unique_ptr<CApp> gApp;
extern std::unique_ptr<CAppOptions> gAppOptions;

// The clinic database: file, connection string for data-bound lists and reports, open connection.
extern QString gDbName;
extern QString gDbFullPath;
extern QString gDbFile;
extern QString gConnString;
extern QSqlDatabase gConn;

// The configuration database beside the program, with the writable scratch database attached.
extern QString gDbCfgFile;
extern QString gConnStringCfg;
extern QSqlDatabase gConnCfg;

// Language code of the current language: the suffix of every per-language column.
extern QString gLangCode;
