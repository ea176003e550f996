// CWavePlay: checks and loads WAV files. voxbank uses it only as a reader
// (Open with the play flag 0); playback lives with the player module.
#pragma once

#include "player/WaveFormat.h"

#include <cstdint>
#include <string>

class CWavePlay {
public:
    struct LOOP_RECORD {
        uint32_t dwIdentifier;
        uint32_t dwType;
        uint32_t dwStart;
        uint32_t dwEnd;
        uint32_t dwFraction;
        uint32_t dwPlayCount;
    };

    CWavePlay();
    virtual ~CWavePlay();

    int CheckValidity(std::string path, WAVEFORMATEX& format, int closeFlag);
    int Open(std::string path, int playFlag);
    void CalcCTuneFTune(int unityNote, int samplePeriod, int sampleRate);
    void GetWaveFormatEx(WAVEFORMATEX& format) const;
    int GetDataSize() const;
    void GetLoopStartLoopEnd(uint32_t& start, uint32_t& end) const;
    void GetCTuneFTune(int& coarse, int& fine) const;

protected:
    void MyMessageBox(std::string text, unsigned int kind);

    WAVEFORMATEX m_wfx{};
    uint32_t m_dwFmtSize = 0;
    uint32_t m_dwSmplSize = 0;
    uint32_t m_dwBlockLength = 4096;
    LOOP_RECORD m_Loop{};
    int32_t m_nCoarseTune = 0;
    int32_t m_nFineTune = 0;
    uint32_t m_dwDataSize = 0;
    int32_t m_lDataOffset = 0;
};
