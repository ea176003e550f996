#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileLock::Result FileLock::tryLock(const std::string& path)
{
    unlock();
    // The holder removes the file when it is done. Whoever locked the file
    // just before that holds a lock on a name that no longer exists, so the
    // lock counts only when the path still names the locked file.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return Result::Failed;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            close(fd);
            return error == EWOULDBLOCK ? Result::Busy : Result::Failed;
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return Result::Locked;
        }
        close(fd);
    }
    return Result::Busy;
}

void FileLock::note(const std::string& text)
{
    if (m_fd < 0 || ftruncate(m_fd, 0) != 0)
        return;
    (void)!pwrite(m_fd, text.data(), text.size(), 0);
}

std::string FileLock::noteOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    char text[256];
    const ssize_t got = pread(fd, text, sizeof text, 0);
    close(fd);
    std::string note;
    for (ssize_t i = 0; i < got; ++i)
        if (text[i] >= 0x20 && text[i] < 0x7F)
            note += text[i];
    return note;
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace platform
