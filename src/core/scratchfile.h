#pragma once

#include <QString>

// The scratch database of the reports and the export holds patients' data, and each running program
// fills and reads its own: two instances of one user never share one, or a report would print the rows
// another instance prepared meanwhile.
namespace db {

// This instance's scratch database file, in the user's data folder. While claimed it stays the file
// claimed; before, the name this process would claim.
QString defaultScratchFile();
// The lock file beside it, held while the instance runs.
QString scratchLockFile();

// Takes this instance's scratch file, held by a lock on the file beside it that the system lets go when
// the process ends, however it ends; a file of that name left by an ended instance is emptied away. Then
// removes the scratch files of every instance that has ended, and the shared one of earlier versions
// when no process has it open. The folder is made owner-only when it is created. Throws VbError when
// the lock cannot be made. Claiming again while claimed only clears ended instances' files.
void claimScratchFile();
// Closes the connections that attach this instance's scratch file, removes it with the engine's files
// beside it, and gives the lock up. Nothing when it is not claimed.
void releaseScratchFile();

}  // namespace db
