// The sound bank compiler: instrument files, instrument list, sample list,
// pool, mapping table, instrument data and addresses, built from a voice
// table in the work folder "TempFolder" of the application folder and
// appended to the data file.
#pragma once

#include "platform/File.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/soundbank/InstrumentImage.h"
#include "voxbank/soundbank/MappingTableDraft.h"
#include "voxbank/soundbank/SampleLookups.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr size_t kParamBlockSize = instrument::param_block::kSize; // a parameter block with flags 0x14
constexpr uint32_t kBankBase = soundbank_format::kBankBase;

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

    int WriteSoundBank(platform::BinaryFile& datFile);
    int MakeInstrumentFiles();
    int AppendSoundBank(const std::string& bankPath, platform::BinaryFile& datFile);
    int MakeSoundBank(std::string bankFile);
    int MakeInstrumentFile(int voiceIndex, const std::vector<std::string>& samplePaths);
    int InstrumentBytesOf(const VoiceEntry& voice, const std::vector<std::string>& samplePaths,
                          const std::string& displayName, std::vector<uint8_t>& bytes);
    int KeepInstrumentImage(int voiceIndex, const std::string& insPath, std::vector<uint8_t> bytes);
    // The image of instrument record insIndex, or null (reported) without one.
    const InstrumentImage* InstrumentOf(size_t insIndex);
    int CreateInstrumentListFile(std::string listFile);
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
    int WriteTempSampleFile();
    int WriteWordSample(SAMPLE_INFO2& record, const uint8_t* samples, size_t available, uint64_t& poolAddress);
    int WriteByteSample(SAMPLE_INFO2& record, const uint8_t* samples, size_t available, std::vector<uint8_t>& words,
                        uint64_t& poolAddress);
    int AddLowBytes(SAMPLE_INFO2& record, const uint8_t* samples, size_t count, uint32_t partner,
                    std::vector<uint8_t>& words);
    // The sample list's record of a sample path (compared without regard to
    // case, as the list keeps one record per path), or null.
    const SAMPLE_INFO2* ListedSample(const std::string& samplePath) const;
    int64_t FindSampleAddrInTempSampleFile(std::string samplePath);
    int FindSampleHLInTempSampleFile(std::string samplePath);
    int WriteTempSampleFile2Bank(platform::BinaryFile& bankFile);
    int WriteMidiMappingTable(platform::BinaryFile& bankFile);
    void WriteDrumsetDirectory();
    void WriteProgramLists();
    void WriteDrumsetBlocks();
    void WriteExclusiveLists(const std::string& group);
    int StoreMappingTable(platform::BinaryFile& bankFile);
    void SortNormalIns();
    int ReSeekOffsetsInMidiMap(platform::BinaryFile& bankFile);
    int IsLastInsInDrumset(int insIndex, std::string groupName);
    int GetDrmsetInsCnt(std::string groupName);
    void GetDrmsetExclusiveNo(std::vector<uint32_t>& numbers, std::string groupName);
    void GetDrmsetExclusivePitchs(std::vector<uint32_t>& notes, std::string groupName, int exclusiveNo);
    int64_t GetAllInsFileSize();
    int WriteOneInsFile(platform::BinaryFile& bankFile, uint32_t offset, size_t insIndex);


    int32_t m_nNormalInsCnt = 0;
    int32_t m_nDrumsetInsCnt = 0;
    int32_t m_nDrumsetGroupCnt = 0;
    uint32_t m_dwBankBase = kBankBase;
    uint32_t m_dwInsStart = 0;
    uint32_t m_dwAllInsSize = 0;
    std::string m_strSoundBankFile;
    platform::BinaryFile m_TempSampleFile;
    std::vector<std::unique_ptr<SAMPLE_INFO2>> m_SampleList;
    SampleLookups m_SampleLookups;
    std::vector<InstrumentImage> m_Instruments; // of voice i, written by MakeInstrumentFile
    MappingTableDraft m_MappingTable; // from WriteMidiMappingTable until its addresses are filled
    std::array<INS_INFO, kMaxInstruments> m_InsInfo{};

private:
    Voices& m_voices;
    const int32_t& m_voiceCount;
    const uint8_t (&m_paramTemplate)[kParamBlockSize];
};
