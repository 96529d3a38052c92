#pragma once

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <memory>

class CApp;
class CAppOptions;
class CLanguage;
class CTolvan;
class CUser;
class cMonitors;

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
extern std::unique_ptr<CLanguage> gLanguage;

// The signed-in user; empty until a sign-in is accepted. The type belongs to the sign-in, a layer above:
// a shared pointer keeps the deleter of whoever made it, so code here may release the user unseen.
extern std::shared_ptr<CUser> gUser;

// The command line without leading and trailing blanks.
extern QString gCommandLine;
// The link with the sibling program that may have started this one.
extern std::unique_ptr<CTolvan> gSiblingLink;
extern QString gOpenBookExePath;
extern bool gDualMonitorEnabled;
// Index of the test monitor in the monitor collection.
extern int32_t gTestMonitorIndex;
// The monitors, enumerated when the start procedure creates the collection; defined with it.
extern std::unique_ptr<cMonitors> gMonitors;
