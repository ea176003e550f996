#include "platform/audio/AlsaDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace platform {

namespace {

constexpr unsigned kBufferMicros = 50000;
constexpr unsigned kPeriodMicros = 10000;

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

uint32_t openResult(int error, bool mapper)
{
    switch (-error) {
    case EBUSY:
    case EAGAIN:
        return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return mapper ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
    default:
        return MMSYSERR_NODRIVER;
    }
}

int openPcm(const std::string& name, snd_pcm_t** pcm)
{
    AlsaDevice::silenceLibraryErrors();
    return snd_pcm_open(pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
}

struct Layout {
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_uframes_t bufferFrames = 0;
    bool canPause = false;
};

// Sets the hardware parameters: the format always, the short buffer only
// for playing. Returns 0 or ALSA's error.
int configure(snd_pcm_t* pcm, const OutputFormat& format, bool forPlaying, Layout& layout)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int error = snd_pcm_hw_params_any(pcm, hw);
    if (error < 0)
        return error;
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if ((error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return error;
    const snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if ((error = snd_pcm_hw_params_set_format(pcm, hw, sampleFormat)) < 0)
        return error;
    if ((error = snd_pcm_hw_params_set_channels(pcm, hw, format.channels)) < 0)
        return error;
    if (snd_pcm_hw_params_set_rate(pcm, hw, format.sampleRate, 0) < 0) {
        unsigned rate = format.sampleRate;
        if ((error = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0)
            return error;
    }
    if (forPlaying) {
        unsigned bufferMicros = kBufferMicros;
        unsigned periodMicros = kPeriodMicros;
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferMicros, nullptr);
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodMicros, nullptr);
    }
    if ((error = snd_pcm_hw_params(pcm, hw)) < 0)
        return error;
    snd_pcm_hw_params_get_period_size(hw, &layout.periodFrames, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &layout.bufferFrames);
    layout.canPause = snd_pcm_hw_params_can_pause(hw) == 1;
    if (!forPlaying)
        return 0;

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if ((error = snd_pcm_sw_params_current(pcm, sw)) < 0)
        return error;
    snd_pcm_sw_params_set_start_threshold(pcm, sw, layout.periodFrames);
    snd_pcm_sw_params_set_avail_min(pcm, sw, layout.periodFrames);
    return snd_pcm_sw_params(pcm, sw);
}

std::string formatText(const OutputFormat& format)
{
    return std::to_string(format.bitsPerSample) + "-bit " + std::to_string(format.channels) + "-channel " +
           std::to_string(format.sampleRate) + " Hz";
}

} // namespace

void AlsaDevice::silenceLibraryErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(ignoreAlsaError); });
}

uint32_t AlsaDevice::open(const std::string& name, bool mapper, const OutputFormat& format,
                          std::unique_ptr<AlsaDevice>& device, std::string& reason)
{
    snd_pcm_t* pcm = nullptr;
    int error = openPcm(name, &pcm);
    if (error < 0) {
        reason = "cannot open ALSA device \"" + name + "\": " + snd_strerror(error);
        return openResult(error, mapper);
    }
    Layout layout;
    if ((error = configure(pcm, format, true, layout)) < 0 || layout.periodFrames == 0) {
        reason = "ALSA device \"" + name + "\" cannot play " + formatText(format) + ": " +
                 snd_strerror(error < 0 ? error : -EINVAL);
        snd_pcm_close(pcm);
        return WAVERR_BADFORMAT;
    }
    device.reset(new AlsaDevice(pcm, format, layout.periodFrames, layout.bufferFrames, layout.canPause));
    return MMSYSERR_NOERROR;
}

uint32_t AlsaDevice::query(const std::string& name, bool mapper, const OutputFormat& format)
{
    snd_pcm_t* pcm = nullptr;
    const int error = openPcm(name, &pcm);
    if (error < 0)
        return openResult(error, mapper);
    Layout layout;
    const bool takes = configure(pcm, format, false, layout) == 0;
    snd_pcm_close(pcm);
    return takes ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

AlsaDevice::AlsaDevice(snd_pcm_t* pcm, const OutputFormat& format, unsigned long periodFrames,
                       unsigned long bufferFrames, bool canPause)
    : m_pcm(pcm), m_format(format), m_periodFrames(periodFrames), m_bufferFrames(bufferFrames),
      m_canPause(canPause)
{
}

AlsaDevice::~AlsaDevice()
{
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
}

void AlsaDevice::recover(long error)
{
    // Underruns are routine at the end of the data and after a stall.
    if (snd_pcm_recover(m_pcm, int(error), 1) < 0) {
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
    }
}

size_t AlsaDevice::play(const uint8_t* data, size_t bytes)
{
    const snd_pcm_sframes_t room = snd_pcm_avail_update(m_pcm);
    if (room < 0) {
        recover(room);
        return 0;
    }
    const auto frames = std::min<snd_pcm_uframes_t>(snd_pcm_uframes_t(room), bytes / m_format.blockAlign);
    if (frames == 0)
        return 0;
    const snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data, frames);
    if (written == -EAGAIN)
        return 0;
    if (written < 0) {
        recover(written);
        return 0;
    }
    return size_t(written) * m_format.blockAlign;
}

uint64_t AlsaDevice::pendingBytes()
{
    // Ran dry: everything written has been played. Some plugins still
    // report a delay in this state.
    if (snd_pcm_state(m_pcm) == SND_PCM_STATE_XRUN) {
        recover(-EPIPE);
        return 0;
    }
    snd_pcm_sframes_t delay = 0;
    const int error = snd_pcm_delay(m_pcm, &delay);
    if (error == -EPIPE || error == -ESTRPIPE) {
        recover(error);
        return 0;
    }
    if (error < 0 || delay < 0)
        return 0;
    return uint64_t(delay) * m_format.blockAlign;
}

void AlsaDevice::flush()
{
    if (snd_pcm_state(m_pcm) != SND_PCM_STATE_PREPARED)
        return;
    const snd_pcm_sframes_t room = snd_pcm_avail_update(m_pcm);
    if (room >= 0 && snd_pcm_uframes_t(room) < m_bufferFrames)
        snd_pcm_start(m_pcm);
}

uint64_t AlsaDevice::dropUnheard()
{
    const uint64_t unheard = pendingBytes();
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
    return unheard;
}

uint64_t AlsaDevice::pause()
{
    if (m_canPause && snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING && snd_pcm_pause(m_pcm, 1) == 0) {
        m_hardwarePaused = true;
        return 0;
    }
    return dropUnheard();
}

uint64_t AlsaDevice::resume()
{
    if (!m_hardwarePaused)
        return 0;
    m_hardwarePaused = false;
    if (snd_pcm_pause(m_pcm, 0) == 0)
        return 0;
    return dropUnheard();
}

void AlsaDevice::drop()
{
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
    m_hardwarePaused = false;
}

size_t AlsaDevice::chunkBytes() const { return size_t(m_periodFrames) * m_format.blockAlign; }

std::chrono::microseconds AlsaDevice::pollInterval() const
{
    const auto micros = int64_t(m_periodFrames * 1000000 / std::max<uint32_t>(1, m_format.sampleRate) / 2);
    return std::chrono::microseconds(std::clamp<int64_t>(micros, 1000, 10000));
}

} // namespace platform
