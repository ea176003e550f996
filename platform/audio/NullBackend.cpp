#include "platform/audio/NullBackend.h"

#include "platform/audio/OutputFormat.h"
#include "platform/audio/PacedDevice.h"
#include "platform/audio/QueuedWaveOutStream.h"

namespace platform {

namespace {
bool isOurDevice(uint32_t device) { return device == 0 || device == WAVE_MAPPER; }
} // namespace

NullBackend::NullBackend(double speed) : m_speed(speed) {}

uint32_t NullBackend::deviceCount() { return 1; }

uint32_t NullBackend::capabilities(uint32_t device, WAVEOUTCAPSA& caps)
{
    if (!isOurDevice(device))
        return MMSYSERR_BADDEVICEID;
    describeDevice("Null output", caps);
    return MMSYSERR_NOERROR;
}

uint32_t NullBackend::queryFormat(uint32_t device, const WAVEFORMATEX& format)
{
    if (!isOurDevice(device))
        return MMSYSERR_BADDEVICEID;
    OutputFormat playable;
    return readOutputFormat(format, playable) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

uint32_t NullBackend::open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                           std::unique_ptr<WaveOutStream>& stream, std::string& reason)
{
    if (!isOurDevice(device)) {
        reason = "no null output device " + std::to_string(device);
        return MMSYSERR_BADDEVICEID;
    }
    OutputFormat playable;
    if (!readOutputFormat(format, playable)) {
        reason = "the null output plays only 8- and 16-bit PCM";
        return WAVERR_BADFORMAT;
    }
    auto paced = std::make_unique<PacedDevice>(playable, m_speed, PacedDevice::Sink());
    return QueuedWaveOutStream::open(std::move(paced), playable, notify, device, stream);
}

} // namespace platform
