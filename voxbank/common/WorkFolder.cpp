#include "voxbank/common/WorkFolder.h"

#include "voxbank/common/Utilities.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <cstring>

namespace soundbank {

std::string WorkFolder() { return GetModuleFolder() + kWorkFolderName; }

std::string WorkFile(const char* name) { return WorkFolder() + "/" + name; }

std::string LockFile() { return GetModuleFolder() + kLockFileName; }

namespace {

std::atomic<int> g_lockWaitSeconds{0};

} // namespace

void SetLockWait(int seconds) { g_lockWaitSeconds = std::clamp(seconds, 0, 24 * 3600); }

int LockApplicationFolder(platform::FileLock& lock, const std::string& busy, bool* wasBusy,
                          const std::string& operation)
{
    using Clock = std::chrono::steady_clock;
    const std::string lockFile = LockFile();
    const int waitSeconds = g_lockWaitSeconds.load();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(waitSeconds);
    bool waited = false;
    platform::FileLock::Result result;
    int error = 0;
    for (;;) {
        errno = 0;
        result = lock.tryLock(lockFile);
        error = errno != 0 ? errno : EIO;
        if (result != platform::FileLock::Result::Busy || Clock::now() >= deadline)
            break;
        if (!waited) {
            const std::string holder = platform::FileLock::noteOf(lockFile);
            ReportNotice("Waiting for " + (holder.empty() ? std::string("another build or open") : holder) +
                         " to finish with the application folder " + GetModuleFolder() + " (up to " +
                         std::to_string(waitSeconds) + " s)");
            waited = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (wasBusy)
        *wasBusy = result == platform::FileLock::Result::Busy;
    switch (result) {
    case platform::FileLock::Result::Locked:
        if (!operation.empty())
            lock.note(operation + " (process " + std::to_string(getpid()) + ")");
        return 1;
    case platform::FileLock::Result::Busy: {
        const std::string holder = platform::FileLock::noteOf(lockFile);
        std::string text = busy;
        if (!holder.empty())
            text += "\nIt is used by " + holder + ".";
        if (waited)
            text += (holder.empty() ? "\n" : " ") + std::string("Waited ") + std::to_string(waitSeconds) + " s.";
        return ReportError(text);
    }
    case platform::FileLock::Result::Failed: break;
    }
    if (!platform::pathExists(GetModuleFolder()))
        return ReportError("The application folder does not exist: " + GetModuleFolder());
    return ReportError("Create the lock file failed: " + lockFile + "\n" + lockFile + ": " + std::strerror(error));
}

} // namespace soundbank
