#include "player/WavePlay.h"

// Reader not built yet: every open fails.
CWavePlay::CWavePlay() = default;
CWavePlay::~CWavePlay() = default;
int CWavePlay::CheckValidity(std::string, WAVEFORMATEX&, int) { return 0; }
int CWavePlay::Open(std::string, int) { return 0; }
void CWavePlay::CalcCTuneFTune(int, int, int) {}
void CWavePlay::GetWaveFormatEx(WAVEFORMATEX& format) const { format = m_wfx; }
int CWavePlay::GetDataSize() const { return static_cast<int>(m_dwDataSize); }
void CWavePlay::GetLoopStartLoopEnd(uint32_t& start, uint32_t& end) const
{
    start = m_Loop.dwStart;
    end = m_Loop.dwEnd;
}
void CWavePlay::GetCTuneFTune(int& coarse, int& fine) const
{
    coarse = m_nCoarseTune;
    fine = m_nFineTune;
}
void CWavePlay::MyMessageBox(std::string, unsigned int) {}
