#include "platform/audio/WavFileWriter.h"

#include "platform/AppFolder.h"
#include "platform/LittleEndian.h"
#include "platform/MessageSink.h"
#include "platform/wav/WavWriter.h"

namespace platform {

namespace {

constexpr uint32_t kHeaderBytes = wav::canonical::kHeaderBytes;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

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
    uint8_t header[kHeaderBytes];
    wav::EncodePcmHeader(header, {format.channels, format.sampleRate, format.bitsPerSample}, 0);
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
        written = (!padBytes || m_file->writeAt(kHeaderBytes + m_dataBytes, &pad, 1, reason)) && patchSizes(reason);
    }
    if (!written) {
        reason = "the capture was given up: " + reason;
        m_failure = reason;
    }
    return written;
}

bool WavFileWriter::patchSizes(std::string& reason)
{
    uint8_t riffSize[4];
    uint8_t dataSize[4];
    StoreU32(riffSize, wav::RiffSizeOf(m_dataBytes));
    StoreU32(dataSize, uint32_t(m_dataBytes));
    return m_file->writeAt(wav::canonical::kRiffSize, riffSize, 4, reason) &&
           m_file->writeAt(wav::canonical::kDataSize, dataSize, 4, reason);
}

} // namespace platform
