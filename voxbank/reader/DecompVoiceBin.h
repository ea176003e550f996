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
#include "voxbank/reader/ClaimedRanges.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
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
struct DrumSplit {
    int nProgram;
    int nKey;
    int nSplit;
    std::string strName; // decomposer name of the WAV file
};

// Where in the mapping table a split lies, for the reports of a step that
// fails after the walk.
struct SplitContext {
    int nProgram;
    int nBank;
    int nKey;
    int nSplit;
    int nDrum;
    uint32_t dwAddress;   // device address of the instrument
    uint32_t dwBlockWord; // word index of the split's parameter block
};

// A WAV file cut out of the bin by a planned decomposition: what it holds,
// not yet written.
struct WaveJob {
    std::string strName; // decomposer name, without folder and extension
    uint64_t qwData;     // bin byte of the first sample byte
    uint32_t dwFrames;
    int nHLSel; // 0: 16-bit words; 1, 2: low or high bytes
    uint32_t dwSampleRate;
    uint32_t dwRootKey;
    uint32_t dwLoopStart; // frames from the start
    uint32_t dwLoopEnd;
    size_t nPatchesBefore; // normalised words in force when it was cut out
    size_t nStep;          // place among the planned steps
    SplitContext where;
};

// A start word of an 8-bit sample that the decomposition normalises: the
// bin is to hold value at byte qwOffset.
struct BinPatch {
    uint64_t qwOffset;
    uint16_t wValue;
    size_t nStep;
    SplitContext where;
};

// The values a WAV file's header carries; the opener puts the slot's in.
struct WaveValues {
    uint32_t dwSampleRate;
    uint32_t dwSamplePeriod;
    uint32_t dwUnityNote;
    uint32_t dwPitchFraction;
    bool bUnsigned; // 8-bit data offset by 128, as WAV keeps it
};

class CDecompVoiceBin {
public:
    static constexpr int kMaxSplits = 512;
    static constexpr uint16_t kEndMark = soundbank_format::kEndMark;
    static constexpr size_t kNoStep = static_cast<size_t>(-1);

    // A planned step that failed when it was carried out.
    struct StepFailure {
        size_t nStep;
        int nError;     // errno of the failed write
        bool bNoMemory; // an allocation failed instead
    };

    CDecompVoiceBin();
    virtual ~CDecompVoiceBin();
    CDecompVoiceBin(const CDecompVoiceBin&) = delete;
    CDecompVoiceBin& operator=(const CDecompVoiceBin&) = delete;

    // Back to the initial state: base 0x810000, 44100 Hz, nothing listed.
    void Reset();
    // The bin file is mapped; the normalised start words are written back
    // into it.
    int DecompVoiceBin(std::string binFile);
    // The same on a bin in memory, which stays as it is: the normalised
    // words are seen by the decomposition only.
    int DecompVoiceBin(const uint8_t* bin, size_t size);

    // A decomposition in two halves, for the opener. PlanVoiceBin walks the
    // bin and writes the instrument files; each WAV file becomes a job and
    // each normalised word a patch, in the order a decomposition writes
    // them, and every report is held. binName is the bin the reports name.
    // The caller writes the jobs (WriteWave) and the patches, then hands
    // the first of them that failed, if any, to FinishPlan, which makes the
    // reports a decomposition on one thread would have made.
    int PlanVoiceBin(const uint8_t* bin, size_t size, const std::string& binName);
    const std::vector<WaveJob>& PlannedWaves() const { return m_PlannedWaves; }
    const std::vector<BinPatch>& PlannedPatches() const { return m_PlannedPatches; }
    // The step at which the walk stopped on a failure; kNoStep when it did not.
    size_t StopStep() const { return m_nStopStep; }
    int FinishPlan(const StepFailure* failure);

    // The values a decomposer's WAV file has.
    static WaveValues DecomposerValues(const WaveJob& job);
    // Writes the WAV file of a job whole; false with errno set. Only reads
    // the bin, so several threads may write jobs at once.
    bool WriteWave(const WaveJob& job, const std::string& path, const WaveValues& values) const;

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

    // The folder the instrument files name as theirs, when they are written
    // elsewhere first (empty: m_strOutFolder). Reset clears it.
    void SetNamedFolder(std::string folder) { m_strNamedFolder = std::move(folder); }

