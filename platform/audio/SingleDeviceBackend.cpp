#include "platform/audio/SingleDeviceBackend.h"

#include "platform/audio/OutputFormat.h"
#include "platform/audio/QueuedWaveOutStream.h"

namespace platform {
namespace {

bool isOurDevice(uint32_t device) { return device == 0 || device == WAVE_MAPPER; }

} // namespace

SingleDeviceBackend::SingleDeviceBackend(std::string productName, std::string kind, double speed)
    : m_productName(std::move(productName)), m_kind(std::move(kind)), m_speed(speed)
{}

uint32_t SingleDeviceBackend::capabilities(uint32_t device, WAVEOUTCAPSA& caps)
{
    if (!isOurDevice(device))
        return MMSYSERR_BADDEVICEID;
    describeDevice(m_productName, caps);
    return MMSYSERR_NOERROR;
}

uint32_t SingleDeviceBackend::queryFormat(uint32_t device, const WAVEFORMATEX& format)
{
    if (!isOurDevice(device))
        return MMSYSERR_BADDEVICEID;
    OutputFormat playable;
    return readOutputFormat(format, playable) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

uint32_t SingleDeviceBackend::open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                                   std::unique_ptr<WaveOutStream>& stream, std::string& reason)
{
    if (!isOurDevice(device)) {
        reason = "no " + m_kind + " device " + std::to_string(device);
        return MMSYSERR_BADDEVICEID;
    }
    OutputFormat playable;
    if (!readOutputFormat(format, playable)) {
        reason = "the " + m_kind + " plays only 8- and 16-bit PCM";
        return WAVERR_BADFORMAT;
    }
    PacedDevice::Sink sink;
    if (!makeSink(playable, sink, reason))
        return MMSYSERR_ERROR;
    auto paced = std::make_unique<PacedDevice>(playable, m_speed, std::move(sink));
    return QueuedWaveOutStream::open(std::move(paced), playable, notify, device, stream);
}

} // namespace platform
