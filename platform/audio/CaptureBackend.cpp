#include "platform/audio/CaptureBackend.h"

#include "platform/audio/WavFileWriter.h"

namespace platform {

bool CaptureBackend::makeSink(const OutputFormat& format, PacedDevice::Sink& sink, std::string& reason)
{
    // The device owns the file; it is finished when the stream closes.
    auto file = std::make_shared<WavFileWriter>();
    if (!file->open(m_path, format, reason))
        return false;
    sink = [file](const uint8_t* data, size_t bytes, std::string& why) { return file->append(data, bytes, why); };
    return true;
}

} // namespace platform
