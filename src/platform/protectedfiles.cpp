#include "platform/protectedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

#include <sys/stat.h>

namespace {

std::function<ProtectedFiles()>& protectedSource() {
    static std::function<ProtectedFiles()> source;
    return source;
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// stat follows every link, so a symbolic link and a hard link both give the file they reach.
std::optional<Identity> identityOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}

// Where a chain of links ends, whether or not a file is there yet: a writer that follows links writes there.
QString followLinks(QString path) {
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink()) {
            break;
        }
        path = info.symLinkTarget();
    }
    return path;
}

// The name a path stands for: its folder's real path and its own name, a link there not followed.
QString nameKey(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') +
                           info.fileName());
}

// The name itself and where its links lead.
std::array<QString, 2> keysOf(const QString& path) {
    return {nameKey(path), nameKey(followLinks(path))};
}

// The protected folder that holds key at any depth, its folders compared by device and inode; one that is
// not there yet is judged by the folders above it.
QString folderHolding(const QString& key, const ProtectedFiles& files) {
    for (QString up = QFileInfo(key).absolutePath();;) {
        if (const std::optional<Identity> here = identityOf(up)) {
            for (const QString& folder : files.folders) {
                if (identityOf(folder) == here) {
                    return folder;
                }
            }
        }
        const QString parent = QFileInfo(up).absolutePath();
        if (parent == up) {
            return QString();
        }
        up = parent;
    }
}

// Whether a name is taken, by a link too, even one that leads nowhere.
bool entryExists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

struct Match {
    QString target;
    // A name not there yet in a protected folder: writing it would replace nothing.
    bool newInFolder = false;
};

Match match(const QString& path, const ProtectedFiles& files) {
    if (path.isEmpty()) {
        return {};
    }
    for (const QString& key : keysOf(path)) {
        const std::optional<Identity> target = identityOf(key);
        for (const QString& file : files.files) {
            const std::optional<Identity> own = identityOf(file);
            if (target && own == target) {
                return {file, false};
            }
            if (!target && !own) {
                const std::array<QString, 2> ownKeys = keysOf(file);
                if (std::ranges::find(ownKeys, key) != ownKeys.end()) {
                    return {file, false};
                }
            }
        }
        if (const QString folder = folderHolding(key, files); !folder.isEmpty()) {
            return {folder, !entryExists(key)};
        }
    }
    return {};
}

}  // namespace

void setProtectedFilesSource(std::function<ProtectedFiles()> source) {
    protectedSource() = std::move(source);
}

QString protectedTarget(const QString& path, const ProtectedFiles& files) {
    return match(path, files).target;
}

std::optional<QString> programFileRefusal(const QString& path) {
    if (!protectedSource()) {
        return std::nullopt;
    }
    const ProtectedFiles files = protectedSource()();
    const Match found = match(path, files);
    if (found.target.isEmpty()) {
        return std::nullopt;
    }
    const QString& message =
        found.newInFolder && !files.newInFolderMessage.isEmpty() ? files.newInFolderMessage : files.message;
    return QString(message).replace(QStringLiteral("%1"), QDir::toNativeSeparators(path));
}

void refuseProgramFile(const QString& path) {
    if (const std::optional<QString> refusal = programFileRefusal(path)) {
        throw ProgramFileRefused(*refusal);
    }
}
