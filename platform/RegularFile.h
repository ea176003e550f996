// The one way files are opened: without blocking, so that a pipe or device
// put in the place of a file cannot stall the caller, and kept only when
// they are regular files. Shared by BinaryFile and MappedFile.
#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

// The descriptor (still non-blocking) with the file's status in info, or -1
// with errno set (EISDIR for a folder, EINVAL for anything else but a
// regular file).
int openRegularFile(const std::string& path, int flags, struct stat& info);

} // namespace platform
