#pragma once

#include <QSaveFile>
#include <QString>
#include <memory>

#include "platform/property.h"

// Writes one text file in the Western code page, every line ended by CR LF. The lines go to a temporary
// file beside it, which takes the file's place only when CloseLog succeeds: a reader never finds half a
// file. Every failure raises a VbError.
class CLog {
public:
    VELTRIX_PROPERTY(QString, FileName, {})
    // The folder; the file name is joined to it with a separator.
    VELTRIX_PROPERTY(QString, LogPath, {})

public:
    void OpenLog();
    void WriteText(const QString& text);
    void CloseLog();

private:
    std::unique_ptr<QSaveFile> file_;
};
