// The sound bank compiler: instrument files and instrument list in the work
// folder "TempFolder" of the application folder; sample list, pool, mapping
// table, instrument data and addresses, built from a voice table and written
// straight into the data file.
#pragma once

#include "platform/File.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/soundbank/InstrumentImage.h"
#include "voxbank/soundbank/MappingTableDraft.h"
#include "voxbank/soundbank/PoolPlan.h"
#include "voxbank/soundbank/SampleLookups.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

constexpr size_t kParamBlockSize = instrument::param_block::kSize; // a parameter block with flags 0x14
constexpr uint32_t kBankBase = soundbank_format::kBankBase;

struct BankTarget;

// The stages and the state they hand on are public, so that each stage can
// be run and looked at on its own.
class SoundBankCompiler {
public:
    // One distinct sample of the sound bank compiler's sample list.
    struct SAMPLE_INFO2 {
        int32_t nBits;
        int32_t nHLSel; // 0 whole words, 2 high byte, 1 low byte under a partner
        char szFileName[64];
        char szFilePath[128];
        int32_t bPaired;
        uint32_t dwLoopEnd;
        uint32_t dwDataSize;
        uint32_t dwTempAddr;
    };

    // Reads the voice table and the parameter template of the caller, and
    // writes the instrument file paths into the voice table.
    SoundBankCompiler(Voices& voices, const int32_t& voiceCount, const uint8_t (&paramTemplate)[kParamBlockSize])
        : m_voices(voices), m_voiceCount(voiceCount), m_paramTemplate(paramTemplate)
    {
        Reset();
    }
    SoundBankCompiler(const SoundBankCompiler&) = delete;
    SoundBankCompiler& operator=(const SoundBankCompiler&) = delete;

    void Reset();
    void FreeSampleList();

