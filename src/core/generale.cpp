#include "core/generale.h"

#include "core/capp.h"
#include "core/cappoptions.h"

std::unique_ptr<CApp> gApp;
std::unique_ptr<CAppOptions> gAppOptions;

QString gDbName;
QString gDbFullPath;
QString gDbFile;
QString gConnString;
QSqlDatabase gConn;

QString gDbCfgFile;
QString gConnStringCfg;
QSqlDatabase gConnCfg;

QString gLangCode;
