#include "voxbank/common/WorkFolder.h"

#include "voxbank/common/Utilities.h"

namespace soundbank {

std::string WorkFolder() { return GetModuleFolder() + kWorkFolderName; }

std::string WorkFile(const char* name) { return WorkFolder() + "/" + name; }

std::string LockFile() { return GetModuleFolder() + kLockFileName; }

int LockApplicationFolder(platform::FileLock& lock, const std::string& busy)
{
    const std::string lockFile = LockFile();
    switch (lock.tryLock(lockFile)) {
    case platform::FileLock::Result::Locked:
        return 1;
    case platform::FileLock::Result::Busy:
        return ReportError(busy);
    case platform::FileLock::Result::Failed:
        break;
    }
    return ReportError("Create the lock file failed: " + lockFile);
}

} // namespace soundbank
