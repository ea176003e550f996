#include "platform/audio/UnusableBackend.h"

#include "platform/audio/OutputFormat.h"

namespace platform {

uint32_t UnusableBackend::capabilities(uint32_t device, WAVEOUTCAPSA& caps)
{
    if (device != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    describeDevice("No output (bad choice)", caps);
    caps.dwSupport = 0;
    return MMSYSERR_NOERROR;
}

// Not a refusal of the format: the open says what is wrong.
uint32_t UnusableBackend::queryFormat(uint32_t, const WAVEFORMATEX&) { return MMSYSERR_NODRIVER; }

uint32_t UnusableBackend::open(uint32_t, const WAVEFORMATEX&, const WaveOutNotify&, std::unique_ptr<WaveOutStream>&,
                               std::string& reason)
{
    reason = m_reason;
    return MMSYSERR_NODRIVER;
}

} // namespace platform
