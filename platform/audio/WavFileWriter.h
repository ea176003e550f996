// A WAV capture written as data arrives, staged beside its target: the
// sizes in its header (and the pad byte of an odd data chunk) are written
// after every append, and the file takes the target's name when the capture
// is finished, so a capture stopped by a full disk or a killed process
// never stands under that name half-written, nor replaces the file that
// was there.
#pragma once

#include "platform/OutputFile.h"
#include "platform/audio/OutputFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class WavFileWriter {
public:
    WavFileWriter() = default;
    // Finishes the capture unless an append failed.
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Makes the staging file and writes the header; reason on failure.
    bool open(const std::string& path, const OutputFormat& format, std::string& reason);
    // False with reason when the data could not be written; the capture is
    // then given up, and later appends fail with the same reason.
    bool append(const uint8_t* data, size_t bytes, std::string& reason);

private:
    bool patchSizes(std::string& reason);

    std::unique_ptr<OutputFile> m_file;
    uint64_t m_dataBytes = 0;
    std::string m_failure;
};

} // namespace platform
