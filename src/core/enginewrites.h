#pragma once

#include <sqlite3.h>

// Which writes into a clinic file are the engine's. In its log mode the engine writes into the file only
// by folding frames of its log, and every fold marks in the log's index the frames it is about to copy
// before its first write and marks them done after its last. So the file may change under this process
// only while a fold of another process is marked begun and not done, or once the index's fold marks have
// changed; and whatever a fold writes is a page of a log, so page 1 moves only forward (its change counter
// grows) to a page 1 that a log held. Anything else was written into the file by another program: a copy,
// a `cat`, a tool writing pages in place.
//
// The engine's files pass through a layer of the program's own over the system's: it notes what this
// process writes into a guarded file, and looks at the file before each write of a fold, refusing the
// write once the file is not the engine's any more.
namespace db {

enum class FileContent {
    // What the engine wrote, this process's folds or another's; also a file that is not guarded.
    TheEngines,
    // Page 1 or the size changed in a way no fold gives: the file was written over.
    WrittenOver,
    // Written while no fold was under way or done, page 1 and the size as they were: its other pages may
    // be anyone's.
    TouchedOutsideAFold,
};

// Makes the layer the engine's default for files opened from now on; once per process.
void installWriteGuard();
// From now on the connection's clinic file is looked at before each write of a fold, and compared with the
// file as it stands now (or as the process's other connections to it last saw it). False when the file
// did not open through the layer.
bool guardWrites(sqlite3* handle);
// Whether the engine has the log's index of the connection's file mapped (true for a file not through the
// layer): asking for the index otherwise would open it anew, and keep it open.
bool logIndexMapped(sqlite3* handle);
// Whether the file holds what the engine wrote. Once not, it stays so while the process has it open.
FileContent lookAtTheFile(sqlite3* handle);

}  // namespace db
