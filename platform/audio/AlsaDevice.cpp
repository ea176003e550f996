#include "platform/audio/AlsaDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// A long buffer lets the device and its sound server sleep between large
// writes; "played" still means heard, as the device's delay tells. A period
// at most a quarter of it, and small enough for the smallest ring a player
// keeps queued: the device starts, and a sound server goes on after a gap,
// only once a period is there.
constexpr unsigned kBufferMicros = 500000;
constexpr unsigned kPeriodMicros = 125000;
constexpr snd_pcm_uframes_t kLargestPeriodBytes = 24576;
// Written data still unheard when the queue wakes to refill: the margin for
// a late wake, far above a thread's usual scheduling delay.
constexpr std::chrono::milliseconds kLowWater{50};
// The longest sleep: a device that stops answering is noticed this soon.
constexpr std::chrono::milliseconds kLongestSleep{250};

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

uint32_t openResult(int error, bool mapper)
{
    switch (-error) {
    case EBUSY:
    case EAGAIN: return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO: return mapper ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
    default: return MMSYSERR_NODRIVER;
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
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferMicros, nullptr);
        const auto periodFrames = std::min<snd_pcm_uframes_t>(
            snd_pcm_uframes_t(uint64_t(format.sampleRate) * kPeriodMicros / 1000000),
            kLargestPeriodBytes / std::max<snd_pcm_uframes_t>(1, format.blockAlign));
        snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(1, periodFrames);
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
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
    device.reset(new AlsaDevice(pcm, name, format, layout.periodFrames, layout.bufferFrames, layout.canPause));
    return MMSYSERR_NOERROR;
}

uint32_t AlsaDevice::query(const std::string& name, bool mapper, const OutputFormat& format,
                           std::unique_ptr<AlsaDevice>* keep)
{
    snd_pcm_t* pcm = nullptr;
    const int error = openPcm(name, &pcm);
    if (error < 0)
        return openResult(error, mapper);
    Layout layout;
    const bool takes = configure(pcm, format, false, layout) == 0;
    // A sound server's plugin holds no hardware while it is open, and each
    // open is a new connection to its server: ready to play, it waits for
    // the open that usually follows a query.
    const snd_pcm_type_t type = snd_pcm_type(pcm);
    const bool keepable = type == SND_PCM_TYPE_IOPLUG || type == SND_PCM_TYPE_EXTPLUG;
    if (takes && keep && keepable && configure(pcm, format, true, layout) == 0 && layout.periodFrames > 0) {
        keep->reset(new AlsaDevice(pcm, name, format, layout.periodFrames, layout.bufferFrames, layout.canPause));
        return MMSYSERR_NOERROR;
    }
    snd_pcm_close(pcm);
    return takes ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

bool AlsaDevice::plays(const std::string& name, const OutputFormat& format) const
{
    return name == m_name && format.channels == m_format.channels && format.sampleRate == m_format.sampleRate &&
           format.bitsPerSample == m_format.bitsPerSample && format.blockAlign == m_format.blockAlign;
}

AlsaDevice::AlsaDevice(snd_pcm_t* pcm, std::string name, const OutputFormat& format, unsigned long periodFrames,
                       unsigned long bufferFrames, bool canPause)
    : m_pcm(pcm), m_name(std::move(name)), m_format(format), m_periodFrames(periodFrames), m_bufferFrames(bufferFrames),
      m_canPause(canPause)
{}

AlsaDevice::~AlsaDevice()
{
    if (m_unresponsive) {
        // A stopped sound server holds every call that waits for its answer,
        // closing included, until it goes on or goes away: leave that wait
        // to a thread of its own.
        snd_pcm_t* pcm = m_pcm;
        try {
            std::thread([pcm] { snd_pcm_close(pcm); }).detach();
        } catch (const std::system_error&) {
            // No thread: the device stays open rather than the caller waiting.
        }
        return;
    }
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
}

void AlsaDevice::fail(long error)
{
    if (m_failure.empty())
        m_failure = "ALSA device \"" + m_name + "\" stopped playing: " + snd_strerror(int(error)) +
                    " (its sound server or card went away)";
}

bool AlsaDevice::recover(long error)
{
    if (!m_failure.empty())
        return false;
    // An underrun (the data ran out) or a suspend is routine: the device
    // plays again once prepared. When even preparing fails it is gone (a
    // sound server that died shows first as an underrun). A device that
    // prepares and still plays nothing is caught by the queue's watch.
    const bool routine = error == -EPIPE || error == -ESTRPIPE || error == -EINTR;
    const int result = routine ? snd_pcm_recover(m_pcm, int(error), 1) : snd_pcm_prepare(m_pcm);
    if (result < 0) {
        fail(result);
        return false;
    }
    return true;
}

std::string AlsaDevice::unresponsive(std::chrono::milliseconds waited)
{
    m_unresponsive = true;
    return "ALSA device \"" + m_name + "\" played nothing for " + std::to_string(waited.count()) +
           " ms: its sound server has stopped answering";
}

size_t AlsaDevice::play(const uint8_t* data, size_t bytes)
{
    if (!m_failure.empty())
        return 0;
    if (snd_pcm_state(m_pcm) == SND_PCM_STATE_DISCONNECTED) {
        fail(-ENODEV);
        return 0;
    }
    const snd_pcm_uframes_t frames = bytes / m_format.blockAlign;
    if (frames == 0)
        return 0;
    // Non-blocking, the write takes what there is room for and asks the
    // device for that room itself: each call into a sound server's plugin
    // takes its lock and looks at its connection.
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
    if (!m_failure.empty())
        return 0;
    const snd_pcm_state_t state = snd_pcm_state(m_pcm);
    if (state == SND_PCM_STATE_DISCONNECTED) {
        fail(-ENODEV);
        return 0;
    }
    // Ran dry: everything written has been played. Some plugins still
    // report a delay in this state.
    if (state == SND_PCM_STATE_XRUN) {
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
    if (!m_failure.empty() || snd_pcm_state(m_pcm) != SND_PCM_STATE_PREPARED)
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

size_t AlsaDevice::chunkBytes() const { return size_t(m_bufferFrames) * m_format.blockAlign; }

std::chrono::microseconds AlsaDevice::sleepTime(uint64_t toHear, uint64_t pending, bool hungry) const
{
    const uint64_t bytesPerSecond = std::max<uint64_t>(1, m_format.bytesPerSecond());
    uint64_t bytes = 0;
    if (hungry) {
        // Full: until a period's room is free, or the oldest buffer is heard.
        const uint64_t fullBelow = uint64_t(m_bufferFrames - m_periodFrames) * m_format.blockAlign;
        bytes = std::min(toHear, pending > fullBelow ? pending - fullBelow : 0);
    } else {
        // All fed: let the buffers that end meanwhile come back together,
        // while the device holds enough to play on.
        const uint64_t lowWater = bytesPerSecond * uint64_t(kLowWater.count()) / 1000;
        bytes = std::max(toHear, pending > lowWater ? pending - lowWater : 0);
    }
    const auto micros = int64_t(bytes * 1000000 / bytesPerSecond);
    return std::chrono::microseconds(std::clamp<int64_t>(micros, 1000, kLongestSleep.count() * 1000));
}

std::chrono::microseconds AlsaDevice::pollInterval() const
{
    const auto micros = int64_t(m_periodFrames * 1000000 / std::max<uint32_t>(1, m_format.sampleRate) / 2);
    return std::chrono::microseconds(std::clamp<int64_t>(micros, 1000, 10000));
}

} // namespace platform
