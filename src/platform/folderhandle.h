#pragma once

#include <QByteArray>
#include <QString>

// An open folder that stays the folder it was when opened. It is reached from the root one name at a
// time without following any link, and its files are removed and replaced through the open folder, never
// through a path: a link put in the way, before or during the work, leads nowhere outside it.
class FolderHandle {
public:
    // Opens the folder at an absolute path without links (a canonical path). A missing part, one that is
    // not a folder and one that is a link raise a VbError that names the folder and the system's reason.
    explicit FolderHandle(const QString& absolutePath);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    const QString& path() const { return path_; }

    // Removes every entry that is not a folder; a link is removed itself, never what it points to. An entry
    // that cannot be removed stays.
    void removeFiles() const;

    // Replaces the file `name` of the folder with the bytes. They go to a new temporary file, created only
    // where nothing has its name yet, flushed to disk and then renamed over `name`: the rename replaces
    // whatever has the name, a link included, and never writes through it. The file is created rw-r--r--
    // (less as the umask takes away). A failure raises a VbError and leaves no temporary file.
    void replaceFile(const QString& name, const QByteArray& bytes) const;

private:
    [[noreturn]] void fail(const QString& what, int error) const;

    QString path_;
    int fd_ = -1;
};
