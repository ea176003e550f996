#include "voxbank/common/WorkFolder.h"

#include "voxbank/common/Utilities.h"

#include <cerrno>
#include <cstring>

namespace soundbank {

std::string WorkFolder() { return GetModuleFolder() + kWorkFolderName; }

std::string WorkFile(const char* name) { return WorkFolder() + "/" + name; }

std::string LockFile() { return GetModuleFolder() + kLockFileName; }

int LockApplicationFolder(platform::FileLock& lock, const std::string& busy, bool* wasBusy)
{
    const std::string lockFile = LockFile();
    errno = 0;
    const platform::FileLock::Result result = lock.tryLock(lockFile);
    const int error = errno != 0 ? errno : EIO;
    if (wasBusy)
        *wasBusy = result == platform::FileLock::Result::Busy;
    switch (result) {
    case platform::FileLock::Result::Locked:
        return 1;
    case platform::FileLock::Result::Busy:
        return ReportError(busy);
    case platform::FileLock::Result::Failed:
        break;
    }
    return ReportError("Create the lock file failed: " + lockFile + "\n" + lockFile + ": " + std::strerror(error));
}

} // namespace soundbank