    // Compiles the sound bank straight into datFile at its position and
    // leaves the file positioned after it; nothing is appended on failure.
    int WriteSoundBank(platform::BinaryFile& datFile);
    // The instrument of every voice in memory; the files are written later.
    int MakeInstrumentFiles();
    // The sound bank as a file of its own, for looking at it.
    int MakeSoundBank(std::string bankFile);
    // Everything from the instrument table on, written into file from
    // bankOffset; writeFailed is the message of a failed write.
    int CompileSoundBank(platform::BinaryFile& file, uint64_t bankOffset, const std::string& writeFailed);
    // The two halves of CompileSoundBank: instrument table and sample
    // list, then everything written from them.
    int ListSamples();
    int WriteListedSoundBank(platform::BinaryFile& file, uint64_t bankOffset, const std::string& writeFailed);
    void FillInstrumentTable();
    int MakeInstrumentFile(int voiceIndex, const std::vector<std::string>& samplePaths);
    int InstrumentBytesOf(const VoiceEntry& voice, const std::vector<std::string>& samplePaths,
                          const std::string& displayName, std::vector<uint8_t>& bytes);
    int KeepInstrumentImage(int voiceIndex, const std::string& insPath, std::vector<uint8_t> bytes);
    // The image of instrument record insIndex, or null (reported) without one.
    const InstrumentImage* InstrumentOf(size_t insIndex);
    int CreateInstrumentListFile(std::string listFile);
    // Gives each group's first voice its group name and program, and the
    // text of the instrument list file.
    int InstrumentListText(std::string& text);
    // Adds the samples of instrument record insIndex to the sample list.
    int GetSampleInfoFromInsFile(size_t insIndex);
    // One wave record of instrument file insFile into the sample list.
    int ListWaveRecord(const std::string& insFile, const std::string& sampleFolder, const uint8_t* record);
    // The sample file a wave record names, or empty (reported).
    std::string SamplePathOf(const std::string& insFile, const std::string& sampleFolder, const std::string& fileName);
    int GetSampleDataInfo(std::string samplePath, int32_t& bits, uint32_t& loopStart, uint32_t& loopEnd,
                          uint32_t& dataSize);
    int ModifySampleList(std::string insFile, std::string samplePath, uint32_t endFrame);
    // Appends at the tail when position is -1; returns the new element's index.
    int Insert2SampleList(std::unique_ptr<SAMPLE_INFO2> record, int position = -1);
    int IsCanPair(uint32_t size, uint32_t& address);
    // The pool as a file of its own ("TempSample.data"), for looking at it.
    int WriteTempSampleFile();
    // Gives every listed sample its place in the pool (address, HL
    // selector, partner) from the list alone; nothing is read.
    PoolPlan PlanSamplePool();
    // Reads every listed sample and writes its words at target.offset +
    // its pool address; the byte sum of the pool goes to poolSum.
    int WriteSamplePool(const PoolPlan& plan, const BankTarget& target, uint32_t& poolSum);
    // The sample list's record of a sample path (compared without regard to
    // case, as the list keeps one record per path), or null.
    SAMPLE_INFO2* ListedSample(const std::string& samplePath);
    int64_t FindSampleAddrInTempSampleFile(std::string samplePath);
    int FindSampleHLInTempSampleFile(std::string samplePath);
    int WriteMidiMappingTable(platform::BinaryFile& bankFile);
    // The table with placeholder addresses, in m_MappingTable.
    void DraftMappingTable();
    void WriteDrumsetDirectory();
    void WriteProgramLists();
    void WriteDrumsetBlocks();
    void WriteExclusiveLists(const std::string& group);
    int StoreMappingTable(platform::BinaryFile& bankFile);
    void SortNormalIns();
    int ReSeekOffsetsInMidiMap(platform::BinaryFile& bankFile);
    // Puts the final addresses into m_MappingTable.
    int FillMappingTable();
    int IsLastInsInDrumset(int insIndex, std::string groupName);
    int GetDrmsetInsCnt(std::string groupName);
    void GetDrmsetExclusiveNo(std::vector<uint32_t>& numbers, std::string groupName);
    void GetDrmsetExclusivePitchs(std::vector<uint32_t>& notes, std::string groupName, int exclusiveNo);
    int64_t GetAllInsFileSize();
    int WriteOneInsFile(platform::BinaryFile& bankFile, uint32_t offset, size_t insIndex);
    // The instrument data of record insIndex at bank offset offset, with its
    // sample addresses, appended to out.
    int InstrumentDataOf(uint32_t offset, size_t insIndex, std::vector<uint8_t>& out);

    int32_t m_nNormalInsCnt = 0;
    int32_t m_nDrumsetInsCnt = 0;
    int32_t m_nDrumsetGroupCnt = 0;
    uint32_t m_dwBankBase = kBankBase;
    uint32_t m_dwInsStart = 0;
    uint32_t m_dwAllInsSize = 0;
    std::string m_strSoundBankFile;
    uint32_t m_dwBankByteSum = 0; // of the sound bank last compiled
    std::vector<std::unique_ptr<SAMPLE_INFO2>> m_SampleList;
    SampleLookups m_SampleLookups;
    std::vector<InstrumentImage> m_Instruments; // of voice i, written by MakeInstrumentFile
    MappingTableDraft m_MappingTable; // from WriteMidiMappingTable until its addresses are filled
    std::array<INS_INFO, kMaxInstruments> m_InsInfo{};

private:
    // Lower-case path -> list index of the first record of that path, for
    // the first m_nIndexedSamples records of the list.
    std::unordered_map<std::string, size_t> m_SampleIndex;
    size_t m_nIndexedSamples = 0;

    // MakeInstrumentFile without the file; with taken, the lower-case
    // instrument paths of the voices before it.
    int PrepareInstrument(int voiceIndex, const std::vector<std::string>& samplePaths,
                          std::unordered_set<std::string>* taken);

    Voices& m_voices;
    const int32_t& m_voiceCount;
    const uint8_t (&m_paramTemplate)[kParamBlockSize];
};
