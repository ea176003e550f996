#include "player/WavePlay.h"

#include "platform/FileSystem.h"
#include "platform/wav/WavReader.h"

void CWavePlay::CloseFile() { m_hmmio.close(); }

void CWavePlay::MyMessageBox(std::string text, unsigned int kind) { platform::wav::ShowReaderMessage(text, kind); }

int CWavePlay::CheckValidity(std::string path, WAVEFORMATEX& format, int closeFlag)
{
    auto file = std::make_unique<platform::FileByteSource>();
    if (!file->open(path, false)) {
        CloseFile();
        MyMessageBox(platform::wav::OpenFailureText(path), platform::wav::kKindInformation);
        return 0;
    }
    return CheckValidityFrom(std::move(file), path, format, closeFlag);
}

int CWavePlay::CheckValidityFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path,
                                 WAVEFORMATEX& format, int closeFlag)
{
    m_hmmio.attach(std::move(source));
    // The check goes on from what the previous file left, as a field the
    // check does not reach keeps its value.
    platform::wav::WavHeader header;
    header.riff = m_ckRiff;
    header.chunk = m_ckChunk;
    header.format = format;
    header.fmtSize = m_dwFmtSize;
    header.smplSize = m_dwSmplSize;
    header.loop = m_Loop;
    header.dataSize = m_dwDataSize;
    header.dataOffset = m_lDataOffset;
    const platform::wav::Refusal refusal = platform::wav::ReadWavHeader(m_hmmio, header);
    m_ckRiff = header.riff;
    m_ckChunk = header.chunk;
    format = header.format;
    m_dwFmtSize = header.fmtSize;
    m_dwSmplSize = header.smplSize;
    m_Loop = header.loop;
    m_dwDataSize = header.dataSize;
    m_lDataOffset = header.dataOffset;
    if (header.tuned)
        CalcCTuneFTune(header.unityNote, header.samplePeriod, static_cast<int>(format.nSamplesPerSec));
    // The player plays what a cut recording holds, and says so.
    if (!refusal && header.cut.cut)
        MyMessageBox("The wave file is cut short: " + path + "\n" + platform::wav::CutDetail(header.cut) +
                         "; only those are played",
                     platform::wav::kKindWarning);
    if (refusal)
        MyMessageBox(refusal.text + path, refusal.kind);
    // Every way out closes when asked to.
    if (closeFlag)
        CloseFile();
    return refusal ? 0 : 1;
}

void CWavePlay::CalcCTuneFTune(int unityNote, int samplePeriod, int sampleRate)
{
    (void)unityNote;
    const platform::wav::Tuning tuning = platform::wav::TuningOf(samplePeriod, sampleRate);
    m_nFineTune = tuning.fine;
    m_nCoarseTune = tuning.coarse;
}

int CWavePlay::Open(std::string path, int playFlag)
{
    if (!platform::pathExists(path))
        return 0;
    if (!CheckValidity(path, m_wfx, playFlag == 0 ? 1 : 0))
        return 0;
    if (playFlag == 0)
        return 1;
    return PrepareToPlay();
}

int CWavePlay::OpenFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path)
{
    return CheckValidityFrom(std::move(source), path, m_wfx, 1);
}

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
