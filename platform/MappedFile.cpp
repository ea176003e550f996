#include "platform/MappedFile.h"

#include "platform/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// The mappings the SIGBUS handler covers. A handler may read only what is
// lock-free, so each place is a range of atomics; a begin of 0 is free.
struct GuardedRange {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
    std::atomic<bool> taken{false};
};

constexpr int kGuardedRanges = 64;
GuardedRange g_ranges[kGuardedRanges];
struct sigaction g_previous {};
std::once_flag g_installed;
uintptr_t g_pageSize = 4096;

// A SIGBUS that is not a mapping of ours goes where it would have gone.
void passOn(int signal, siginfo_t* info, void* context)
{
    if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
        if (g_previous.sa_sigaction != nullptr)
            g_previous.sa_sigaction(signal, info, context);
        return;
    }
    const bool sentByAProcess = info->si_code <= 0;
    if (g_previous.sa_handler == SIG_IGN && sentByAProcess)
        return;
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: a fault repeats on return and ends the process
    // as it would have; a sent signal is raised again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    if (sentByAProcess)
        raise(SIGBUS);
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (GuardedRange& range : g_ranges) {
        const uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        // Zero pages from the lost one to the end: the rest of the file is
        // gone too, or will be taken as lost anyway.
        const uintptr_t page = address & ~(g_pageSize - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        range.cut.store(true, std::memory_order_release);
        errno = savedErrno;
        return;
    }
    errno = savedErrno;
    passOn(signal, info, context);
}

void installHandler()
{
    g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
}

// The place of a new mapping among the guarded ones; -1 when all are taken
// (the mapping then works unguarded, as any other).
int guard(const void* data, size_t size)
{
    std::call_once(g_installed, installHandler);
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = begin + ((size + g_pageSize - 1) & ~(g_pageSize - 1));
    for (int i = 0; i < kGuardedRanges; ++i) {
        bool expected = false;
        if (!g_ranges[i].taken.compare_exchange_strong(expected, true))
            continue;
        g_ranges[i].cut.store(false);
        g_ranges[i].end.store(end, std::memory_order_release);
        g_ranges[i].begin.store(begin, std::memory_order_release);
        return i;
    }
    return -1;
}

void unguard(int place)
{
    if (place < 0)
        return;
    g_ranges[place].begin.store(0, std::memory_order_release);
    g_ranges[place].end.store(0, std::memory_order_release);
    g_ranges[place].taken.store(false, std::memory_order_release);
}

} // namespace

MappedFile::~MappedFile() { close(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_open(std::exchange(other.m_open, false)), m_fd(std::exchange(other.m_fd, -1)),
      m_guard(std::exchange(other.m_guard, -1))
{}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_open = std::exchange(other.m_open, false);
        m_fd = std::exchange(other.m_fd, -1);
        m_guard = std::exchange(other.m_guard, -1);
    }
    return *this;
}

bool MappedFile::open(const std::string& path)
{
    close();
    struct stat info {};
    const int fd = openRegularFile(path, O_RDONLY, info);
    if (fd < 0)
        return false;
    const auto length = static_cast<uint64_t>(info.st_size);
    if (length > SIZE_MAX) {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    void* mapped = nullptr;
    if (length > 0) {
        mapped = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
    }
    m_data = static_cast<const uint8_t*>(mapped);
    m_size = static_cast<size_t>(length);
    m_open = true;
    m_fd = fd;
    if (m_data != nullptr)
        m_guard = guard(m_data, m_size);
    return true;
}

void MappedFile::close()
{
    unguard(std::exchange(m_guard, -1));
    if (m_data != nullptr)
        munmap(const_cast<uint8_t*>(m_data), m_size);
    if (m_fd >= 0)
        ::close(m_fd);
    m_data = nullptr;
    m_size = 0;
    m_open = false;
    m_fd = -1;
}

bool MappedFile::cut() const
{
    if (m_guard >= 0 && g_ranges[m_guard].cut.load(std::memory_order_acquire))
        return true;
    struct stat info {};
    return m_fd >= 0 && fstat(m_fd, &info) == 0 && static_cast<uint64_t>(info.st_size) < m_size;
}

void MappedFile::adviseSequential() const
{
    if (m_data != nullptr)
        madvise(const_cast<uint8_t*>(m_data), m_size, MADV_SEQUENTIAL);
}

} // namespace platform
