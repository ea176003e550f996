// The instrument table stage: one voice of the voice table becomes one
// instrument image, one instrument file in the work folder and one record.
#include "voxbank/soundbank/InstrumentTableStage.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

using namespace soundbank;

namespace {

// The file is named after the voice. Separators are replaced so that a voice
// name can never reach outside the work folder, and a name an earlier voice
// of this build already took (taken holds them in lower case) gets a number,
// so no voice overwrites another's instrument file.
std::string InstrumentPathFor(const VoiceEntry& voice, const std::unordered_set<std::string>& taken)
{
    std::string stem = TextOf(voice.szVoiceName);
    for (char& c : stem)
        if (c == '/' || c == '\\')
            c = '_';
    std::string folder = WorkFolder() + "/";
    std::string path = folder + stem + ".a2i";
    for (int suffix = 2; taken.count(ToLower(path)) != 0; ++suffix)
        path = folder + stem + "-" + std::to_string(suffix) + ".a2i";
    return path;
}

uint16_t PanWordOf(const std::string& sampleName)
{
    std::string lower = ToLower(sampleName);
    auto endsWith = [&](const char* tail) {
        return lower.size() >= 2 && lower.compare(lower.size() - 2, 2, tail) == 0;
    };
    if (endsWith("_l"))
        return 0x7F00;
    if (endsWith("_r"))
        return 0x007F;
    return 0x7F7F;
}

// The samples of one instrument must share a folder, which must fit the header.
bool SampleFolderOf(const std::vector<std::string>& samplePaths, const std::string& displayName, std::string& folder)
{
    for (size_t j = 1; j < samplePaths.size(); ++j) {
        if (!EqualsNoCase(FolderOf(samplePaths[j]), FolderOf(samplePaths[j - 1])))
            return ReportNotice("The samples must be together: " + displayName);
    }
    folder = FolderOf(samplePaths.back());
    if (folder.size() >= instrument::header::kFolderSize)
        return ReportError("The sample folder is too long: " + folder);
    return true;
}

bool AppendWaveRecordOf(std::vector<uint8_t>& bytes, const SampleSlot& slot, const std::string& samplePath,
                        std::string& name)
{
    name = FileTitleOf(samplePath);
    if (name.size() >= instrument::wave_record::kNameSize)
        return ReportError("The sample name is too long: " + samplePath);
    // Only 8 and 16 bits can be stored; anything else would also make the
    // frame count below meaningless.
    if (slot.nBits != 8 && slot.nBits != 16) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid sample bits(%d bits): ", slot.nBits);
        return ReportError(text + samplePath);
    }
    uint32_t bytesPerSample = static_cast<uint32_t>(slot.nBits / 8);
    uint32_t frames = slot.dwDataSize / bytesPerSample;
    if (frames == 0)
        return ReportError("The sample has no audio data: " + samplePath);
    instrument::WaveRecord wave;
    wave.name = name;
    wave.bytesPerSample = static_cast<uint8_t>(bytesPerSample);
    wave.loopStart = wave.loopEnd = frames - 1;
    wave.sampleRate = static_cast<uint32_t>(slot.nSampleRate);
    instrument::AppendWaveRecord(bytes, wave);
    return true;
}

void AppendSplitTable(std::vector<uint8_t>& bytes, const VoiceEntry& voice, size_t n)
{
    for (size_t j = 0; j < n; ++j) {
        const SampleSlot& slot = voice.Slots[j];
        // Block words count from the split table: the table's 3 n words come first.
        auto blockWord = static_cast<uint16_t>(j * (kParamBlockSize / 2) + n * instrument::split_record::kSize / 2);
        instrument::AppendSplitRecord(bytes, static_cast<uint8_t>(slot.nVelLow), j + 1 == n,
                                      static_cast<uint8_t>(slot.nVelHi), blockWord);
    }
}

void AppendParamBlock(std::vector<uint8_t>& bytes, const ParamTemplate& paramTemplate, const SampleSlot& slot,
                      const std::string& sampleName)
{
    uint8_t block[kParamBlockSize];
    std::memcpy(block, paramTemplate, sizeof block);
    // The list reader keeps the volume within its byte and the tuning
    // procedure the fine tune within 0 to 127.
    const instrument::Tuning tuning{static_cast<uint8_t>(slot.nCoarseTune), static_cast<uint8_t>(slot.nFineTune)};
    instrument::StoreSoundValues(block, {static_cast<uint8_t>(slot.nVolume), tuning, PanWordOf(sampleName)});
    bytes.insert(bytes.end(), block, block + sizeof block);
}

