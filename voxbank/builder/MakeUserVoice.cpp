#include "voxbank/builder/MakeUserVoice.h"

#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/VoiceNumbering.h"

#include <cstdint>
#include <cstring>

CMakeUserVoice g_MakeUserVoice;

namespace {

void ResetSlot(SampleSlot& slot)
{
    std::memset(&slot, 0, sizeof slot);
    slot.nBits = 16;
    slot.nSampleRate = 44100;
    slot.nChannels = 1;
    slot.nVelHi = 127;
    slot.nVolume = 100;
}

} // namespace

CMakeUserVoice::CMakeUserVoice() { Init(); }

CMakeUserVoice::~CMakeUserVoice() = default;

void CMakeUserVoice::Init()
{
    m_nTotalVoiceNo = 0;
    m_nTotalSampleNo = 0;
    m_Layout.soundBankOffset = m_Layout.configureOffset = m_Layout.configureSize = 0;
    for (size_t i = 0; i < VoiceTable.size(); ++i) {
        VoiceEntry& entry = VoiceTable[i];
        std::memset(entry.szGroupName, 0, sizeof entry.szGroupName);
        std::memset(entry.szVoiceName, 0, sizeof entry.szVoiceName);
        std::memset(entry.szInsFilePath, 0, sizeof entry.szInsFilePath);
        entry.nVoiceNo = static_cast<int32_t>(i) + 1;
        entry.nProgramNo = voice_numbering::kFirstProgram;
        entry.nNoteNo = voice_numbering::kFirstNote;
        for (SampleSlot& slot : entry.Slots)
            ResetSlot(slot);
    }
    std::memcpy(m_ParamTemplate, instrument::param_block::kDefault, sizeof m_ParamTemplate);
    m_SoundBank.Reset();
}

void CMakeUserVoice::Release() { m_SoundBank.FreeSampleList(); }

int CMakeUserVoice::GetTotalVoiceNo() { return m_nTotalVoiceNo; }

int CMakeUserVoice::GetTotalSampleNo() { return m_nTotalSampleNo; }

void CMakeUserVoice::RepeatWrite(platform::BinaryFile& file, int count)
{
    const uint8_t zero = 0;
    for (int i = 0; i < count; ++i)
        file.write(&zero, 1);
}

const VoiceEntry* CMakeUserVoice::Voice(int voiceIndex) const
{
    if (voiceIndex < 0 || voiceIndex >= kMaxVoices)
        return nullptr;
    return &VoiceTable[static_cast<size_t>(voiceIndex)];
}

const SampleSlot* CMakeUserVoice::Slot(int voiceIndex, int slotIndex) const
{
    const VoiceEntry* entry = Voice(voiceIndex);
    if (!entry || slotIndex < 0 || slotIndex >= kSlotsPerVoice)
        return nullptr;
    return &entry->Slots[slotIndex];
}

int CMakeUserVoice::MakeUserVoice(std::string datFile, std::string lstFile)
{
    if (!CheckBuildPaths(datFile, lstFile))
        return 0;
    Init();
    if (!ReadBuildList(lstFile, VoiceTable, m_nTotalVoiceNo, m_nTotalSampleNo))
        return 0;
    return WriteDataFile(datFile);
}
