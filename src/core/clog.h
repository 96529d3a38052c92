#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/property.h"

class FolderHandle;

// Writes one text file in the Western code page, every line ended by CR LF. The lines are kept until
// CloseLog, which puts the whole file in place at once (a temporary file renamed over it): a reader never
// finds half a file, and a link that has the file's name is replaced, not written through. Every failure
// raises a VbError.
class CLog {
public:
    CLog();
    ~CLog();

    VELTRIX_PROPERTY(QString, FileName, {})
    // The folder: an absolute path without links; the file name is joined to it with a separator.
    VELTRIX_PROPERTY(QString, LogPath, {})

public:
    void OpenLog();
    void WriteText(const QString& text);
    void CloseLog();

private:
    std::unique_ptr<FolderHandle> folder_;
    QByteArray lines_;
};