int InstrumentBytesOf(const VoiceEntry& voice, const ParamTemplate& paramTemplate,
                      const std::vector<std::string>& samplePaths, const std::string& displayName,
                      std::vector<uint8_t>& bytes)
{
    std::string folder;
    if (!SampleFolderOf(samplePaths, displayName, folder))
        return 0;
    const size_t n = samplePaths.size();
    bytes.reserve(instrument::SplitTableOffset(n) + n * (instrument::split_record::kSize + kParamBlockSize));
    instrument::AppendHeader(bytes, folder, n);
    std::vector<std::string> names(n);
    for (size_t j = 0; j < n; ++j)
        if (!AppendWaveRecordOf(bytes, voice.Slots[j], samplePaths[j], names[j]))
            return 0;
    bytes.insert(bytes.end(), instrument::kParamMark, instrument::kParamMark + instrument::kParamMarkSize);
    AppendSplitTable(bytes, voice, n);
    for (size_t j = 0; j < n; ++j)
        AppendParamBlock(bytes, paramTemplate, voice.Slots[j], names[j]);
    return 1;
}

} // namespace

// The files themselves are written while the samples are written.
int InstrumentTableStage::MakeInstrument(std::span<const VoiceEntry> voices, const ParamTemplate& paramTemplate,
                                         int voiceIndex, const std::vector<std::string>& samplePaths,
                                         std::unordered_set<std::string>& taken)
{
    if (voiceIndex < 0 || voiceIndex >= kMaxVoices || static_cast<size_t>(voiceIndex) >= voices.size())
        return ReportError("The number of user voice is out of range.");
    const VoiceEntry& voice = voices[static_cast<size_t>(voiceIndex)];
    std::string insPath = InstrumentPathFor(voice, taken);
    std::string displayName = FileTitleOf(insPath);
    if (samplePaths.empty())
        return ReportError("Not find samples in this instrument: " + displayName);
    if (samplePaths.size() > kSlotsPerVoice)
        return ReportError("Too many samples in this instrument: " + displayName);
    if (insPath.size() >= sizeof voice.szInsFilePath)
        return ReportError("The path of the instrument file is too long: " + insPath);
    taken.insert(ToLower(insPath));
    std::vector<uint8_t> bytes;
    if (!InstrumentBytesOf(voice, paramTemplate, samplePaths, displayName, bytes))
        return 0;
    // Every block is written at the template's size, so its layout is known
    // as made; flags that give blocks another size would misplace them all.
    if (2 * instrument::ParamBlockWords(paramTemplate[instrument::param_block::kFlags]) != kParamBlockSize)
        return ReportError("The instrument file is damaged: " + insPath);
    return KeepInstrumentImage(voiceIndex, {insPath, std::move(bytes), instrument::BuiltLayout(samplePaths.size())});
}

int InstrumentTableStage::KeepInstrumentImage(int voiceIndex, InstrumentImage image)
{
    if (m_table.images.size() <= static_cast<size_t>(voiceIndex))
        m_table.images.resize(static_cast<size_t>(voiceIndex) + 1);
    m_table.images[static_cast<size_t>(voiceIndex)] = std::move(image);
    return 1;
}

int InstrumentTableStage::MakeInstrumentFiles(std::span<const VoiceEntry> voices, const ParamTemplate& paramTemplate)
{
    if (voices.size() > static_cast<size_t>(kMaxVoices))
        return ReportError("The number of user voice is out of range.");
    m_table.images.clear();
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < voices.size(); ++i) {
        std::vector<std::string> paths;
        for (const SampleSlot& slot : voices[i].Slots) {
            if (!slot.szPath[0])
                break;
            paths.push_back(TextOf(slot.szPath));
        }
        if (!MakeInstrument(voices, paramTemplate, static_cast<int>(i), paths, taken))
            return 0;
    }
    return 1;
}

void InstrumentTableStage::FillInstrumentTable(std::span<const VoiceEntry> voices, const GroupPlan& groups)
{
    const auto count = static_cast<int32_t>(std::min(voices.size(), m_table.records.size()));
    m_table.normalCount = 0;
    m_table.drumsetCount = count;
    m_table.groupCount = (count + kVoicesPerGroup - 1) / kVoicesPerGroup;
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const VoiceEntry& voice = voices[i];
        INS_INFO& record = m_table.records[i];
        CopyText(record.szInsFilePath, i < m_table.images.size() ? m_table.images[i].path : std::string());
        std::memcpy(record.szGroupName, voice.szGroupName, sizeof record.szGroupName);
        record.nProgramNo = voice.nProgramNo;
        record.nNoteNo = voice.nNoteNo;
        record.nBankLo = record.nBankHi = 0;
        record.nExclusiveNo = -1;
        record.dwInsOffset = record.dwDrumsetOffset = 0;
    }
    for (const GroupStart& start : groups) {
        if (start.voice >= static_cast<size_t>(count))
            continue;
        INS_INFO& record = m_table.records[start.voice];
        CopyText(record.szGroupName, start.name);
        record.nProgramNo = start.program;
    }
}
