#include "platform/StagedFile.h"

#include "platform/FileSystem.h"
#include "platform/PendingFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr const char* kSuffix = ".part";

std::string folderOf(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The writer's process id in a staging name, or 0 when the name is not one.
pid_t writerOf(const char* name, const std::string& tag)
{
    const size_t length = std::strlen(name);
    const size_t suffix = std::strlen(kSuffix);
    if (length <= tag.size() + suffix || std::strncmp(name, tag.c_str(), tag.size()) != 0 ||
        std::strcmp(name + length - suffix, kSuffix) != 0)
        return 0;
    char* end = nullptr;
    errno = 0;
    long pid = std::strtol(name + tag.size(), &end, 10);
    if (errno != 0 || *end != '-' || pid <= 0 || pid > INT32_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

bool processIsGone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

// Removes one staging file when nobody holds it: the lock shows a writer
// alive even in a process this one cannot see.
void removeIfAbandoned(int folderFd, const char* name)
{
    int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        unlinkat(folderFd, name, 0);
    close(fd);
}

} // namespace

void removeStaleStagingFiles(const std::string& folder, const std::string& tag)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        pid_t writer = writerOf(entry->d_name, tag);
        if (writer != 0 && processIsGone(writer))
            removeIfAbandoned(dirfd(dir), entry->d_name);
    }
    closedir(dir);
}

StagedFile::StagedFile(const std::string& target, const std::string& tag, Link link)
    : m_target(target), m_tag(tag), m_link(link)
{
    std::string real = link == Link::Follow ? canonicalPath(target) : std::string();
    if (!real.empty())
        m_target = real;
}

bool StagedFile::targetReplaceable() const
{
    struct stat info {};
    if (m_link == Link::Follow)
        return !pathExists(m_target) || (isRegularFile(m_target) && access(m_target.c_str(), W_OK) == 0);
    if (lstat(m_target.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISLNK(info.st_mode) ||
           (S_ISREG(info.st_mode) && info.st_uid == geteuid() && access(m_target.c_str(), W_OK) == 0);
}

StagedFile::~StagedFile()
{
    if (!m_committed)
        discard();
}

void StagedFile::discard()
{
    file.close();
    if (!m_staging.empty())
        removeFile(m_staging);
    releasePendingFile(m_pending);
    m_pending = -1;
}

bool StagedFile::create()
{
    if (!targetReplaceable())
        return false;
    const std::string folder = folderOf(m_target);
    removeStaleStagingFiles(folder, m_tag);
    // A short hidden name, so that a target name near the length limit still
    // has room beside it. The name can be guessed, so it is only ever
    // created new: whatever stands under it is passed over.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = folder + m_tag + std::to_string(getpid()) + "-" + std::to_string(counter++) + kSuffix;
        // A stopping signal between making the file and noting it would
        // leave it behind: both happen with those signals held back.
        sigset_t stopping, previous;
        sigemptyset(&stopping);
        for (int stopSignal : {SIGTERM, SIGHUP, SIGINT})
            sigaddset(&stopping, stopSignal);
        pthread_sigmask(SIG_BLOCK, &stopping, &previous);
        const bool made = file.open(name, BinaryFile::Mode::CreateNew);
        const int openError = errno;
        if (made) {
            // A move, which cannot run out of memory and leave the file unknown.
            m_staging = std::move(name);
            m_pending = registerPendingFile(m_staging);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = openError;
        if (made) {
            // Held while this process writes, so that another build does not
            // take the file for a leftover.
            return file.lockExclusive(false);
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool StagedFile::commit()
{
    if (!file.isOpen())
        return false;
    if (m_link == Link::Follow && pathExists(m_target) && !file.adoptModeAndOwnerOf(m_target))
        return false;
    const bool stored = file.flush();
    // Closed after the rename, so the lock covers the staging name as long
    // as it exists.
    m_committed = stored && renamePath(m_staging, m_target);
    file.close();
    releasePendingFile(m_pending);
    m_pending = -1;
    return m_committed;
}

} // namespace platform
