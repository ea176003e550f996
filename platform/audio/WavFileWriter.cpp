#include "platform/audio/WavFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void put16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

bool writeAll(int fd, const uint8_t* data, size_t bytes, uint64_t offset)
{
    while (bytes > 0) {
        const ssize_t written = pwrite(fd, data, bytes, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        bytes -= size_t(written);
        offset += uint64_t(written);
    }
    return true;
}

} // namespace

WavFileWriter::~WavFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WavFileWriter::open(const std::string& path, const OutputFormat& format, std::string& reason)
{
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        reason = "cannot create capture file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, WAVE_FORMAT_PCM);
    put16(header + 22, format.channels);
    put32(header + 24, format.sampleRate);
    put32(header + 28, uint32_t(format.bytesPerSecond()));
    put16(header + 32, format.blockAlign);
    put16(header + 34, format.bitsPerSample);
    std::memcpy(header + 36, "data", 4);
    put32(header + 4, kHeaderBytes - 8);
    if (!writeAll(m_fd, header, sizeof header, 0)) {
        reason = "cannot write capture file \"" + path + "\": " + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void WavFileWriter::append(const uint8_t* data, size_t bytes)
{
    if (m_fd < 0 || bytes == 0 || m_dataBytes + bytes > kMaxDataBytes)
        return;
    if (!writeAll(m_fd, data, bytes, kHeaderBytes + m_dataBytes))
        return;
    m_dataBytes += bytes;
    // An odd chunk carries a pad byte; the next append writes over it.
    const uint64_t padBytes = m_dataBytes % 2;
    if (padBytes) {
        const uint8_t pad = 0;
        writeAll(m_fd, &pad, 1, kHeaderBytes + m_dataBytes);
    }
    patchSizes(padBytes);
}

void WavFileWriter::patchSizes(uint64_t padBytes)
{
    uint8_t riffSize[4];
    uint8_t dataSize[4];
    put32(riffSize, uint32_t(kHeaderBytes - 8 + m_dataBytes + padBytes));
    put32(dataSize, uint32_t(m_dataBytes));
    writeAll(m_fd, riffSize, 4, 4);
    writeAll(m_fd, dataSize, 4, 40);
}

} // namespace platform
