#include "platform/File.h"

#include "platform/FaultInjection.h"
#include "platform/RegularFile.h"

#include <new>
#include <stdexcept>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

BinaryFile::~BinaryFile() { close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept : m_fd(other.m_fd), m_origin(other.m_origin) { other.m_fd = -1; }

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_origin = other.m_origin;
        other.m_fd = -1;
    }
    return *this;
}

namespace {

int openFlags(BinaryFile::Mode mode)
{
    switch (mode) {
    case BinaryFile::Mode::Read: return O_RDONLY;
    case BinaryFile::Mode::ReadWrite: return O_RDWR;
    case BinaryFile::Mode::CreateReadWrite: return O_RDWR | O_CREAT | O_NOFOLLOW;
    case BinaryFile::Mode::CreateNew: return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case BinaryFile::Mode::OverwriteReadWrite: return O_RDWR | O_CREAT | O_NOFOLLOW;
    }
    return O_RDONLY;
}

// A file about to be emptied and rewritten must be one nobody else can have
// placed there for us to write through.
bool mayRewrite(const struct stat& info) { return info.st_uid == geteuid() && info.st_nlink == 1; }

FileStamp stampFrom(const struct stat& info)
{
    auto ns = [](const struct timespec& at) { return static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec; };
    return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

} // namespace

int openRegularFile(const std::string& path, int flags, struct stat& info)
{
    if (fault::shouldFail(fault::Open)) {
        errno = EIO;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        errno = folder ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

bool BinaryFile::open(const std::string& path, Mode mode)
{
    struct stat info {};
    return open(path, mode, info);
}

bool BinaryFile::openForReading(const std::string& path, FileStamp& stamp)
{
    struct stat info {};
    if (!open(path, Mode::Read, info))
        return false;
    stamp = stampFrom(info);
    return true;
}

bool BinaryFile::open(const std::string& path, Mode mode, struct stat& info)
{
    close();
    // An existing file is emptied only after it has passed the checks.
    const int fd = openRegularFile(path, openFlags(mode), info);
    if (fd < 0)
        return false;
    bool usable = true;
    const bool rewrites = mode == Mode::CreateReadWrite || mode == Mode::OverwriteReadWrite;
    if (rewrites && !mayRewrite(info)) {
        usable = false;
        errno = EPERM;
    }
    if (usable && mode == Mode::CreateReadWrite && info.st_size != 0)
        usable = ftruncate(fd, 0) == 0;
    if (!usable || fcntl(fd, F_SETFL, 0) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    m_origin = 0;
    return true;
}

bool BinaryFile::adoptModeAndOwnerOf(const std::string& model)
{
    struct stat info {};
    if (m_fd < 0 || stat(model.c_str(), &info) != 0)
        return false;
    // The owner first, since a change of owner clears the set-id bits; a
    // user who may not give files away keeps the file as his own.
    if (fchown(m_fd, info.st_uid, info.st_gid) != 0 && fchown(m_fd, static_cast<uid_t>(-1), info.st_gid) != 0 &&
        errno != EPERM)
        return false;
    return fchmod(m_fd, info.st_mode & 07777) == 0;
}

bool BinaryFile::lockExclusive(bool wait)
{
    int result;
    do {
        result = flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    return m_fd >= 0 && result == 0;
}

void BinaryFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

uint64_t BinaryFile::length() const
{
    struct stat info {};
    if (m_fd < 0 || fstat(m_fd, &info) != 0)
        return 0;
    auto size = static_cast<uint64_t>(info.st_size);
    return size > m_origin ? size - m_origin : 0;
}

bool stampOf(const std::string& path, FileStamp& stamp)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    stamp = stampFrom(info);
    return true;
}

uint64_t BinaryFile::position() const
{
    if (m_fd < 0)
        return 0;
    off_t at = lseek(m_fd, 0, SEEK_CUR);
    return at < 0 || static_cast<uint64_t>(at) < m_origin ? 0 : static_cast<uint64_t>(at) - m_origin;
}

bool BinaryFile::seek(uint64_t offset)
{
    return m_fd >= 0 && lseek(m_fd, static_cast<off_t>(offset + m_origin), SEEK_SET) >= 0;
}

bool BinaryFile::seekToEnd() { return m_fd >= 0 && lseek(m_fd, 0, SEEK_END) >= 0; }

bool BinaryFile::skip(int64_t delta) { return m_fd >= 0 && lseek(m_fd, static_cast<off_t>(delta), SEEK_CUR) >= 0; }

namespace {

// Repeats one transfer call, given the bytes moved so far, until count bytes
// have moved or it gives 0 or an error other than EINTR; returns the bytes
// moved.
template <typename Transfer>
size_t transferAll(size_t count, Transfer transfer)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t moved = transfer(done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            break;
        done += static_cast<size_t>(moved);
    }
    return done;
}

bool readFails()
{
    if (!fault::shouldFail(fault::Read))
        return false;
    errno = EIO;
    return true;
}

bool writeFails()
{
    if (!fault::shouldFail(fault::Write))
        return false;
    errno = ENOSPC;
    return true;
}

} // namespace

size_t BinaryFile::read(void* buffer, size_t count)
{
    if (m_fd < 0 || readFails())
        return 0;
    auto* out = static_cast<char*>(buffer);
    return transferAll(count, [&](size_t done) { return ::read(m_fd, out + done, count - done); });
}

bool BinaryFile::write(const void* buffer, size_t count)
{
    if (m_fd < 0 || writeFails())
        return false;
    const auto* in = static_cast<const char*>(buffer);
    return transferAll(count, [&](size_t done) { return ::write(m_fd, in + done, count - done); }) == count;
}

size_t BinaryFile::readAt(uint64_t offset, void* buffer, size_t count) const
{
    if (m_fd < 0 || readFails())
        return 0;
    auto* out = static_cast<char*>(buffer);
    return transferAll(count, [&](size_t done) {
        return ::pread(m_fd, out + done, count - done, static_cast<off_t>(m_origin + offset + done));
    });
}

bool BinaryFile::writeAt(uint64_t offset, const void* buffer, size_t count)
{
    if (m_fd < 0 || writeFails())
        return false;
    const auto* in = static_cast<const char*>(buffer);
    return transferAll(count, [&](size_t done) {
               return ::pwrite(m_fd, in + done, count - done, static_cast<off_t>(m_origin + offset + done));
           }) == count;
}

bool BinaryFile::reserve(uint64_t reserved)
{
    if (m_fd < 0)
        return false;
    int result;
    do {
        result = fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(m_origin + reserved));
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

void BinaryFile::startWriteBack(uint64_t offset, uint64_t count)
{
    if (m_fd >= 0)
        sync_file_range(m_fd, static_cast<off_t>(m_origin + offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
}

bool BinaryFile::copyFrom(BinaryFile& source, uint64_t count)
{
    // Through a buffer that stays in the processor's cache; measured faster
    // here than an in-kernel copy between files.
    std::vector<char> piece(static_cast<size_t>(count < (1u << 18) ? count : (1u << 18)));
    while (count > 0) {
        size_t want = count < piece.size() ? static_cast<size_t>(count) : piece.size();
        if (source.read(piece.data(), want) != want || !write(piece.data(), want))
            return false;
        count -= want;
    }
    return true;
}

bool BinaryFile::writeZeros(uint64_t count)
{
    static const char zeros[65536] = {};
    while (count > 0) {
        size_t chunk = count < sizeof zeros ? static_cast<size_t>(count) : sizeof zeros;
        if (!write(zeros, chunk))
            return false;
        count -= chunk;
    }
    return true;
}

bool BinaryFile::truncate(uint64_t newLength)
{
    return m_fd >= 0 && ftruncate(m_fd, static_cast<off_t>(newLength + m_origin)) == 0;
}

bool BinaryFile::flush()
{
    if (m_fd >= 0 && fault::shouldFail(fault::Sync)) {
        errno = EIO;
        return false;
    }
    return m_fd >= 0 && fsync(m_fd) == 0;
}

NewFileResult writeNewFile(const std::string& path, const void* bytes, size_t count)
{
    if (fault::shouldFail(fault::Open))
        return NewFileResult::CreateFailed;
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EEXIST ? NewFileResult::Exists : NewFileResult::CreateFailed;
    const auto* in = static_cast<const char*>(bytes);
    const bool written = !writeFails() &&
                         transferAll(count, [&](size_t done) { return ::write(fd, in + done, count - done); }) == count;
    const int error = errno;
    ::close(fd);
    errno = error;
    return written ? NewFileResult::Written : NewFileResult::WriteFailed;
}

ReadWholeResult readWholeFileChecked(const std::string& path, std::vector<uint8_t>& bytes)
{
    BinaryFile file;
    if (!file.open(path, BinaryFile::Mode::Read))
        return ReadWholeResult::OpenFailed;
    const uint64_t length = file.length();
    try {
        if (length > bytes.max_size())
            return ReadWholeResult::NoMemory;
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return ReadWholeResult::NoMemory;
    } catch (const std::length_error&) {
        return ReadWholeResult::NoMemory;
    }
    return file.readExact(bytes.data(), bytes.size()) ? ReadWholeResult::Ok : ReadWholeResult::ReadFailed;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    return readWholeFileChecked(path, bytes) == ReadWholeResult::Ok;
}

bool TextReader::open(const std::string& path)
{
    m_begin = m_end = 0;
    m_eof = false;
    m_buffer.resize(65536);
    return m_file.open(path, BinaryFile::Mode::Read);
}

bool TextReader::fill()
{
    if (m_eof)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    size_t got = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got == 0)
        m_eof = true;
    m_end += got;
    return got > 0;
}

bool TextReader::readLine(std::string& line)
{
    if (!m_file.isOpen())
        return false;
    size_t scanned = m_begin;
    for (;;) {
        const char* start = m_buffer.data();
        const void* newline = std::memchr(start + scanned, '\n', m_end - scanned);
        if (newline) {
            size_t stop = static_cast<size_t>(static_cast<const char*>(newline) - start);
            size_t cut = (stop > m_begin && start[stop - 1] == '\r') ? stop - 1 : stop;
            line.assign(start + m_begin, cut - m_begin);
            m_begin = stop + 1;
            return true;
        }
        scanned = m_end - m_begin;
        if (!fill()) {
            if (m_begin == m_end)
                return false;
            const char* rest = m_buffer.data() + m_begin;
            size_t count = m_end - m_begin;
            if (count > 0 && rest[count - 1] == '\r')
                --count;
            line.assign(rest, count);
            m_begin = m_end;
            return true;
        }
        scanned += m_begin; // m_begin is 0 after fill()
    }
}

bool TextWriter::create(const std::string& path) { return m_file.open(path, BinaryFile::Mode::CreateReadWrite); }

bool TextWriter::writeLine(const std::string& line, const char* lineEnd)
{
    return m_file.write(line.data(), line.size()) && m_file.write(lineEnd, std::strlen(lineEnd));
}

bool TextWriter::write(const std::string& text) { return m_file.write(text.data(), text.size()); }

} // namespace platform
