#include "app/startup.h"

#include "app/testscreensbridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <functional>

#include "core/capp.h"
#include "core/cappoptions.h"
#include "core/clanguage.h"
#include "core/corewindows.h"
#include "core/ctolvan.h"
#include "core/currentuser.h"
#include "core/database.h"
#include "core/frmmdi.h"
#include "core/frmsplash.h"
#include "core/generale.h"
#include "core/gui.h"
#include "core/labels.h"
#include "core/programfiles.h"
#include "core/scratchfile.h"
#include "core/testscreens.h"
#include "core/updatelocaldatabase.h"
#include "core/userlabels.h"
#include "core/version.h"
#include "examination/examinationwindows.h"
#include "lowvision/lowvisionwindows.h"
#include "platform/clock.h"
#include "platform/dialogservice.h"
#include "platform/formregistry.h"
#include "platform/msgbox.h"
#include "platform/optotypefonts.h"
#include "platform/random.h"
#include "platform/vb.h"
#include "platform/vberror.h"
#include "records/cuser.h"
#include "records/recordwindows.h"
#include "reports/reportwindows.h"
#include "screens/screenwindows.h"
#include "settings/calibrationmenu.h"
#include "settings/cmonitors.h"
#include "settings/settingswindows.h"

namespace {

constexpr int32_t kLabelNoClinicFile = 2374;

// A whole number, else 1; a number that does not fit names its key and file, as the options do.
int32_t dualMonitorSetting(const QString& value, const IniDocument& ini) {
    if (!vb::IsNumeric(value)) {
        return 1;
    }
    try {
        return vb::CLng(value);
    } catch (const VbError& e) {
        throw CAppOptions::unusableValue(e, ini, QStringLiteral("APP"),
                                         QStringLiteral("DUAL_MONITOR_ENABLED"), value, true);
    }
}

// A text in the user's language while nothing else is open: the labels are read from the configuration
// file alone, and closed again. Empty when they cannot be read.
QString inUsersLanguage(const IniDocument& ini, const std::function<QString()>& compose) {
    try {
        const auto closeAgain = qScopeGuard([] { db::release(gConnCfg); });
        gConnCfg = db::openForReading(QStringLiteral("config"), gDbCfgFile);
        const QString language =
            ini.readString(QStringLiteral("GENERAL"), QStringLiteral("LANG_ID"), QString());
        SetLanguageCode(vb::IsNumeric(language) ? vb::CLng(language) : GetDefaultLanguageId());
        return compose();
    } catch (const VbError&) {
        return {};
    }
}

// Which clinic file the start refuses, and the command that checks it, before the engine's own words.
QString refusedClinicFile(const IniDocument& ini, const QString& engineText) {
    const QString text = inUsersLanguage(ini, [&] { return clinicFileRefusal(gDbFile, engineText); });
    return text.isEmpty() ? QDir::toNativeSeparators(QFileInfo(gDbFile).absoluteFilePath()) +
                                QStringLiteral("\n\n") + engineText
                          : text;
}

// Which clinic file is missing and where its name comes from, in the user's language, then the library's
// words.
QString missingClinicFile(const IniDocument& ini, const QString& libraryText) {
    const QString file = QDir::toNativeSeparators(QFileInfo(gDbFile).absoluteFilePath());
    const QString text = labelForSettings(
        kLabelNoClinicFile,
        QStringLiteral("The archive file %1 does not exist, so the program cannot start. Check "
                       "DB_FULL_PATH and DB_NAME of section [APP] in the settings file %2."),
        ini, gDbCfgFile);
    return text.arg(file, QDir::toNativeSeparators(ini.path())) + QStringLiteral("\n\n") + libraryText;
}

void start(const QString& programFolder, const QString& exeName, const QString& commandLine) {
    gCommandLine = commandLine.trimmed();
    // The optotype rows differ from one start to the next.
    randomSource().seed(uint64_t(clockSource().now().toMSecsSinceEpoch()));

    gSiblingLink = std::make_unique<CTolvan>(programFolder);
    gLanguage = std::make_unique<CLanguage>();
    gApp = std::make_unique<CApp>(programFolder, exeName);

    // Charts are true size only in the program's own optotype faces.
    if (!loadOptotypeFonts(gApp->Path())) {
        throw VbError(VbError::FileNotFound,
                      QStringLiteral("The optotype fonts are missing from %1fonts.").arg(gApp->Path()));
    }

    gApp->setSezione(QStringLiteral("APP"));
    const IniDocument ini = gApp->openIni();
    gDbName = gApp->CaricaStringaIni(ini, QStringLiteral("DB_NAME"), QString());
    gDbFullPath = gApp->CaricaStringaIni(ini, QStringLiteral("DB_FULL_PATH"), QString());
    gOpenBookExePath = gApp->CaricaStringaIni(ini, QStringLiteral("OPENBOOK_FULL_EXE_PATH"), QString());
    const QString dual = gApp->CaricaStringaIni(ini, QStringLiteral("DUAL_MONITOR_ENABLED"), QString());
    gDualMonitorEnabled = dualMonitorSetting(dual, ini) == 1;
    const QString cfgPassword = gApp->CaricaStringaIni(ini, QStringLiteral("CFG_DB_PASSWORD"), QString());

    // The folder is joined to the name as it stands: it must end with its separator.
    gDbFile = gDbFullPath.isEmpty() ? gApp->Path() + gDbName : gDbFullPath + gDbName;
    gDbCfgFile = gApp->Path() + QStringLiteral("VELTRIXCFG.db");
    try {
        OpenMainDatabase();
    } catch (const VbError& e) {
        if (e.number() == db::kFileNotFound) {
            throw VbError(e.number(), missingClinicFile(ini, e.description()));
        }
        if (e.number() == db::kUnrecognizedFormat) {
            throw VbError(e.number(), refusedClinicFile(ini, e.description()));
        }
        // A file held by another writer or a full disk is told in the user's language too.
        const QString told = inUsersLanguage(ini, [&] { return db::describeAgain(e); });
        throw VbError(e.number(), told.isEmpty() ? e.description() : told);
    }

    db::claimScratchFile();
    const QString scratch = db::defaultScratchFile();
    gConnStringCfg = db::configConnectionString(gDbCfgFile, cfgPassword, scratch);
    try {
        gConnCfg = db::openConfig(QStringLiteral("config"), gDbCfgFile, scratch);
    } catch (const VbError& e) {
        if (e.number() != db::kFileNotFound) {
            throw;
        }
        // Without the configuration database there are no labels to say it in the user's language.
        throw VbError(e.number(),
                      QStringLiteral("The configuration database %1 does not exist, so the program "
                                     "cannot start: it comes with the program, which must be "
                                     "installed again.\n\n%2")
                          .arg(QDir::toNativeSeparators(gDbCfgFile), e.description()));
    }

    gUser.reset(new CUser());
    gMonitors = std::make_unique<cMonitors>();
    gTestMonitorIndex = 2;

    gAppOptions = std::make_unique<CAppOptions>(programFolder, exeName);
    gAppOptions->LoadOptions();

    {
        // The upgrade writes in many steps; the log it fills is folded into the file once, at its end.
        const db::LogFoldedAtTheEnd upgrade(gConn);
        UpgradeDatabase();
    }

    FormRegistry::form<frmSplash>()->show();
}

}  // namespace

