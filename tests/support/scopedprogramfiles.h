#pragma once

#include <QDir>
#include <QString>

#include "core/labels.h"
#include "core/programfiles.h"

// RAII: the program's own files protected for one test, the same set the start protects, read from the
// globals the test has set.
class ScopedProgramFiles {
public:
    ScopedProgramFiles() { setProtectedFilesSource(programFiles); }
    ~ScopedProgramFiles() { setProtectedFilesSource(nullptr); }
    ScopedProgramFiles(const ScopedProgramFiles&) = delete;
    ScopedProgramFiles& operator=(const ScopedProgramFiles&) = delete;

    // The message that refuses file as one of the program's own.
    static QString refusal(const QString& file) {
        return GetLabel(2013).replace(QStringLiteral("%1"), QDir::toNativeSeparators(file));
    }
    // The message that refuses file as a new one in the program's folder.
    static QString newInFolderRefusal(const QString& file) {
        return GetLabel(2465).replace(QStringLiteral("%1"), QDir::toNativeSeparators(file));
    }
};
