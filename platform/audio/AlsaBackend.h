// The ALSA output: WAVE_MAPPER is the PCM the backend was made for
// ("default" unless named), the numbered devices are the playback PCMs that
// ALSA's name hints list, in their order.
#pragma once

#include "platform/WaveOut.h"

#include "platform/audio/OutputFormat.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class AlsaDevice;

class AlsaBackend final : public WaveOutBackend {
public:
    explicit AlsaBackend(std::string mapperDevice = "default");
    ~AlsaBackend() override;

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
    static std::vector<Pcm> scanPlaybackPcms();
    // ALSA's list, scanned again only after kListLifetime: a listing or an
    // open asks for it several times, and each scan reads every card's
    // configuration and may ask the sound server.
    std::vector<Pcm> playbackPcms();
    // The PCM behind a device number; false for a number ALSA does not list.
    bool resolve(uint32_t device, Pcm& pcm);

    // The PCM a format query left open, if the next open comes soon enough
    // for it; else it is closed.
    std::unique_ptr<AlsaDevice> takeQueried(const std::string& name, const OutputFormat* format);

    static constexpr std::chrono::seconds kListLifetime{2};
    static constexpr std::chrono::seconds kQueriedLifetime{1};
    const std::string m_mapperDevice;
    std::mutex m_listMutex;
    std::vector<Pcm> m_listed;
    std::chrono::steady_clock::time_point m_listedAt;
    bool m_haveList = false;
    std::mutex m_queriedMutex;
    std::unique_ptr<AlsaDevice> m_queried;
    std::chrono::steady_clock::time_point m_queriedAt;
};

} // namespace platform
