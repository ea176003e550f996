// An output that writes what a listener would hear into a WAV file: every
// byte the device plays, after the output's own volume, in the stream's
// format. Unpaced (a buffer is played the moment it is written) unless a
// speed is given.
#pragma once

#include "platform/audio/SingleDeviceBackend.h"

#include <string>

namespace platform {

class CaptureBackend final : public SingleDeviceBackend {
public:
    // [in] speed: times real time; 0 for unpaced.
    CaptureBackend(std::string path, double speed)
        : SingleDeviceBackend("WAV capture", "capture output", speed), m_path(std::move(path))
    {}

private:
    bool makeSink(const OutputFormat& format, PacedDevice::Sink& sink, std::string& reason) override;

    const std::string m_path;
};

} // namespace platform
