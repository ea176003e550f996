// The ALSA output: WAVE_MAPPER is the PCM the backend was made for
// ("default" unless named), the numbered devices are the playback PCMs that
// ALSA's name hints list, in their order.
#pragma once

#include "platform/WaveOut.h"

#include <string>
#include <vector>

namespace platform {

class AlsaBackend final : public WaveOutBackend {
public:
    explicit AlsaBackend(std::string mapperDevice = "default");

    uint32_t deviceCount() override;
    uint32_t capabilities(uint32_t device, WAVEOUTCAPSA& caps) override;
    uint32_t queryFormat(uint32_t device, const WAVEFORMATEX& format) override;
    uint32_t open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                  std::unique_ptr<WaveOutStream>& stream, std::string& reason) override;
    bool describe(uint32_t device, std::string& name, std::string& choice) override;

private:
    struct Pcm {
        std::string name;
        std::string description; // first line of ALSA's text
        std::string fullText;    // all of it, its lines joined by ", "
    };
    static std::vector<Pcm> playbackPcms();
    // The PCM behind a device number; false for a number ALSA does not list.
    bool resolve(uint32_t device, Pcm& pcm) const;

    const std::string m_mapperDevice;
};

} // namespace platform
