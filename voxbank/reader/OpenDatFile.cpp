// Opening a user-voice data file: the voice table back out of its voice
// parameter section, and one WAV file per sample out of its sound bank.
//
// The data file is outside input. Every count, offset and name is checked
// before it is used, so a damaged file is refused with a message instead of
// steering a read past the data or a path out of the folder Samples.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/DataFileFormat.h"

#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <set>

namespace {

using namespace datafile;

constexpr uint32_t kMaxSamples = kMaxVoices * kSlotsPerVoice;

void Fail(const std::string& text) { ShowMessage(text, platform::kBoxError); }

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name from the file becomes a file name inside Samples; anything that
// could name another folder is refused.
bool IsSafeSampleName(const std::string& name) { return !name.empty() && !HasSeparator(name) && name != "." && name != ".."; }

// "kick.wav" -> "kick-2.wav", "kick-3.wav", ... until the name is free.
std::string UniqueName(const std::string& folder, const std::string& name, const std::set<std::string>& taken)
{
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + "-" + std::to_string(n) + ext;
        if (!taken.count(candidate) && !platform::pathExists(folder + candidate))
            return candidate;
    }
}

} // namespace

int CMakeUserVoice::OpenDatFile(std::string datFile)
{
    std::vector<uint8_t> data;
    {
        platform::BinaryFile file;
        if (!file.open(datFile, platform::BinaryFile::Mode::ReadWrite)) {
            Fail("Open dat file failed: " + datFile);
            return 0;
        }
        uint64_t length = file.length();
        if (length < kDataBlockOffset + section::kSize) {
            Fail("The dat file is too short, file maybe damaged: " + datFile);
            return 0;
        }
        try {
            data.resize(length - kDataBlockOffset);
        } catch (const std::bad_alloc&) {
            Fail("Allocate memory failed, maybe the DAT file is too oversize.");
            return 0;
        } catch (const std::length_error&) {
            Fail("Allocate memory failed, maybe the DAT file is too oversize.");
            return 0;
        }
        if (!file.seek(kDataBlockOffset) || !file.readExact(data.data(), data.size())) {
            Fail("Read dat file failed: " + datFile);
            return 0;
        }
    }

    const uint32_t voices = LoadU16(&data[section::kVoiceCount]);
    const uint32_t samples = LoadU16(&data[section::kSampleCount]);
    if (voices > kMaxVoices) {
        Fail("Too many voices in the file, file maybe damaged.");
        return 0;
    }
    m_nTotalVoiceNo = static_cast<int32_t>(voices);
    if (voices == 0) {
        ShowMessage("No one instrument found.", platform::kBoxInformation);
        return 0;
    }
    if (samples > kMaxSamples) {
        Fail("Too many samples in the file, file maybe damaged.");
        return 0;
    }
    m_nTotalSampleNo = static_cast<int32_t>(samples);
    if (samples == 0) {
        ShowMessage("No one sample found.", platform::kBoxInformation);
        return 0;
    }
    const uint32_t soundBankOffset = LoadU32(&data[section::kSoundBankOffset]);
    const uint32_t configureOffset = LoadU32(&data[section::kConfigureOffset]);
    if (kRecordsOffset + uint64_t{kRecordSize} * (voices + samples) > data.size()) {
        Fail("The voice records run past the end of the file, file maybe damaged.");
        return 0;
    }
    if (configureOffset < soundBankOffset) {
        Fail("The configure offset is below the sound bank offset, file maybe damaged.");
        return 0;
    }
    if (configureOffset > data.size()) {
        Fail("The sound bank runs past the end of the file, file maybe damaged.");
        return 0;
    }

    for (uint32_t i = 0; i < voices; ++i) {
        const uint8_t* record = &data[kRecordsOffset + kRecordSize * i];
        VoiceEntry& entry = VoiceTable[i];
        std::memset(entry.szVoiceName, 0, sizeof entry.szVoiceName);
        std::memcpy(entry.szVoiceName, record + voice_record::kName, voice_record::kNameSize);
        if (static_cast<int16_t>(LoadU16(record + voice_record::kVoiceNumber)) != static_cast<int32_t>(i) + 1) {
            Fail("Not continuous voice number, file maybe damaged.");
            return 0;
        }
        entry.nProgramNo = record[voice_record::kProgram];
        entry.nNoteNo = record[voice_record::kNote];
    }

    const std::string samplesFolder = GetModuleFolder() + "Samples/";
    std::vector<std::pair<int, int>> namedSlots;
    for (uint32_t j = 0; j < samples; ++j) {
        const uint8_t* record = &data[kRecordsOffset + kRecordSize * (voices + j)];
        // A record for a voice the file does not have would fill an entry
        // the open never reads back; it is damage as much as one past 528.
        int voiceNumber = LoadU16(record + sample_record::kVoiceNumber);
        if (voiceNumber < 1 || voiceNumber > static_cast<int>(voices)) {
            Fail("Invalid voice number, file maybe damaged.");
            return 0;
        }
        int slotIndex = record[sample_record::kLayout] >> 4;
        if (slotIndex >= kSlotsPerVoice) {
            Fail("Invalid slot index, file maybe damaged.");
            return 0;
        }
        std::string name = TextOf(record + sample_record::kName, sample_record::kNameSize);
        if (!IsSafeSampleName(name)) {
            Fail("Invalid sample name in the dat file: " + name);
            return 0;
        }
        // Only the file name is lower-cased: the folders above it keep the
        // case they have on disk.
        std::string path = samplesFolder + ToLower(name);
        if (!EndsWith(path, ".wav"))
            path += ".wav";
        SampleSlot& slot = VoiceTable[static_cast<size_t>(voiceNumber - 1)].Slots[slotIndex];
        if (path.size() >= sizeof slot.szPath) {
            Fail("The sample path is too long: " + path);
            return 0;
        }
        slot.nBits = 8 * (record[sample_record::kLayout] & 0x0F);
        CopyText(slot.szPath, path);
        slot.nRootKey = record[sample_record::kRootKey];
        slot.nSampleRate = static_cast<int32_t>(LoadU32(record + sample_record::kSampleRate));
        slot.dwSamplePeriod = LoadU32(record + sample_record::kSamplePeriod);
        slot.dwDataSize = LoadU32(record + sample_record::kDataSize);
        slot.nVelLow = record[sample_record::kVelocityLow];
        slot.nVelHi = record[sample_record::kVelocityHigh];
        slot.nVolume = LoadU16(record + sample_record::kVolume);
        slot.nCoarseTune = record[sample_record::kCoarseTune];
        slot.nFineTune = record[sample_record::kFineTune];
        slot.dwPitchFraction = LoadU32(record + sample_record::kPitchFraction);
        namedSlots.emplace_back(voiceNumber - 1, slotIndex);
    }

    const std::string bankPath = GetModuleFolder() + "SoundBank.bin";
    {
        platform::BinaryFile bank;
        if (!bank.open(bankPath, platform::BinaryFile::Mode::CreateReadWrite)) {
            Fail("Create temp soundbank file failed.");
            return 0;
        }
        if (!bank.write(data.data() + soundBankOffset, configureOffset - soundBankOffset)) {
            Fail("Create temp soundbank file failed.");
            return 0;
        }
    }
    data.clear();
    data.shrink_to_fit();

    m_DecompVoiceBin.Reset();
    DeleteFolder(samplesFolder);
    // Only a fresh folder of our own: something that survives the delete (a
    // link, a file) would have the samples written elsewhere or mixed with
    // files that are not this data file's.
    if (!platform::createFolder(samplesFolder)) {
        Fail("Create the samples folder failed: " + samplesFolder);
        return 0;
    }
    m_DecompVoiceBin.m_strOutFolder = samplesFolder;
    if (!m_DecompVoiceBin.DecompVoiceBin(bankPath)) {
        DeleteFolder(samplesFolder);
        Fail("Pick waves from dat file failed.");
        return 0;
    }

    // Decomposer name -> the name it got. Two different samples under one
    // sample name keep both files: the later one gets a free name.
    std::map<std::string, std::string> renamed;
    std::set<std::string> taken;
    std::vector<std::string> waves;
    FindFilesByExt(samplesFolder.c_str(), "wav", waves);
    for (const std::string& wave : waves) {
        std::string folder = GetFolderFromPath(wave.c_str());
        std::string stem;
        GetFileNameFromPath(wave, stem, 0);
        int voiceIndex = -1, slotIndex = -1;
        std::string newName = GetNewSampleName(stem, voiceIndex, slotIndex);
        if (newName.empty()) {
            // A matched voice whose slot holds no sample would fail silently.
            if (voiceIndex >= 0)
                Fail("No sample record for this wave file: " + wave);
            return 0;
        }
        if (taken.count(newName)) {
            newName = UniqueName(folder, newName, taken);
            if ((folder + newName).size() >= sizeof(SampleSlot::szPath)) {
                Fail("The sample path is too long: " + folder + newName);
                return 0;
            }
            CopyText(VoiceTable[static_cast<size_t>(voiceIndex)].Slots[slotIndex].szPath, folder + newName);
        }
        taken.insert(newName);
        renamed[stem] = newName;
        platform::renamePath(wave, folder + newName);
        restore_wav(folder + newName);
        if (!ModifyNewSampleInfo(folder + newName, voiceIndex, slotIndex))
            return 0;
    }

    // Every slot names the file its instrument plays, also a slot that shares
    // a sample with another voice or that lost a name clash.
    for (const auto& [voiceIndex, slotIndex] : namedSlots) {
        const VoiceEntry& entry = VoiceTable[static_cast<size_t>(voiceIndex)];
        SampleSlot& slot = VoiceTable[static_cast<size_t>(voiceIndex)].Slots[slotIndex];
        auto played = renamed.find(m_DecompVoiceBin.SampleOfDrumSplit(entry.nProgramNo, entry.nNoteNo, slotIndex));
        if (played != renamed.end())
            CopyText(slot.szPath, samplesFolder + played->second);
        if (!platform::isRegularFile(slot.szPath)) {
            Fail("The sample is not in the sound bank: " + std::string(slot.szPath));
            return 0;
        }
    }
    return 1;
}

