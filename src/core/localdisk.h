#pragma once

#include <QString>
#include <QtGlobal>

// Whether the clinic file is on a local disk of this computer.
namespace db {

// Whether a file system of that statfs(2) type is reached over a network, or through FUSE (as sshfs and
// others are): the engine's log index lives in shared memory, which programs on two computers never share,
// so their writes through one such file damage it unnoticed.
bool isNetworkFileSystem(quint32 type);
// Refuses, in the user's language, a clinic file on such a file system. One that cannot be looked at is
// left to the opening, which says what is wrong with it.
void checkLocalFileSystem(const QString& file);

}  // namespace db
