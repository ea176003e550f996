// CDecompVoiceBin: takes a compiled sound bank (a "voice bin") apart into
// instrument files and WAV files. Every report goes to a box captioned
// "Error" and to a line of "Error.txt" in the application folder; the log is
// deleted again after a decomposition that succeeds.
//
// The voice bin is outside input: every word index and device address read
// from it is checked against the bin's length before anything is read there.
#pragma once

#include "platform/File.h"
#include "voxbank/format/SoundBankFormat.h"

#include <map>
#include <tuple>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One split of the instrument being written; it becomes a 150-byte wave
// record of the instrument file.
struct SPLIT_INFO {
    char szName[129];
    std::string strExt;
    int32_t nBytesPerSample;
    uint32_t dwStart;
    uint32_t dwLoopStart;
    uint32_t dwLoopEnd;
    int32_t byReserved1;
    int32_t byReserved2;
    int32_t nSampleRate;
};

// One WAV file written in this decomposition.
struct SAMPLE_NAME {
    uint32_t dwStart; // word address relative to the base address
    uint16_t wHLSel;
    std::string strName; // file name without folder and extension
};

// Which WAV file a split of a drum-set instrument plays. Several splits may
// name one file (a shared sample); the opener uses this to point every slot
// at the file it really plays.
struct DRUM_SPLIT {
    int nProgram;
    int nKey;
    int nSplit;
    std::string strName; // decomposer name of the WAV file
};

class CDecompVoiceBin {
public:
    static constexpr int kMaxSplits = 512;
    static constexpr uint16_t kEndMark = soundbank_format::kEndMark;

    CDecompVoiceBin();
    virtual ~CDecompVoiceBin();
    CDecompVoiceBin(const CDecompVoiceBin&) = delete;
    CDecompVoiceBin& operator=(const CDecompVoiceBin&) = delete;

    // Back to the initial state: base 0x810000, 44100 Hz, nothing listed.
    void Reset();
    int DecompVoiceBin(std::string binFile);
    int CheckVoiceBin();
    int ReadProgramList(int program, uint32_t wordIndex);
    int ReadDrumset(int program, int bank, uint32_t address);
    int WriteInsFile(int program, int bank, int key, uint32_t address, int drum);
    int PickSample(int program, int bank, int split, uint32_t blockWord, uint32_t& blockWords, int key, int drum);
    int GenerateWaveFile(int program, int key, int bank, int split, uint32_t start, int hlSel, int rootKey, int drum,
                         uint32_t loopStart, uint32_t loopEnd);
    int FindSampleName(uint32_t start, int hlSel, std::string& name);
    void ClearSampleNames();

    // Decomposer name of the WAV file that split `split` of the drum-set
    // instrument on program/key plays; empty when no such split was written.
    std::string SampleOfDrumSplit(int program, int key, int split) const;

    uint32_t m_dwBaseAddr = 0x810000;
    std::string m_strOutFolder; // with its trailing separator
    // The folder the instrument files name as theirs, when they are written
    // elsewhere first (empty: m_strOutFolder).
    std::string m_strNamedFolder;
    platform::BinaryFile m_BinFile;
    platform::TextWriter m_ErrorFile;
    std::string m_strBinFile;
    std::string m_strErrorFile;
    // The path and the system's reason when the last wave file could not be
    // written; empty when it failed for another cause, or did not fail.
    std::string m_strWaveWriteError;
    int32_t m_nSampleRate = 44100;
    SPLIT_INFO m_SplitInfo[kMaxSplits]{};
    platform::BinaryFile m_InsFile;
    int32_t m_nSplitCnt = 0;
    std::vector<std::unique_ptr<SAMPLE_NAME>> m_SampleNameList;
    std::vector<DRUM_SPLIT> m_DrumSplitList;
    // Lookups by (start, HL select) and by (program, key, split): a crafted
    // bank may hold many samples, and a walk of the list per split would be
    // quadratic in its size.
    std::map<std::pair<uint32_t, int>, size_t> m_SampleNameIndex;
    std::map<std::tuple<int, int, int>, size_t> m_DrumSplitIndex;

private:
    int Report(const std::string& text); // returns 0, the result of a failed step
    // Two texts where the log line and the box differ.
    int Report(const std::string& logLine, const std::string& boxText);
    void CloseAll();
    bool InBin(uint64_t byteOffset, uint64_t count) const;
    uint16_t WordAt(uint64_t byteOffset) const;
    uint32_t DwordAt(uint64_t byteOffset) const;
    // Byte offset in the bin of a device word address; false below the base.
    bool ByteOfAddress(uint32_t address, uint64_t& byteOffset) const;
    // Marks every step-th byte of a range inside the bin as taken apart;
    // false (nothing marked) when one of them already was.
    bool Claim(uint64_t byteOffset, uint64_t count, uint64_t step);

    std::vector<uint8_t> m_Bin;     // the whole voice bin, read once
    std::vector<bool> m_Claimed;    // per byte of the bin: split records or sample data written out
    // Per byte of the bin: passed by the scan of a drum-set block's tail
    // for its end mark. A later scan that reaches such a byte would find the
    // same end mark, so it stops there; every byte is scanned once at most.
    std::vector<bool> m_TailScanned;
    std::vector<uint8_t> m_InsData; // split table and blocks of the instrument being written
};
