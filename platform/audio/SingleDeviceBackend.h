// An output with one device (number 0, which is also the mapper) that takes
// any 8- or 16-bit PCM and plays it paced by the clock: the null and the
// capture outputs. They differ only in where the played bytes go.
#pragma once

#include "platform/WaveOut.h"
#include "platform/audio/PacedDevice.h"

#include <string>

namespace platform {

class SingleDeviceBackend : public WaveOutBackend {
public:
    uint32_t deviceCount() override { return 1; }
    uint32_t capabilities(uint32_t device, WAVEOUTCAPSA& caps) override;
    uint32_t queryFormat(uint32_t device, const WAVEFORMATEX& format) override;
    uint32_t open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                  std::unique_ptr<WaveOutStream>& stream, std::string& reason) final;

protected:
    // [in] productName: the capabilities' name; [in] kind: the output as the
    // reasons name it; [in] speed: times real time, 0 at once.
    SingleDeviceBackend(std::string productName, std::string kind, double speed);
    // Where the played bytes of a stream of that format go; false with
    // reason when they cannot.
    virtual bool makeSink(const OutputFormat& format, PacedDevice::Sink& sink, std::string& reason) = 0;

private:
    const std::string m_productName;
    const std::string m_kind;
    const double m_speed;
};

} // namespace platform
