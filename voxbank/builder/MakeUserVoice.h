// CMakeUserVoice: the one object behind every export of libvoxbank. It owns
// the voice table, the sound bank compiler, the header parameters of a
// build, a WAV reader and a sound bank decomposer.
#pragma once

#include "include/voxbank.h"
#include "platform/File.h"
#include "player/WavePlay.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/DataFileFormat.h"
#include "voxbank/reader/DecompVoiceBin.h"
#include "voxbank/soundbank/SoundBankCompiler.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    using SAMPLE_INFO2 = SoundBankCompiler::SAMPLE_INFO2;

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

    // The sound bank, appended to datFile.
    int WriteSoundBank(platform::BinaryFile& datFile);


    int32_t m_nTotalVoiceNo = 0;
    int32_t m_nTotalSampleNo = 0;
    uint8_t m_ParamTemplate[kParamBlockSize]{};
    CDecompVoiceBin m_DecompVoiceBin;
    CWavePlay m_WavePlay;
    uint32_t m_dwSoundBankOffset = 0;
    uint32_t m_dwConfigureOffset = 0;
    uint32_t m_dwConfigureSize = 0;
    std::string m_strDatFile;
    std::string m_strConfigureFile;
    HDR_PARAM m_HdrParam{};
    Voices VoiceTable{};
    SoundBankCompiler m_SoundBank{VoiceTable, m_nTotalVoiceNo, m_ParamTemplate};
};

extern CMakeUserVoice g_MakeUserVoice;
