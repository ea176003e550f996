// The output devices and the device's own controls.
#include "player/WavePlay.h"

#include <cstring>

using namespace platform;

uint32_t CWavePlay::GetNumDevsOut() { return waveOutGetNumDevs(); }

void CWavePlay::GetDevNum(uint32_t& count)
{
    if (m_hWaveOut)
        count = waveOutGetNumDevs();
}

void CWavePlay::GetDevID(uint32_t& id)
{
    if (m_hWaveOut)
        waveOutGetID(m_hWaveOut, id);
}

void CWavePlay::SetDevID(uint32_t id)
{
    if (id < GetNumDevsOut())
        m_uDeviceID = id;
}

void CWavePlay::GetProductNames(std::vector<std::string>& names)
{
    names.clear();
    const uint32_t count = GetNumDevsOut();
    for (uint32_t device = 0; device < count; ++device) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCaps(device, caps) != MMSYSERR_NOERROR)
            names.emplace_back();
        else
            names.emplace_back(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    }
}

void CWavePlay::GetWaveOutCaps(WAVEOUTCAPSA& caps) const { caps = m_woc; }

namespace {

// Each control needs an open device and its support bit; without the bit
// the user is told why nothing happens.
struct Control {
    uint32_t bit;
    const char* refusal;
};
constexpr Control kVolume{WAVECAPS_VOLUME, "Not supports volume control"};
constexpr Control kSeparateVolume{WAVECAPS_LRVOLUME, "Not supports separate volume control"};
constexpr Control kPitch{WAVECAPS_PITCH, "Not supports pitch control"};
constexpr Control kRate{WAVECAPS_PLAYBACKRATE, "Not supports playback rate control"};

} // namespace

bool CWavePlay::HasControl(uint32_t bit, const char* refusal)
{
    if (!m_hWaveOut)
        return false;
    if (!(m_woc.dwSupport & bit)) {
        MyMessageBox(refusal, 2);
        return false;
    }
    return true;
}

void CWavePlay::SetVolume(uint32_t volume)
{
    if (!HasControl(kVolume.bit, kVolume.refusal))
        return;
    waveOutSetVolume(m_hWaveOut, volume);
}

void CWavePlay::GetVolume(uint32_t& volume)
{
    if (!HasControl(kVolume.bit, kVolume.refusal))
        return;
    waveOutGetVolume(m_hWaveOut, volume);
}

void CWavePlay::SetVolumeLR(uint16_t left, uint16_t right)
{
    if (!HasControl(kSeparateVolume.bit, kSeparateVolume.refusal))
        return;
    waveOutSetVolume(m_hWaveOut, static_cast<uint32_t>(right) * 65536u + left);
}

void CWavePlay::GetVolumeLR(uint16_t& left, uint16_t& right)
{
    if (!HasControl(kSeparateVolume.bit, kSeparateVolume.refusal))
        return;
    uint32_t volume = 0;
    if (waveOutGetVolume(m_hWaveOut, volume) != MMSYSERR_NOERROR)
        return;
    left = static_cast<uint16_t>(volume & 0xFFFFu);
    right = static_cast<uint16_t>(volume >> 16);
}

void CWavePlay::SetPitch(uint32_t pitch)
{
    if (!HasControl(kPitch.bit, kPitch.refusal))
        return;
    waveOutSetPitch(m_hWaveOut, pitch);
}

void CWavePlay::GetPitch(uint32_t& pitch)
{
    if (!HasControl(kPitch.bit, kPitch.refusal))
        return;
    waveOutGetPitch(m_hWaveOut, pitch);
}

void CWavePlay::SetPlaybackRate(uint32_t rate)
{
    if (!HasControl(kRate.bit, kRate.refusal))
        return;
    waveOutSetPlaybackRate(m_hWaveOut, rate);
}

void CWavePlay::GetPlaybackRate(uint32_t& rate)
{
    if (!HasControl(kRate.bit, kRate.refusal))
        return;
    waveOutGetPlaybackRate(m_hWaveOut, rate);
}
