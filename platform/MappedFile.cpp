#include "platform/MappedFile.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

MappedFile::~MappedFile() { close(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_open(std::exchange(other.m_open, false))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_open = std::exchange(other.m_open, false);
    }
    return *this;
}

bool MappedFile::open(const std::string& path)
{
    close();
    struct stat info{};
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
    // The mapping keeps the pages; the descriptor is not needed any more.
    ::close(fd);
    m_data = static_cast<const uint8_t*>(mapped);
    m_size = static_cast<size_t>(length);
    m_open = true;
    return true;
}

void MappedFile::close()
{
    if (m_data != nullptr)
        munmap(const_cast<uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

void MappedFile::adviseSequential() const
{
    if (m_data != nullptr)
        madvise(const_cast<uint8_t*>(m_data), m_size, MADV_SEQUENTIAL);
}

} // namespace platform
