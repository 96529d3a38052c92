#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Whether the clinic file is on a local disk of this computer: the engine's log index lives in shared
// memory, which programs on two computers never share, so their writes through one file reached over a
// network damage it unnoticed.
namespace db {

// Whether a file system of that statfs(2) type is reached over a network. FUSE is not told by its number:
// what is behind a FUSE mount is read from the mount table.
bool isNetworkFileSystem(quint32 type);

// One line of /proc/self/mountinfo, its escapes undone.
struct Mount {
    QString point;
    QString type;
    QString source;
};

// The mount that holds the path (absolute, links resolved) in the text of /proc/self/mountinfo: the one
// with the longest mount point the path is in; of two at one point, the later, which covers the other.
std::optional<Mount> mountHolding(const QByteArray& mountInfo, const QString& path);

enum class Reach { Local, Network, CannotTell };

struct FileSystemReach {
    Reach reach;
    // The file system kind the program cannot tell about, as the mount table names it.
    QString kind;
};

// The statfs(2) type of a path; none when it cannot be looked at.
using FileSystemTypeOf = std::function<std::optional<quint32>(const QString& path)>;

// Where the path is, by its file system type and, behind FUSE, by the mount table: the kinds that reach
// other computers, the local ones, and those over folders judged by the folders they show. A path that
// cannot be looked at cannot be told.
FileSystemReach reachOf(const QString& path, const QByteArray& mountInfo, const FileSystemTypeOf& typeOf);

// Refuses, in the user's language, a clinic file on a network file system or on one the program cannot
// tell. One that cannot be looked at is left to the opening, which says what is wrong with it.
void checkLocalFileSystem(const QString& file);
// The same by that mount table and those types.
void checkLocalFileSystem(const QString& file, const QByteArray& mountInfo, const FileSystemTypeOf& typeOf);

}  // namespace db
