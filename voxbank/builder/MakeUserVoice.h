// CMakeUserVoice: the one object behind every export of libvoxbank. It owns
// the voice table, the sound bank compiler, the layout of the last data
// file built, a WAV reader and a sound bank decomposer; the stages of a
// build are in the files beside this one.
#pragma once

#include "include/voxbank.h"
#include "platform/File.h"
#include "platform/wav/WavReader.h"
#include "voxbank/builder/DataFileBuild.h"
#include "voxbank/builder/DataFileHeader.h"
#include "voxbank/builder/FlashConfig.h"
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
    // One call each to a stage on the object's state, for the voice list
    // fuzzer and the tests that fill the table themselves.
    int ReadLstFile(std::string lstFile);
    int GetAllSampleInfos();
    int WriteDataFile(std::string datFile);

    int32_t m_nTotalVoiceNo = 0;
    int32_t m_nTotalSampleNo = 0;
    ParamTemplate m_ParamTemplate{};
    CDecompVoiceBin m_DecompVoiceBin;
    platform::wav::WavInfoReader m_WavePlay;
    DataBlockLayout m_Layout;
    Voices VoiceTable{};
    SoundBankCompiler m_SoundBank;
};

extern CMakeUserVoice g_MakeUserVoice;
