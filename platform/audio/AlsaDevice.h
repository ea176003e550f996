// One ALSA playback PCM, opened non-blocking; "played" means heard, as the
// device's delay tells.
#pragma once

#include "platform/audio/OutputDevice.h"
#include "platform/audio/OutputFormat.h"

#include <memory>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace platform {

class AlsaDevice final : public OutputDevice {
public:
    // [in] mapper: name is the device that WAVE_MAPPER stands for (decides
    // the result when the name does not exist). Results are MMSYSERR_* or
    // WAVERR_BADFORMAT, with reason in ALSA's words and the device name.
    static uint32_t open(const std::string& name, bool mapper, const OutputFormat& format,
                         std::unique_ptr<AlsaDevice>& device, std::string& reason);
    // Opens, tries the format and closes again; with keep, a PCM that holds
    // no hardware (a sound server's plugin) is left open in it, ready to play.
    static uint32_t query(const std::string& name, bool mapper, const OutputFormat& format,
                          std::unique_ptr<AlsaDevice>* keep = nullptr);
    // Whether this device was opened for name, ready for format.
    bool plays(const std::string& name, const OutputFormat& format) const;
    // ALSA reports its own errors on stderr unless told not to; the output
    // reports through its results instead.
    static void silenceLibraryErrors();

    ~AlsaDevice() override;
    AlsaDevice(const AlsaDevice&) = delete;
    AlsaDevice& operator=(const AlsaDevice&) = delete;

    size_t play(const uint8_t* data, size_t bytes) override;
    uint64_t pendingBytes() override;
    void flush() override;
    uint64_t pause() override;
    uint64_t resume() override;
    void drop() override;
    size_t chunkBytes() const override;
    std::chrono::microseconds pollInterval() const override;
    std::chrono::microseconds sleepTime(uint64_t toHear, uint64_t pending, bool hungry) const override;
    std::string failure() const override { return m_failure; }
    std::string unresponsive(std::chrono::milliseconds waited) override;

private:
    AlsaDevice(snd_pcm_t* pcm, std::string name, const OutputFormat& format, unsigned long periodFrames,
               unsigned long bufferFrames, bool canPause);
    // False, with the failure set, when the device cannot be made to play again.
    bool recover(long error);
    void fail(long error);
    uint64_t dropUnheard();

    snd_pcm_t* m_pcm;
    const std::string m_name;
    std::string m_failure;
    bool m_unresponsive = false;
    const OutputFormat m_format;
    const unsigned long m_periodFrames;
    const unsigned long m_bufferFrames;
    const bool m_canPause;
    bool m_hardwarePaused = false;
};

} // namespace platform
