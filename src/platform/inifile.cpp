/*
 * Forwards single-key reads and writes to an IniDocument loaded from path_ for that one call.
 */
#include "platform/inifile.h"

#include <utility>

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    return IniDocument::load(path_).readString(section, key, defaultValue);
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) const {
    IniDocument ini = IniDocument::load(path_);
    // A value that writeString refuses skips save.
    return ini.writeString(section, key, value) && ini.save();
}
