/*
 * Hands the shell service the file's path, resolved against the folder.
 */
#include "core/softwareupdate.h"

#include <QDir>

#include "platform/shellservice.h"

bool ShellOpen(const QString& file, const QString& folder) {
    return shellService().open(QDir(folder).filePath(file));
}
