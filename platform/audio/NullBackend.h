// An output that plays nothing and keeps time: buffers come back at the
// pace their data would play, SPEED times faster (0: at once).
#pragma once

#include "platform/WaveOut.h"

namespace platform {

class NullBackend final : public WaveOutBackend {
public:
    explicit NullBackend(double speed);

    uint32_t deviceCount() override;
    uint32_t capabilities(uint32_t device, WAVEOUTCAPSA& caps) override;
    uint32_t queryFormat(uint32_t device, const WAVEFORMATEX& format) override;
    uint32_t open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                  std::unique_ptr<WaveOutStream>& stream, std::string& reason) override;

private:
    const double m_speed;
};

} // namespace platform
