// An output that writes what a listener would hear into a WAV file: every
// byte the device plays, after the output's own volume, in the stream's
// format. Unpaced (a buffer is played the moment it is written) unless a
// speed is given.
#pragma once

#include "platform/WaveOut.h"

#include <string>

namespace platform {

class CaptureBackend final : public WaveOutBackend {
public:
    // [in] speed: times real time; 0 for unpaced.
    CaptureBackend(std::string path, double speed);

    uint32_t deviceCount() override;
    uint32_t capabilities(uint32_t device, WAVEOUTCAPSA& caps) override;
    uint32_t queryFormat(uint32_t device, const WAVEFORMATEX& format) override;
    uint32_t open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                  std::unique_ptr<WaveOutStream>& stream, std::string& reason) override;

private:
    const std::string m_path;
    const double m_speed;
};

} // namespace platform