    uint32_t m_dwBaseAddr = soundbank_format::kBankBase;
    std::string m_strOutFolder; // with its trailing separator
    platform::BinaryFile m_BinFile;
    platform::TextWriter m_ErrorFile;
    std::string m_strBinFile;
    std::string m_strErrorFile;
    int32_t m_nSampleRate = 44100;
    SPLIT_INFO m_SplitInfo[kMaxSplits]{};
    platform::BinaryFile m_InsFile;
    int32_t m_nSplitCnt = 0;
    std::vector<std::unique_ptr<SAMPLE_NAME>> m_SampleNameList;

private:
    std::string m_strNamedFolder;
    // The path and the system's reason when the last wave file could not be
    // written; empty when it failed for another cause, or did not fail.
    std::string m_strWaveWriteError;
    std::vector<DrumSplit> m_DrumSplitList;
    // Lookups by (start, HL select) and by (program, key, split): a crafted
    // bank may hold many samples, and a walk of the list per split would be
    // quadratic in its size.
    std::map<std::pair<uint32_t, int>, size_t> m_SampleNameIndex;
    std::map<std::tuple<int, int, int>, size_t> m_DrumSplitIndex;

    struct HeldReport {
        std::string logLine;
        std::string boxText;
    };
    // A normalised word as the walk sees it; nSerial counts the
    // normalisations, so a job sees only those made before it.
    struct PatchedWord {
        uint16_t wValue;
        size_t nSerial;
    };

    int Report(const std::string& text); // returns 0, the result of a failed step
    // Two texts where the log line and the box differ.
    int Report(const std::string& logLine, const std::string& boxText);
    void EmitReport(const HeldReport& report);
    void CloseAll();
    void ReleaseBin();
    // The walk over a bin set up by one of the entries.
    int Walk();
    int DecomposeNow();
    std::vector<HeldReport> ReportsOf(const StepFailure& failure) const;
    bool InBin(uint64_t byteOffset, uint64_t count) const;
    uint8_t ByteAt(uint64_t byteOffset) const;
    uint16_t WordAt(uint64_t byteOffset) const;
    uint32_t DwordAt(uint64_t byteOffset) const;
    // count bytes of the bin with the normalisations made before the
    // serial number `before`.
    void CopyOut(uint64_t byteOffset, size_t count, uint8_t* out, size_t before = kNoStep) const;
    bool PatchesWithin(uint64_t byteOffset, uint64_t count, size_t before) const;
    // Byte offset in the bin of a device word address; false below the base.
    bool ByteOfAddress(uint32_t address, uint64_t& byteOffset) const;
    bool Normalise(uint64_t byteOffset, uint16_t value, const SplitContext& where);
    // The steps of WriteInsFile: the split records at a device address
    // (claimed, so no other instrument writes them out), each split's
    // sample and block, and the file's bytes.
    int ClaimSplitTable(uint32_t address, uint64_t& splits, int& count);
    int PickSplits(int program, int bank, int key, uint32_t address, int drum, uint64_t splits, int count);
    std::vector<uint8_t> InstrumentFileBytes(int count) const;
    // The sample addresses of a parameter block, from the base; normalises
    // the start word of an 8-bit sample, false when that write fails.
    struct BlockSample {
        uint32_t dwStart = 0;
        uint32_t dwLoopStart = 0;
        uint32_t dwLoopEnd = 0;
        int nHLSel = 0;
    };
    bool ReadBlockSample(uint64_t block, int split, uint32_t blockWord, BlockSample& sample);
    // The instrument file's record of a split whose WAV file is written.
    void RecordSplit(int program, int key, int split, int drum, const BlockSample& sample);
    // Walks a drum-set block's tail from byteOffset to its end mark, or to a
    // word an earlier walk passed; 0 (reported) when it leaves the bin.
    int ScanDrumsetTail(uint64_t byteOffset, uint32_t address);

    const uint8_t* m_Bin = nullptr; // the voice bin, mapped or the caller's
    size_t m_nBinSize = 0;
    ClaimedRanges m_Claimed; // split records and sample data written out
    // Byte ranges passed by the scans of drum-set block tails for their end
    // marks. A later scan that reaches one would find the same end mark, so
    // it stops there; every word is scanned once at most.
    std::map<uint64_t, uint64_t> m_TailScanned;
    std::map<uint64_t, PatchedWord> m_Patches;
    std::vector<uint8_t> m_InsData; // split table and blocks of the instrument being written
    SplitContext m_Instrument{};    // the instrument being written

    bool m_bPlanning = false;
    size_t m_nSteps = 0;
    size_t m_nStopStep = kNoStep;
    int m_nPlanResult = 0;
    std::vector<WaveJob> m_PlannedWaves;
    std::vector<BinPatch> m_PlannedPatches;
    std::vector<HeldReport> m_HeldReports;
};
