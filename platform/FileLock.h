// An exclusive lock on a lock file, taken without waiting. It guards a
// resource with a fixed name (the work folder of a build) against a second
// user, in another thread or another process.
#pragma once

#include <string>

namespace platform {

class FileLock {
public:
    enum class Result {
        Locked, // the caller holds the lock now
        Busy,   // someone else holds it
        Failed, // the lock file cannot be created or opened
    };

    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // [in] path: the lock file; created when missing.
    Result tryLock(const std::string& path);
    // Removes the lock file and gives the lock up; nothing when not held.
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    // While held: says who holds it, for whoever finds it busy.
    void note(const std::string& text);
    // What the holder of the lock file at path noted, or "".
    static std::string noteOf(const std::string& path);

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace platform
