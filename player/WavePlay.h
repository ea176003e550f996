// CWavePlay: checks and loads WAV files. voxbank uses it only as a reader
// (Open with the play flag 0); playback lives with the player module.
// Depends on the platform layer only, so that both libraries can hold it.
#pragma once

#include "platform/Riff.h"
#include "player/WaveFormat.h"

#include <cstdint>
#include <memory>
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
    CWavePlay(const CWavePlay&) = delete;
    CWavePlay& operator=(const CWavePlay&) = delete;

    // Accepts a RIFF "WAVE" file with a PCM "fmt " of 8 or 16 bits and a
    // nonempty "data" chunk; fills format, the data size and offset, the
    // tuning and the last loop. closeFlag 0 keeps the file open in m_hmmio.
    int CheckValidity(std::string path, WAVEFORMATEX& format, int closeFlag);
    // Play flag 0: checks the file into m_wfx and closes it. A missing file
    // gives 0 without a message.
    int Open(std::string path, int playFlag);
    void CalcCTuneFTune(int unityNote, int samplePeriod, int sampleRate);
    void GetWaveFormatEx(WAVEFORMATEX& format) const;
    int GetDataSize() const;
    void GetLoopStartLoopEnd(uint32_t& start, uint32_t& end) const;
    void GetCTuneFTune(int& coarse, int& fine) const;

protected:
    // Kind 0 error, 1 warning, 2 information; any other kind shows nothing.
    void MyMessageBox(std::string text, unsigned int kind);
    // Device and play buffers for a nonzero play flag; the file is open at
    // the first sample byte when it is called.
    int PrepareToPlay();
    void CloseFile();
    // The check over bytes from any source (a buffer, for fuzzing); path is
    // only used in the messages. CheckValidity opens the file and calls it.
    int CheckValidityFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path,
                          WAVEFORMATEX& format, int closeFlag);

    platform::RiffFile m_hmmio;
    platform::RiffChunk m_ckRiff{};
    platform::RiffChunk m_ckChunk{};
    uint32_t m_dwFmtSize = 0;
    uint32_t m_dwSmplSize = 0;
    uint32_t m_dwBlockLength = 4096;
    WAVEFORMATEX m_wfx{};
    LOOP_RECORD m_Loop{};
    int32_t m_nCoarseTune = 0;
    int32_t m_nFineTune = 0;
    uint32_t m_dwDataSize = 0;
    uint32_t m_dwBytesRead = 0;
    int32_t m_lDataOffset = 0;
    int32_t m_nProgress = 0;
};