bool Main(const QString& programFolder, const QString& exeName, const QString& commandLine) {
    try {
        start(programFolder, exeName, commandLine);
        return true;
    } catch (const VbError& e) {
        MsgBox(e.description(), vbmsg::vbOKOnly | vbmsg::vbCritical, kProductTitle);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbmsg::vbOKOnly | vbmsg::vbCritical, kProductTitle);
    }
    return false;
}

void RegisterWindows() {
    FormRegistry::registerFactory(QStringLiteral("frmMDI"), [] { return FormRegistry::form<frmMDI>(); });
    registerSettingsWindows();
    registerCoreWindows();
    registerRecordWindows();
    registerCalibrationWindows();
    registerScreenWindows();
    registerLowVisionWindows();
    registerReportWindows();
    registerExaminationWindows();
    TestScreens::install(std::make_unique<TestScreensBridge>());
    SetCurrentUserIdSource([] { return gUser ? gUser->IDUser() : 0; });
    setProtectedFilesSource(programFiles);
    setReplaceQuestionSource(replaceQuestion);
}

void EndRun() {
    FormRegistry::unloadAll();
    gUser.reset();
    gApp.reset();
    db::release(gConn);
    db::release(gConnCfg);
    db::releaseScratchFile();
    gAppOptions.reset();
    gLanguage.reset();
    gMonitors.reset();
    gSiblingLink.reset();
}
