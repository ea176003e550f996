#include "voxbank/builder/MakeUserVoice.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/StagedFile.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

int32_t g_nFlashVID = 0;
int32_t g_nFlashPID1 = 0;
int32_t g_nFlashPID2 = 0;
int32_t g_nFlashPID3 = 0;

CMakeUserVoice g_MakeUserVoice;

namespace {

constexpr uint8_t kDefaultParamBlock[kParamBlockSize] = {
    0x14, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0-15
    0x7F, 0x00, 0x00, 0x46, 0x00, 0x00, 0x80, 0x64,                                                 // 16-23
    0x3C, 0x00, 0x1E, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0xFF, 0x7F, 0x00, 0x05, 0x00, 0x00, // 24-39
    0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 40-51
    0x00, 0x60, 0x3C, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x7F, 0x7F,                         // 52-63
    0x7F, 0x7F, 0x00, 0x7F, 0xF0, 0x7F, 0x00, 0x00,                                                 // 64-71
    0xF8, 0x00, 0x3C, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x00,             // 72-85
    0x20, 0x1E, 0x00, 0x7F, 0x1E, 0x7F,                                                             // 86-91
};

constexpr uint32_t kFlashVendor = 0xC2;
constexpr uint32_t kFlashDevice1 = 0x227E;
constexpr uint32_t kFlashDevice2 = 0x2222;
constexpr uint32_t kFlashDevice3 = 0x2201;

void ResetSlot(SampleSlot& slot)
{
    std::memset(&slot, 0, sizeof slot);
    slot.nBits = 16;
    slot.nSampleRate = 44100;
    slot.nChannels = 1;
    slot.nVelHi = 127;
    slot.nVolume = 100;
}

// The data file is written under a temporary name beside the target and
// only renamed over it when the build succeeds, so a failed build never
// destroys the previous file nor leaves a partial one. The data block is
// written behind room for the two headers, which the header step fills in
// last; so the block never has to move.
bool CreateStagedDataFile(platform::StagedFile& staged)
{
    if (!staged.create() || !staged.file.writeZeros(datafile::kDataBlockOffset))
        return false;
    staged.file.setOrigin(datafile::kDataBlockOffset);
    return true;
}

// The existing file among the build's inputs that the target names, or
// empty: writing the data file over it would destroy what is being read.
std::string InputAt(const std::string& target, const std::array<VoiceEntry, kMaxVoices>& voices,
                    const std::string& configureFile)
{
    std::vector<std::string> inputs{GetModuleFolder() + "Flash/database.dat", configureFile};
    for (const VoiceEntry& entry : voices)
        for (const SampleSlot& slot : entry.Slots)
            if (slot.szPath[0])
                inputs.push_back(TextOf(slot.szPath));
    for (const std::string& input : inputs)
        if (!input.empty() && platform::isSameFile(target, input))
            return input;
    return {};
}

void ShowOutputIsInput(const std::string& datFile, const std::string& input)
{
    ShowMessage("The data file would overwrite an input of the build: " + datFile + " is " + input,
                platform::kBoxError);
}

// Section checksum (data offsets 128 to the end) and the two offsets, patched
// into the section header of the finished data block. The block is summed as
// it streams by, so the build never holds the whole file in memory.
bool PatchSectionHeader(platform::BinaryFile& file, uint32_t soundBankOffset, uint32_t configureOffset)
{
    const uint64_t length = file.length();
    uint32_t sum = 0;
    if (length < datafile::section::kSize ||
        !ByteSumOfFile(file, datafile::section::kSize, length - datafile::section::kSize, sum))
        return false;
    uint8_t field[4];
    StoreU16(field, static_cast<uint16_t>(sum));
    bool ok = file.seek(datafile::section::kChecksum) && file.write(field, 2);
    StoreU32(field, soundBankOffset);
    ok = ok && file.seek(datafile::section::kSoundBankOffset) && file.write(field, 4);
    StoreU32(field, configureOffset);
    ok = ok && file.seek(datafile::section::kConfigureOffset) && file.write(field, 4);
    return ok && file.seek(0);
}

} // namespace

CMakeUserVoice::CMakeUserVoice() { Init(); }

