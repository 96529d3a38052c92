/*
 * Defines the program-wide objects; the four class headers are needed because unique_ptr must see
 * the complete type to delete it, whereas gUser's shared_ptr carries its own deleter.
 */
#include "core/generale.h"

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/ctolvan.h"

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
std::unique_ptr<CLanguage> gLanguage;
std::shared_ptr<CUser> gUser;
QString gCommandLine;
std::unique_ptr<CTolvan> gSiblingLink;
QString gOpenBookExePath;
bool gDualMonitorEnabled = false;
int32_t gTestMonitorIndex = 2;
