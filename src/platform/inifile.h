#pragma once

#include <QString>

#include "platform/inidocument.h"

// A settings file read and written with profile-string rules: section and key names compare without
// regard to case, the first match wins, values are trimmed and lose one pair of enclosing quotes, at
// most 126 characters are read, a missing or empty value gives the default. Writes replace a key in
// place or append it to its section (or a new section at the end), keep every other line, write CR LF
// line ends and replace the file atomically. The file is 8-bit, in code page 1252 (see IniDocument for
// the files it also accepts). Every call reads the file afresh, so several readers of one file never see
// stale values; many keys read or written together go through one IniDocument instead.
class IniFile {
public:
    static constexpr int kMaxValueLength = IniDocument::kMaxValueLength;

    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    // The value of the key, cut to 126 characters; the default (cut the same way) when the file,
    // section or key is missing or the value is empty.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // Creates the file, section or key as needed; false when the file cannot be written or the value
    // has a character outside code page 1252.
    bool writeString(const QString& section, const QString& key, const QString& value) const;

private:
    QString path_;
};
