#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// A file, folder or link as it stands, as text: its path, its inode and, for a file, a digest of its
// bytes. Equal states mean the same file with the same bytes; a link is not followed.
inline std::string entryState(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return (path + QStringLiteral(" absent")).toStdString();
    }
    QString state = path + QStringLiteral(" inode ") + QString::number(st.st_ino);
    if (S_ISREG(st.st_mode)) {
        QFile file(path);
        state += file.open(QIODevice::ReadOnly)
                     ? QStringLiteral(" sha256 ") +
                           QString::fromLatin1(
                               QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                     : QStringLiteral(" unreadable");
    }
    return state.toStdString();
}

// Everything under a folder, hidden entries too, one line each: equal states mean nothing was added,
// removed, replaced or changed. Links are listed, not followed.
inline std::string folderState(const QString& folder) {
    std::vector<std::string> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries.push_back(entryState(it.next()));
    }
    std::sort(entries.begin(), entries.end());
    std::string state;
    for (const std::string& entry : entries) {
        state += entry + '\n';
    }
    return state;
}

// A symbolic link at link that leads to target.
inline void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString() << ": " << std::strerror(errno);
}
