#include "platform/audio/CaptureBackend.h"

#include "platform/audio/OutputFormat.h"
#include "platform/audio/PacedDevice.h"
#include "platform/audio/QueuedWaveOutStream.h"
#include "platform/audio/WavFileWriter.h"

namespace platform {

namespace {
bool isOurDevice(uint32_t device) { return device == 0 || device == WAVE_MAPPER; }
} // namespace

CaptureBackend::CaptureBackend(std::string path, double speed) : m_path(std::move(path)), m_speed(speed) {}

uint32_t CaptureBackend::deviceCount() { return 1; }

uint32_t CaptureBackend::capabilities(uint32_t device, WAVEOUTCAPSA& caps)
{
    if (!isOurDevice(device))
        return MMSYSERR_BADDEVICEID;
    describeDevice("WAV capture", caps);
    return MMSYSERR_NOERROR;
}

uint32_t CaptureBackend::queryFormat(uint32_t device, const WAVEFORMATEX& format)
{
    if (!isOurDevice(device))
        return MMSYSERR_BADDEVICEID;
    OutputFormat playable;
    return readOutputFormat(format, playable) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

uint32_t CaptureBackend::open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                              std::unique_ptr<WaveOutStream>& stream, std::string& reason)
{
    if (!isOurDevice(device)) {
        reason = "no capture device " + std::to_string(device);
        return MMSYSERR_BADDEVICEID;
    }
    OutputFormat playable;
    if (!readOutputFormat(format, playable)) {
        reason = "the capture output takes only 8- and 16-bit PCM";
        return WAVERR_BADFORMAT;
    }
    // The device owns the file; it is finished when the stream closes.
    auto file = std::make_shared<WavFileWriter>();
    if (!file->open(m_path, playable, reason))
        return MMSYSERR_ERROR;
    auto sink = [file](const uint8_t* data, size_t bytes) { file->append(data, bytes); };
    auto paced = std::make_unique<PacedDevice>(playable, m_speed, sink);
    return QueuedWaveOutStream::open(std::move(paced), playable, notify, device, stream);
}

} // namespace platform