std::string CMakeUserVoice::GetNewSampleName(std::string name, int& voiceIndex, int& slotIndex)
{
    auto invalid = [&name] {
        ShowMessage("Invalid sample name: " + name, platform::kBoxError);
        return std::string();
    };
    if (name.size() < 3 || !EqualsNoCase(name.substr(0, 3), "D_P"))
        return invalid();
    std::string rest = name.substr(3);
    size_t bank = rest.find('B');
    if (bank == std::string::npos)
        return invalid();
    // Numbers convert with 32-bit limits: a text too large for 32 bits
    // saturates instead of wrapping to a small program or split number.
    uint32_t program = StrToUInt(rest.substr(0, bank).c_str());
    if (program > 127)
        return invalid();
    size_t keyStart = rest.find('_', bank);
    if (keyStart == std::string::npos)
        return invalid();
    size_t noteStart = rest.find('_', keyStart + 1);
    if (noteStart == std::string::npos)
        return invalid();
    if (StrToUInt(rest.substr(keyStart + 1, noteStart - keyStart - 1).c_str()) > 127)
        return invalid();
    size_t splitStart = rest.find('_', noteStart + 1);
    if (splitStart == std::string::npos)
        return invalid();
    int note = NoteNameToNumber(rest.substr(noteStart + 1, splitStart - noteStart - 1).c_str());
    if (note == -1)
        return invalid();
    auto split = static_cast<int32_t>(StrToUInt(rest.substr(splitStart + 1).c_str()));
    if (split != 0 && split != 1)
        return invalid();
    slotIndex = split;
    for (int i = 0; i < m_nTotalVoiceNo && i < kMaxVoices; ++i) {
        const VoiceEntry& entry = VoiceTable[static_cast<size_t>(i)];
        if (entry.nProgramNo == static_cast<int32_t>(program) && entry.nNoteNo == note) {
            voiceIndex = i;
            std::string fileName;
            GetFileNameFromPath(std::string(TextOf(entry.Slots[split].szPath)), fileName, 1);
            return fileName;
        }
    }
    return invalid();
}