CMakeUserVoice::~CMakeUserVoice() = default;

void CMakeUserVoice::Init()
{
    m_nTotalVoiceNo = 0;
    m_nTotalSampleNo = 0;
    m_dwSoundBankOffset = m_dwConfigureOffset = m_dwConfigureSize = 0;
    for (size_t i = 0; i < VoiceTable.size(); ++i) {
        VoiceEntry& entry = VoiceTable[i];
        std::memset(entry.szGroupName, 0, sizeof entry.szGroupName);
        std::memset(entry.szVoiceName, 0, sizeof entry.szVoiceName);
        std::memset(entry.szInsFilePath, 0, sizeof entry.szInsFilePath);
        entry.nVoiceNo = static_cast<int32_t>(i) + 1;
        entry.nProgramNo = 94;
        entry.nNoteNo = 21;
        for (SampleSlot& slot : entry.Slots)
            ResetSlot(slot);
    }
    std::memcpy(m_ParamTemplate, kDefaultParamBlock, sizeof m_ParamTemplate);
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
    if (!platform::pathExists(lstFile)) {
        ShowMessage("Can't find the LST file", platform::kBoxError);
        return 0;
    }
    if (platform::isSameFile(datFile, lstFile)) {
        ShowOutputIsInput(datFile, lstFile);
        return 0;
    }
    Init();
    if (!ReadLstFile(lstFile)) {
        ShowAppMessage("ReadLstFile error");
        return 0;
    }
    return WriteDataFile(datFile);
}

int CMakeUserVoice::WriteDataFile(std::string datFile)
{
    if (platform::pathExists(datFile)) {
        const std::string input = InputAt(
            datFile, VoiceTable, GetConfigureFileByID(kFlashVendor, kFlashDevice1, kFlashDevice2, kFlashDevice3));
        if (!input.empty()) {
            ShowOutputIsInput(datFile, input);
            return 0;
        }
    }
    platform::StagedFile staged(datFile, ".voxbank-");
    if (!CreateStagedDataFile(staged)) {
        ShowMessage("Create user voice file failed", platform::kBoxError);
        return 0;
    }
    platform::BinaryFile& file = staged.file;
    if (!GetAllSampleInfos())
        return 0;
    if (!WriteVoiceParams(datFile, file)) {
        ShowAppMessage("WriteVoiceParams error");
        return 0;
    }
    m_dwSoundBankOffset = static_cast<uint32_t>(file.position());
    if (!WriteSoundBank(file)) {
        ShowAppMessage("WriteSoundBank error");
        return 0;
    }
    if (!FinishDataFile(file, datFile))
        return 0;
    if (!staged.commit()) {
        ShowMessage("Create user voice file failed", platform::kBoxError);
        return 0;
    }
    return 1;
}

int CMakeUserVoice::FinishDataFile(platform::BinaryFile& file, std::string datFile)
{
    m_dwConfigureOffset = static_cast<uint32_t>(file.position());
    g_nFlashVID = kFlashVendor;
    g_nFlashPID1 = kFlashDevice1;
    g_nFlashPID2 = kFlashDevice2;
    g_nFlashPID3 = kFlashDevice3;
    m_strConfigureFile = GetConfigureFileByID(kFlashVendor, kFlashDevice1, kFlashDevice2, kFlashDevice3);
    if (m_strConfigureFile.empty()) {
        ShowMessage("You must connect your device at least once. Then you can get the flash information and make the "
                    "user voice.",
                    platform::kBoxInformation);
        return 0;
    }
    if (!WriteConfigureFile(file, m_strConfigureFile)) {
        ShowAppMessage("WriteConfigureFile error!");
        return 0;
    }
    m_dwConfigureSize = static_cast<uint32_t>(file.position() - m_dwConfigureOffset);
    if (!PatchSectionHeader(file, m_dwSoundBankOffset, m_dwConfigureOffset)) {
        ShowMessage("Write user voice file failed: " + datFile, platform::kBoxError);
        return 0;
    }
    // The name the caller asked for, never the staging name.
    m_strDatFile = datFile;
    if (!AddHdrInfo(file)) {
        ShowMessage("Add header information failed.", platform::kBoxError);
        return 0;
    }
    return 1;
}
