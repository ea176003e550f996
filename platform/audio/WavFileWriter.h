// A WAV file written as data arrives. The sizes in its header (and the pad
// byte of an odd data chunk) are written after every append, so the file is
// complete whenever an append returns.
#pragma once

#include "platform/audio/OutputFormat.h"

#include <cstdint>
#include <string>

namespace platform {

class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Creates or truncates path and writes the header; reason on failure.
    bool open(const std::string& path, const OutputFormat& format, std::string& reason);
    void append(const uint8_t* data, size_t bytes);

private:
    void patchSizes(uint64_t padBytes);

    int m_fd = -1;
    uint64_t m_dataBytes = 0;
};

} // namespace platform
