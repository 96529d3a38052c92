#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/vberror.h"

// The program's own files, which no document may replace and no dialog that writes may choose: files
// (they may not exist yet, like a log the engine has not made) and folders whose files are all the
// program's. message has %1 for the chosen path; newInFolderMessage, when set, is told instead for a name
// not there yet in one of the folders, where nothing would be replaced. Filled by the program at start;
// asked at each choice and each write, so a database switched meanwhile counts.
struct ProtectedFiles {
    QStringList files;
    QStringList folders;
    QString message;
    QString newInFolderMessage;
};
void setProtectedFilesSource(std::function<ProtectedFiles()> source);

// The protected file or folder that a file written at path would replace or land in; empty when none.
// Both ways a writer may take are judged: onto the name itself (a rename replaces a link there, not what
// it leads to) and onto where its links lead, followed even when they lead nowhere yet. An existing file
// is compared by device and inode, so hard links count; a file not yet there by its real folder and name.
QString protectedTarget(const QString& path, const ProtectedFiles& files);

// The source's message naming path when path reaches one of the program's own files; none when it does
// not, or when the program has set no source.
std::optional<QString> programFileRefusal(const QString& path);

// A document refused because its target is one of the program's own files; the description is the
// message naming the target.
class ProgramFileRefused : public VbError {
public:
    explicit ProgramFileRefused(const QString& message) : VbError(kPermissionDenied, message) {}

    static constexpr int kPermissionDenied = 70;
};

// Throws ProgramFileRefused when path reaches one of the program's own files.
void refuseProgramFile(const QString& path);
