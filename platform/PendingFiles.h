// Files a process is in the middle of writing and must not leave behind: a
// handler of a terminating signal removes them before the process ends.
#pragma once

#include <string>

namespace platform {

// Notes a file to remove when the process is stopped; returns a handle for
// releasePendingFile, or -1 when every place is taken (the file is then not
// removed on a signal, only on the normal paths).
int registerPendingFile(const std::string& path);
// The file is finished or removed by its owner; nothing to do on a signal.
void releasePendingFile(int handle);
// Removes every noted file. Safe to call from a signal handler: it only reads
// fixed memory and calls unlink.
void removePendingFilesNow();

} // namespace platform
