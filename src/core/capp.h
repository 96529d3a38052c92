#pragma once

#include <QString>

#include "platform/inidocument.h"

// The application object: the program folder and name, the settings file derived from them, and access
// to one section of it at a time. Each instance keeps its own section.
class CApp {
public:
    // The running executable's folder and name.
    CApp();
    // An explicit program folder and executable name (without extension).
    CApp(const QString& programFolder, const QString& exeName);

    const QString& FileIni() const { return fileIni_; }
    void setFileIni(const QString& path) { fileIni_ = path; }
    const QString& NomeExe() const { return nomeExe_; }
    // The program folder with its final separator.
    const QString& Path() const { return path_; }

    const QString& Sezione() const { return sezione_; }
    void setSezione(const QString& section) { sezione_ = section; }

    // The key of the current section, at most 126 characters; the default when the key is missing or
    // empty and the default is not empty. Each call reads the file afresh; a write replaces it.
    QString CaricaStringaIni(const QString& key, const QString& defaultValue) const;
    bool ScriviStringaIni(const QString& key, const QString& value) const;

    // The settings file read once, for many keys: the two operations above on it, the file replaced
    // only by its save().
    IniDocument openIni() const { return IniDocument::load(fileIni_); }
    QString CaricaStringaIni(const IniDocument& ini, const QString& key, const QString& defaultValue) const;
    bool ScriviStringaIni(IniDocument& ini, const QString& key, const QString& value) const;

    // The path with a final separator added unless it already ends with one.
    static QString MettiSlash(const QString& path);

private:
    QString path_;
    QString nomeExe_;
    QString fileIni_;
    QString sezione_;
};
