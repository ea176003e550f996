// MakeInstrumentFile: one voice of the voice table becomes one instrument
// file in the work folder.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/SoundBankFormat.h"

#include <cstdio>
#include <cstring>

using namespace soundbank;

namespace {

// The file is named after the voice. Separators are replaced so that a voice
// name can never reach outside the work folder, and a name an earlier voice
// of this build already took gets a number, so no voice overwrites another's
// instrument file.
std::string InstrumentPathFor(const std::array<VoiceEntry, kMaxVoices>& table, int voiceIndex)
{
    std::string stem = TextOf(table[static_cast<size_t>(voiceIndex)].szVoiceName);
    for (char& c : stem)
        if (c == '/' || c == '\\')
            c = '_';
    std::string folder = WorkFolder() + "/";
    std::string path = folder + stem + ".a2i";
    for (int suffix = 2;; ++suffix) {
        bool taken = false;
        for (int i = 0; i < voiceIndex && !taken; ++i)
            taken = EqualsNoCase(TextOf(table[static_cast<size_t>(i)].szInsFilePath), path);
        if (!taken)
            return path;
        path = folder + stem + "-" + std::to_string(suffix) + ".a2i";
    }
}

uint16_t PanWordOf(const std::string& sampleName)
{
    std::string lower = ToLower(sampleName);
    auto endsWith = [&](const char* tail) { return lower.size() >= 2 && lower.compare(lower.size() - 2, 2, tail) == 0; };
    if (endsWith("_l"))
        return 0x7F00;
    if (endsWith("_r"))
        return 0x007F;
    return 0x7F7F;
}

} // namespace

int CMakeUserVoice::MakeInstrumentFile(int voiceIndex, const std::vector<std::string>& samplePaths)
{
    if (voiceIndex < 0 || voiceIndex >= kMaxVoices) {
        ShowMessage("The number of user voice is out of range.", platform::kBoxError);
        return 0;
    }
    VoiceEntry& voice = VoiceTable[static_cast<size_t>(voiceIndex)];
    std::string insPath = InstrumentPathFor(VoiceTable, voiceIndex);
    std::string displayName = FileTitleOf(insPath);

    if (samplePaths.empty()) {
        ShowMessage("Not find samples in this instrument: " + displayName, platform::kBoxError);
        return 0;
    }
    if (samplePaths.size() > kSlotsPerVoice) {
        ShowMessage("Too many samples in this instrument: " + displayName, platform::kBoxError);
        return 0;
    }
    if (insPath.size() >= sizeof voice.szInsFilePath) {
        ShowMessage("The path of the instrument file is too long: " + insPath, platform::kBoxError);
        return 0;
    }
    platform::BinaryFile file;
    if (!file.open(insPath, platform::BinaryFile::Mode::CreateReadWrite)) {
        ShowMessage("Create instrument file failed: " + displayName, platform::kBoxError);
        return 0;
    }
    CopyText(voice.szInsFilePath, insPath);

    const size_t n = samplePaths.size();
    for (size_t j = 1; j < n; ++j) {
        if (!EqualsNoCase(FolderOf(samplePaths[j]), FolderOf(samplePaths[j - 1]))) {
            file.close();
            ShowMessage("The samples must be together: " + displayName, platform::kBoxInformation);
            return 0;
        }
    }
    std::string folder = FolderOf(samplePaths[n - 1]);
    if (folder.size() >= instrument::header::kFolderSize) {
        ShowMessage("The sample folder is too long: " + folder, platform::kBoxError);
        return 0;
    }

    std::vector<uint8_t> bytes;
    bytes.reserve(instrument::SplitTableOffset(n) + n * (instrument::split_record::kSize + kParamBlockSize));
    instrument::AppendHeader(bytes, folder, n);

    std::vector<std::string> names;
    for (size_t j = 0; j < n; ++j) {
        const SampleSlot& slot = voice.Slots[j];
        std::string name = FileTitleOf(samplePaths[j]);
        if (name.size() >= instrument::wave_record::kNameSize) {
            ShowMessage("The sample name is too long: " + samplePaths[j], platform::kBoxError);
            return 0;
        }
        // Only 8 and 16 bits can be stored; anything else would also make
        // the frame count below meaningless.
        if (slot.nBits != 8 && slot.nBits != 16) {
            char text[64];
            std::snprintf(text, sizeof text, "Invalid sample bits(%d bits): ", slot.nBits);
            ShowMessage(text + samplePaths[j], platform::kBoxError);
            return 0;
        }
        uint32_t bytesPerSample = static_cast<uint32_t>(slot.nBits / 8);
        uint32_t frames = slot.dwDataSize / bytesPerSample;
        if (frames == 0) {
            ShowMessage("The sample has no audio data: " + samplePaths[j], platform::kBoxError);
            return 0;
        }
        instrument::WaveRecord wave;
        wave.name = name;
        wave.bytesPerSample = static_cast<uint8_t>(bytesPerSample);
        wave.loopStart = wave.loopEnd = frames - 1;
        wave.sampleRate = static_cast<uint32_t>(slot.nSampleRate);
        instrument::AppendWaveRecord(bytes, wave);
        names.push_back(name);
    }

    bytes.insert(bytes.end(), instrument::kParamMark, instrument::kParamMark + instrument::kParamMarkSize);
    for (size_t j = 0; j < n; ++j) {
        const SampleSlot& slot = voice.Slots[j];
        // Block words count from the split table: the table's 3 n words come first.
        auto blockWord = static_cast<uint16_t>(j * (kParamBlockSize / 2) + n * instrument::split_record::kSize / 2);
        instrument::AppendSplitRecord(bytes, static_cast<uint8_t>(slot.nVelLow), j + 1 == n,
                                      static_cast<uint8_t>(slot.nVelHi), blockWord);
    }
    for (size_t j = 0; j < n; ++j) {
        const SampleSlot& slot = voice.Slots[j];
        uint8_t block[kParamBlockSize];
        std::memcpy(block, m_ParamTemplate, sizeof block);
        block[instrument::param_block::kVolume] = static_cast<uint8_t>(slot.nVolume);
        uint32_t coarse = static_cast<uint32_t>(slot.nCoarseTune) & 0xFF;
        uint32_t fine = static_cast<uint32_t>(slot.nFineTune) * 2;
        StoreU16(block + instrument::param_block::kTuning, static_cast<uint16_t>((coarse << 8) | fine));
        StoreU16(block + instrument::param_block::kPan, PanWordOf(names[j]));
        bytes.insert(bytes.end(), block, block + sizeof block);
    }

    if (!file.write(bytes)) {
        ShowMessage("Write the instrument file failed: " + insPath, platform::kBoxError);
        return 0;
    }
    return 1;
}
