/*
 * Derives the program folder and the .ini path from the executable, and reads and writes keys in
 * the section last set. The overloads without a document load the file, then use those with one.
 */
#include "core/capp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

CApp::CApp()
    : CApp(QCoreApplication::applicationDirPath(),
           QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()) {}

// fileIni_ is built from the other two, so path_ and nomeExe_ must stay declared before it.
CApp::CApp(const QString& programFolder, const QString& exeName)
    : path_(MettiSlash(QDir::fromNativeSeparators(programFolder))),
      nomeExe_(exeName),
      fileIni_(path_ + nomeExe_ + QStringLiteral(".ini")) {}

QString CApp::CaricaStringaIni(const QString& key, const QString& defaultValue) const {
    return CaricaStringaIni(openIni(), key, defaultValue);
}

bool CApp::ScriviStringaIni(const QString& key, const QString& value) const {
    IniDocument ini = openIni();
    return ScriviStringaIni(ini, key, value) && ini.save();
}

QString CApp::CaricaStringaIni(const IniDocument& ini, const QString& key,
                               const QString& defaultValue) const {
    const QString kept = ini.readString(sezione_, key, defaultValue);
    return (!defaultValue.isEmpty() && kept.isEmpty()) ? defaultValue : kept;
}

bool CApp::ScriviStringaIni(IniDocument& ini, const QString& key, const QString& value) const {
    return ini.writeString(sezione_, key, value);
}

// Only '/' counts as a separator, hence the conversion from native separators in the constructor.
QString CApp::MettiSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
