#include "platform/audio/WavFileWriter.h"

#include "platform/AppFolder.h"
#include "platform/MessageSink.h"

#include <cstring>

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

} // namespace

WavFileWriter::~WavFileWriter()
{
    if (!m_file || !m_failure.empty())
        return;
    // Nobody waits for the stream's end to hear of it: the message goes
    // straight to the user.
    std::string reason;
    if (!m_file->commit(reason))
        showMessageBox(applicationName(), "The capture was not saved\n" + reason, kBoxError);
}

bool WavFileWriter::open(const std::string& path, const OutputFormat& format, std::string& reason)
{
    m_file = std::make_unique<OutputFile>(path);
    if (!m_file->create(reason)) {
        m_file.reset();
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
    if (!m_file->writeAt(0, header, sizeof header, reason)) {
        m_file.reset();
        return false;
    }
    return true;
}

bool WavFileWriter::append(const uint8_t* data, size_t bytes, std::string& reason)
{
    if (!m_failure.empty() || !m_file) {
        reason = m_failure;
        return false;
    }
    if (bytes == 0)
        return true;
    if (m_dataBytes + bytes > kMaxDataBytes) {
        m_failure = "the capture " + m_file->path() + " has reached the largest size a WAV file can have";
        reason = m_failure;
        return false;
    }
    bool written = m_file->writeAt(kHeaderBytes + m_dataBytes, data, bytes, reason);
    if (written) {
        m_dataBytes += bytes;
        // An odd chunk carries a pad byte; the next append writes over it.
        const uint64_t padBytes = m_dataBytes % 2;
        const uint8_t pad = 0;
        written = (!padBytes || m_file->writeAt(kHeaderBytes + m_dataBytes, &pad, 1, reason)) &&
                  patchSizes(padBytes, reason);
    }
    if (!written) {
        reason = "the capture was given up: " + reason;
        m_failure = reason;
    }
    return written;
}

bool WavFileWriter::patchSizes(uint64_t padBytes, std::string& reason)
{
    uint8_t riffSize[4];
    uint8_t dataSize[4];
    put32(riffSize, uint32_t(kHeaderBytes - 8 + m_dataBytes + padBytes));
    put32(dataSize, uint32_t(m_dataBytes));
    return m_file->writeAt(4, riffSize, 4, reason) && m_file->writeAt(40, dataSize, 4, reason);
}

} // namespace platform
