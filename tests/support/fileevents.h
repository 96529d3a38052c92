#pragma once

#include <QByteArray>
#include <QString>

// What the kernel saw happen to one file from the moment this was made: how often the file was opened,
// written in place, and replaced by a rename onto its name. Counts come from inotify, so the code
// under test needs no seam.
class FileEvents {
public:
    explicit FileEvents(const QString& filePath);
    ~FileEvents();
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    int opens();
    int writesInPlace();
    int replacements();

private:
    void drain();

    int fd_ = -1;
    QByteArray name_;
    int opens_ = 0;
    int writesInPlace_ = 0;
    int replacements_ = 0;
};
