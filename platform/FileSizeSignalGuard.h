// While a guard lives, a write past the file-size limit (RLIMIT_FSIZE) fails
// with EFBIG on the guarding thread instead of killing the process with
// SIGXFSZ; the signal such a write raised is taken back when the guard ends.
#pragma once

#include <signal.h>

namespace platform {

class FileSizeSignalGuard {
public:
    FileSizeSignalGuard();
    ~FileSizeSignalGuard();
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

private:
    sigset_t m_previous{};
    bool m_blocked = false; // by this guard, not before it
};

} // namespace platform