void CMakeUserVoice::restore_wav(std::string path)
{
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::ReadWrite))
        return;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(file.length());
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!file.seek(0) || !file.readExact(bytes.data(), bytes.size()))
        return;
    // Byte 34 is the low byte of the bits per sample of a canonical header.
    if (bytes.size() <= 34 || bytes[34] != 8)
        return;
    for (size_t at = 31; at + 8 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "data", 4) != 0)
            continue;
        uint64_t size = LoadU32(&bytes[at + 4]);
        uint64_t begin = at + 8;
        uint64_t end = begin + size < bytes.size() ? begin + size : bytes.size();
        // The decomposer copies the bank's signed bytes; WAV wants them offset by 128.
        for (uint64_t i = begin; i < end; ++i)
            bytes[i] = static_cast<uint8_t>(bytes[i] - 128);
        if (file.seek(0))
            file.write(bytes);
        return;
    }
}

int CMakeUserVoice::ModifyNewSampleInfo(std::string path, int voiceIndex, int slotIndex)
{
    const SampleSlot* slot = Slot(voiceIndex, slotIndex);
    platform::RiffFile wave;
    if (!slot || !wave.open(path, platform::RiffFile::Mode::ReadWrite)) {
        Fail("Open the wave file failed: " + path);
        return 0;
    }
    platform::RiffChunk riff, fmt, smpl;
    if (wave.findRiff(platform::FourCC("WAVE"), riff) != platform::RiffStatus::Ok) {
        Fail("It is not a wave format file: " + path);
        return 0;
    }
    platform::RiffStatus status = wave.findChunk(riff, platform::FourCC("fmt "), fmt);
    if (status == platform::RiffStatus::NotFound) {
        Fail("Can't find the fmt chunk: " + path);
        return 0;
    }
    // A PCM format record: tag, channels, rate, bytes per second, block
    // alignment, bits; at most 20 bytes of the chunk are taken.
    uint8_t format[20] = {};
    size_t formatBytes = fmt.size < sizeof format ? fmt.size : sizeof format;
    if (status != platform::RiffStatus::Ok || formatBytes < 16 || !wave.readExact(format, formatBytes)) {
        Fail("Read format chunk failed: " + path);
        return 0;
    }
    uint32_t rate = static_cast<uint32_t>(slot->nSampleRate);
    StoreU32(format + 4, rate);
    StoreU32(format + 8, LoadU16(format + 12) * rate);
    if (!wave.seek(fmt.dataOffset) || !wave.write(format, formatBytes)) {
        Fail("Write format chunk failed: " + path);
        return 0;
    }
    if (wave.ascend(fmt, &riff) != platform::RiffStatus::Ok) {
        Fail("Ascend fmt chunk failed: " + path);
        return 0;
    }

    status = wave.findChunk(riff, platform::FourCC("smpl"), smpl);
    if (status == platform::RiffStatus::NotFound) {
        Fail("Can't find the smpl chunk: " + path);
        return 0;
    }
    // Sample period at 8, MIDI unity note at 12, pitch fraction at 16.
    uint8_t sampler[36] = {};
    size_t samplerBytes = smpl.size < sizeof sampler ? smpl.size : sizeof sampler;
    if (status != platform::RiffStatus::Ok || !wave.readExact(sampler, samplerBytes)) {
        Fail("Read smpl chunk failed: " + path);
        return 0;
    }
    if (samplerBytes == sizeof sampler) {
        StoreU32(sampler + 8, slot->dwSamplePeriod);
        StoreU32(sampler + 12, static_cast<uint32_t>(slot->nRootKey));
        StoreU32(sampler + 16, slot->dwPitchFraction);
        if (!wave.seek(smpl.dataOffset) || !wave.write(sampler, sizeof sampler)) {
            Fail("Write smpl chunk failed: " + path);
            return 0;
        }
    }
    if (wave.ascend(smpl, &riff) != platform::RiffStatus::Ok) {
        Fail("Ascend smpl chunk failed: " + path);
        return 0;
    }
    return 1;
}
