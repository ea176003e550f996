// CMakeUserVoice: the one object behind every export of libvoxbank. It owns
// the voice table, the sound bank compiler's state, the header parameters of
// a build, a WAV reader and a sound bank decomposer.
#pragma once

#include "include/voxbank.h"
#include "platform/File.h"
#include "player/WavePlay.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/DataFileFormat.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/reader/DecompVoiceBin.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr size_t kParamBlockSize = instrument::param_block::kSize; // a parameter block with flags 0x14
constexpr uint32_t kBankBase = soundbank_format::kBankBase;
constexpr uint32_t kVoiceParamsSize = datafile::kVoiceParamsSize;

// The values of the file header and the data header of a build.
struct HDR_PARAM {
    std::string strCompany;
    std::string strUserVoice;
    std::string strVersion;
    std::string strDate;
    std::string strEmpty[3];
    uint32_t dwZero[2];
    std::string strDataNumber;
    uint8_t byOne;
    uint32_t dwFileHdrChecksum;
    std::string strDatFileName;
    std::string strA2Long;
    std::string strA2Short;
    std::string strConfigureFileName;
    uint32_t dwWords[16]; // file offsets 192 to 255 of the data header
};

extern int32_t g_nFlashVID;
extern int32_t g_nFlashPID1;
extern int32_t g_nFlashPID2;
extern int32_t g_nFlashPID3;

class VOXBANK_API CMakeUserVoice {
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

    CMakeUserVoice();
    virtual ~CMakeUserVoice();
    CMakeUserVoice(const CMakeUserVoice&) = delete;
    CMakeUserVoice& operator=(const CMakeUserVoice&) = delete;

    void Init();
    void Release();
    int GetTotalVoiceNo();
    int GetTotalSampleNo();
    int MakeUserVoice(std::string datFile, std::string lstFile);
    int CheckDatFile(std::string datFile);
    int OpenDatFile(std::string datFile);
    void RepeatWrite(platform::BinaryFile& file, int count);

    // Read access for the plain exports; null outside the table.
    const VoiceEntry* Voice(int voiceIndex) const;
    const SampleSlot* Slot(int voiceIndex, int slotIndex) const;

protected:
    // Voice list and voice table.
    int ReadLstFile(std::string lstFile);
    int GetAllSampleInfos();

    // Data file container.
    int WriteVoiceParams(std::string datFile, platform::BinaryFile& file);
    int AddHdrInfo(platform::BinaryFile& file);
    void InitHdrParam(const uint8_t* dataBlock);
    int WriteFileHdrInfo(platform::BinaryFile& file);
    int WriteDataHdrInfo(platform::BinaryFile& file);
    std::string GetConfigureFileByID(int vid, int pid1, int pid2, int pid3);
    int WriteConfigureFile(platform::BinaryFile& file, std::string configureFile);
    // Steps of a build from the filled voice table on: the data file is
    // written under a temporary name and replaces datFile only on success.
    int WriteDataFile(std::string datFile);
    // Steps after the sound bank: configure section, section header, headers.
    int FinishDataFile(platform::BinaryFile& file, std::string datFile);

    // Sound bank compiler.
    int WriteSoundBank(platform::BinaryFile& datFile);
    int MakeSoundBank(std::string bankFile);
    int MakeInstrumentFile(int voiceIndex, const std::vector<std::string>& samplePaths);
    int CreateInstrumentListFile(std::string listFile);
    int GetSampleInfoFromInsFile(std::string insFile);
    int GetSampleDataInfo(std::string samplePath, int32_t& bits, uint32_t& loopStart, uint32_t& loopEnd,
                          uint32_t& dataSize);
    int ModifySampleList(std::string insFile, std::string samplePath, uint32_t endFrame);
    // Appends at the tail when position is -1; returns the new element's index.
    int Insert2SampleList(std::unique_ptr<SAMPLE_INFO2> record, int position = -1);
    int IsCanPair(uint32_t size, uint32_t& address);
    int WriteTempSampleFile();
    int64_t FindSampleAddrInTempSampleFile(std::string samplePath);
    int FindSampleHLInTempSampleFile(std::string samplePath);
    int WriteTempSampleFile2Bank(platform::BinaryFile& bankFile);
    int WriteMidiMappingTable(platform::BinaryFile& bankFile);
    void SortNormalIns();
    int ReSeekOffsetsInMidiMap(platform::BinaryFile& bankFile);
    int IsLastInsInDrumset(int insIndex, std::string groupName);
    int GetDrmsetInsCnt(std::string groupName);
    void GetDrmsetExclusiveNo(std::vector<uint32_t>& numbers, std::string groupName);
    void GetDrmsetExclusivePitchs(std::vector<uint32_t>& notes, std::string groupName, int exclusiveNo);
    int64_t GetAllInsFileSize();
    int WriteOneInsFile(platform::BinaryFile& bankFile, uint32_t offset, std::string insFile);

    // Opening a data file.
    std::string GetNewSampleName(std::string name, int& voiceIndex, int& slotIndex);
    int ModifyNewSampleInfo(std::string path, int voiceIndex, int slotIndex);
    void restore_wav(std::string path);

    void FreeSampleList();

    int32_t m_nTotalVoiceNo = 0;
    int32_t m_nTotalSampleNo = 0;
    uint8_t m_ParamTemplate[kParamBlockSize]{};
    CDecompVoiceBin m_DecompVoiceBin;
    CWavePlay m_WavePlay;
    int32_t m_nNormalInsCnt = 0;
    int32_t m_nDrumsetInsCnt = 0;
    int32_t m_nDrumsetGroupCnt = 0;
    uint32_t m_dwBankBase = kBankBase;
    uint32_t m_dwInsStart = 0;
    uint32_t m_dwAllInsSize = 0;
    uint32_t m_dwSoundBankOffset = 0;
    uint32_t m_dwConfigureOffset = 0;
    uint32_t m_dwConfigureSize = 0;
    std::string m_strSoundBankFile;
    std::string m_strDatFile;
    std::string m_strConfigureFile;
    platform::BinaryFile m_TempSampleFile;
    std::vector<std::unique_ptr<SAMPLE_INFO2>> m_SampleList;
    std::shared_ptr<struct SoundBankCache> m_pSoundBankCache; // lookups of one sound bank build
    HDR_PARAM m_HdrParam{};
    std::array<VoiceEntry, kMaxVoices> VoiceTable{};
    std::array<INS_INFO, kMaxInstruments> m_InsInfo{};
};

extern CMakeUserVoice g_MakeUserVoice;
