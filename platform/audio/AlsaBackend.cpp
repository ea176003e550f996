#include "platform/audio/AlsaBackend.h"

#include "platform/audio/AlsaDevice.h"
#include "platform/audio/OutputFormat.h"
#include "platform/audio/QueuedWaveOutStream.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::string takeHint(void* hint, const char* id)
{
    char* text = snd_device_name_get_hint(hint, id);
    if (!text)
        return {};
    std::string value(text);
    std::free(text);
    return value;
}

} // namespace

AlsaBackend::AlsaBackend(std::string mapperDevice) : m_mapperDevice(std::move(mapperDevice))
{
    AlsaDevice::silenceLibraryErrors();
}

AlsaBackend::~AlsaBackend() = default;

std::unique_ptr<AlsaDevice> AlsaBackend::takeQueried(const std::string& name, const OutputFormat* format)
{
    std::unique_ptr<AlsaDevice> queried;
    {
        std::lock_guard lock(m_queriedMutex);
        queried = std::move(m_queried);
        const bool fresh = std::chrono::steady_clock::now() - m_queriedAt < kQueriedLifetime;
        if (queried && fresh && format && queried->plays(name, *format))
            return queried;
    }
    return nullptr; // any other is closed here, outside the lock
}

std::vector<AlsaBackend::Pcm> AlsaBackend::playbackPcms()
{
    std::lock_guard lock(m_listMutex);
    const auto now = std::chrono::steady_clock::now();
    if (!m_haveList || now - m_listedAt >= kListLifetime) {
        m_listed = scanPlaybackPcms();
        m_listedAt = now;
        m_haveList = true;
    }
    return m_listed;
}

std::vector<AlsaBackend::Pcm> AlsaBackend::scanPlaybackPcms()
{
    std::vector<Pcm> pcms;
    AlsaDevice::silenceLibraryErrors();
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return pcms;
    for (void** hint = hints; *hint; ++hint) {
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        const bool playback = !direction || std::strcmp(direction, "Output") == 0;
        std::free(direction);
        std::string name = takeHint(*hint, "NAME");
        if (!playback || name.empty())
            continue;
        std::string fullText = takeHint(*hint, "DESC");
        std::string description = fullText.substr(0, fullText.find('\n'));
        for (size_t at = fullText.find('\n'); at != std::string::npos; at = fullText.find('\n', at))
            fullText.replace(at, 1, ", ");
        pcms.push_back({std::move(name), std::move(description), std::move(fullText)});
    }
    snd_device_name_free_hint(hints);
    return pcms;
}

bool AlsaBackend::resolve(uint32_t device, Pcm& pcm)
{
    const std::vector<Pcm> pcms = playbackPcms();
    if (device == WAVE_MAPPER) {
        pcm = {m_mapperDevice, m_mapperDevice, m_mapperDevice};
        for (const Pcm& listed : pcms)
            if (listed.name == m_mapperDevice && !listed.description.empty()) {
                pcm.description = listed.description;
                pcm.fullText = listed.fullText;
            }
        return true;
    }
    if (device >= pcms.size())
        return false;
    pcm = pcms[device];
    if (pcm.description.empty())
        pcm.description = pcm.fullText = pcm.name;
    return true;
}

bool AlsaBackend::describe(uint32_t device, std::string& name, std::string& choice)
{
    Pcm pcm;
    if (!resolve(device, pcm))
        return false;
    name = pcm.fullText.empty() ? pcm.description : pcm.fullText;
    choice = "alsa:" + pcm.name;
    return true;
}

uint32_t AlsaBackend::deviceCount()
{
    takeQueried({}, nullptr);
    return uint32_t(playbackPcms().size());
}

uint32_t AlsaBackend::capabilities(uint32_t device, WAVEOUTCAPSA& caps)
{
    Pcm pcm;
    if (!resolve(device, pcm))
        return MMSYSERR_BADDEVICEID;
    describeDevice(pcm.description, caps);
    return MMSYSERR_NOERROR;
}

uint32_t AlsaBackend::queryFormat(uint32_t device, const WAVEFORMATEX& format)
{
    Pcm pcm;
    if (!resolve(device, pcm))
        return MMSYSERR_BADDEVICEID;
    OutputFormat playable;
    takeQueried({}, nullptr);
    if (!readOutputFormat(format, playable))
        return WAVERR_BADFORMAT;
    std::unique_ptr<AlsaDevice> ready;
    const uint32_t result = AlsaDevice::query(pcm.name, device == WAVE_MAPPER, playable, &ready);
    if (ready) {
        std::lock_guard lock(m_queriedMutex);
        m_queried = std::move(ready);
        m_queriedAt = std::chrono::steady_clock::now();
    }
    return result;
}

uint32_t AlsaBackend::open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                           std::unique_ptr<WaveOutStream>& stream, std::string& reason)
{
    Pcm pcm;
    OutputFormat playable;
    const bool known = resolve(device, pcm);
    const bool readable = readOutputFormat(format, playable);
    std::unique_ptr<AlsaDevice> alsa = takeQueried(pcm.name, known && readable ? &playable : nullptr);
    if (!known) {
        reason = "no ALSA playback device " + std::to_string(device);
        return MMSYSERR_BADDEVICEID;
    }
    if (!readable) {
        reason = "ALSA output plays only 8- and 16-bit PCM";
        return WAVERR_BADFORMAT;
    }
    if (!alsa) {
        const uint32_t result = AlsaDevice::open(pcm.name, device == WAVE_MAPPER, playable, alsa, reason);
        if (result != MMSYSERR_NOERROR)
            return result;
    }
    return QueuedWaveOutStream::open(std::move(alsa), playable, notify, device, stream);
}

} // namespace platform
