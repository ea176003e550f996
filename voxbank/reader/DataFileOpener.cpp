// Opening a user-voice data file: the voice table back out of its voice
// parameter section, and one WAV file per sample out of its sound bank.
//
// The data file is outside input. Every count, offset and name is checked
// before it is used, so a damaged file is refused with a message instead of
// steering a read past the data or a path out of the folder Samples.
#include "voxbank/reader/DataFileOpener.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/DataFileFormat.h"
#include "voxbank/soundbank/WorkFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <map>
#include <new>
#include <stdexcept>
#include <set>

namespace {

using namespace datafile;

constexpr uint32_t kMaxSamples = kMaxVoices * kSlotsPerVoice;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name from the file becomes a file name inside Samples; anything that
// could name another folder is refused.
bool IsSafeSampleName(const std::string& name) { return !name.empty() && !HasSeparator(name) && name != "." && name != ".."; }

bool IsControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A control character in a file name would reach every terminal that lists
// Samples; the message shows it as \xNN for the same reason.
bool HasControlCharacter(const std::string& name)
{
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return IsControlCharacter(static_cast<unsigned char>(c)); });
}

std::string EscapedControls(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (IsControlCharacter(static_cast<unsigned char>(c))) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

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

// The data file from its data block on, read whole.
bool ReadDataBlock(const std::string& datFile, std::vector<uint8_t>& data)
{
    platform::BinaryFile file;
    // Opening never changes the data file, so a read-only file or mount opens.
    if (!file.open(datFile, platform::BinaryFile::Mode::Read))
        return ReportError("Open dat file failed: " + datFile);
    uint64_t length = file.length();
    if (length < kDataBlockOffset + section::kSize)
        return ReportError("The dat file is too short, file maybe damaged: " + datFile);
    try {
        data.resize(length - kDataBlockOffset);
    } catch (const std::bad_alloc&) {
        return ReportError("Allocate memory failed, maybe the DAT file is too oversize.");
    } catch (const std::length_error&) {
        return ReportError("Allocate memory failed, maybe the DAT file is too oversize.");
    }
    if (!file.seek(kDataBlockOffset) || !file.readExact(data.data(), data.size()))
        return ReportError("Read dat file failed: " + datFile);
    return true;
}

// The counts and offsets of the section header, checked against the data.
struct SectionFacts {
    uint32_t voices = 0;
    uint32_t samples = 0;
    uint32_t soundBankOffset = 0;
    uint32_t configureOffset = 0;
};

// Counts are stored as soon as they are known to be in range: a caller sees
// them even when a later check refuses the file.
bool ReadSectionHeader(const std::vector<uint8_t>& data, SectionFacts& facts, int32_t& voiceCount,
                       int32_t& sampleCount)
{
    facts.voices = LoadU16(&data[section::kVoiceCount]);
    facts.samples = LoadU16(&data[section::kSampleCount]);
    if (facts.voices > kMaxVoices)
        return ReportError("Too many voices in the file, file maybe damaged.");
    voiceCount = static_cast<int32_t>(facts.voices);
    if (facts.voices == 0)
        return ReportNotice("No one instrument found.");
    if (facts.samples > kMaxSamples)
        return ReportError("Too many samples in the file, file maybe damaged.");
    sampleCount = static_cast<int32_t>(facts.samples);
    if (facts.samples == 0)
        return ReportNotice("No one sample found.");
    facts.soundBankOffset = LoadU32(&data[section::kSoundBankOffset]);
    facts.configureOffset = LoadU32(&data[section::kConfigureOffset]);
    if (kRecordsOffset + uint64_t{kRecordSize} * (facts.voices + facts.samples) > data.size())
        return ReportError("The voice records run past the end of the file, file maybe damaged.");
    if (facts.configureOffset < facts.soundBankOffset)
        return ReportError("The configure offset is below the sound bank offset, file maybe damaged.");
    if (facts.configureOffset > data.size())
        return ReportError("The sound bank runs past the end of the file, file maybe damaged.");
    return true;
}

bool ReadVoiceRecords(const std::vector<uint8_t>& data, uint32_t voices, Voices& table)
{
    for (uint32_t i = 0; i < voices; ++i) {
        const uint8_t* record = &data[kRecordsOffset + kRecordSize * i];
        VoiceEntry& entry = table[i];
        std::memset(entry.szVoiceName, 0, sizeof entry.szVoiceName);
        std::memcpy(entry.szVoiceName, record + voice_record::kName, voice_record::kNameSize);
        if (static_cast<int16_t>(LoadU16(record + voice_record::kVoiceNumber)) != static_cast<int32_t>(i) + 1)
            return ReportError("Not continuous voice number, file maybe damaged.");
        entry.nProgramNo = record[voice_record::kProgram];
        entry.nNoteNo = record[voice_record::kNote];
    }
    return true;
}

void FillSlot(const uint8_t* record, const std::string& path, SampleSlot& slot)
{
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
}

using SlotList = std::vector<std::pair<int, int>>; // voice index, slot index

// Fills the slots the sample records name; namedSlots lists them in record order.
bool ReadSampleRecords(const std::vector<uint8_t>& data, const SectionFacts& facts, const std::string& samplesFolder,
                       Voices& table, SlotList& namedSlots)
{
    for (uint32_t j = 0; j < facts.samples; ++j) {
        const uint8_t* record = &data[kRecordsOffset + kRecordSize * (facts.voices + j)];
        // A record for a voice the file does not have would fill an entry
        // the open never reads back; it is damage as much as one past 528.
        int voiceNumber = LoadU16(record + sample_record::kVoiceNumber);
        if (voiceNumber < 1 || voiceNumber > static_cast<int>(facts.voices))
            return ReportError("Invalid voice number, file maybe damaged.");
        int slotIndex = record[sample_record::kLayout] >> 4;
        if (slotIndex >= kSlotsPerVoice)
            return ReportError("Invalid slot index, file maybe damaged.");
        std::string name = TextOf(record + sample_record::kName, sample_record::kNameSize);
        if (HasControlCharacter(name))
            return ReportError("Invalid sample name in the dat file, it holds a control character: " +
                               EscapedControls(name));
        if (!IsSafeSampleName(name))
            return ReportError("Invalid sample name in the dat file: " + name);
        // Only the file name is lower-cased: the folders above it keep the
        // case they have on disk.
        std::string path = samplesFolder + ToLower(name);
        if (!EndsWith(path, ".wav"))
            path += ".wav";
        SampleSlot& slot = table[static_cast<size_t>(voiceNumber - 1)].Slots[slotIndex];
        if (path.size() >= sizeof slot.szPath)
            return ReportError("The sample path is too long: " + path);
        FillSlot(record, path, slot);
        namedSlots.emplace_back(voiceNumber - 1, slotIndex);
    }
    return true;
}

// The sound bank part of the data, for the decomposer and for hosts.
bool WriteSoundBankCopy(const std::vector<uint8_t>& data, const SectionFacts& facts, const std::string& bankPath)
{
    platform::BinaryFile bank;
    if (!bank.open(bankPath, platform::BinaryFile::Mode::CreateReadWrite) ||
        !bank.write(data.data() + facts.soundBankOffset, facts.configureOffset - facts.soundBankOffset)) {
        return ReportError("Create temp soundbank file failed.");
    }
    return true;
}

} // namespace

namespace {

// The previous Samples/ goes only once the new one is complete: its files
// are built in a folder beside it and swapped in at the end.
std::string StagingFolderOf(const std::string& samplesFolder)
{
    return FolderOf(samplesFolder.substr(0, samplesFolder.size() - 1)) + ".Samples.partial/";
}

// What stands at Samples/ may be replaced: nothing, or a folder of its own
// (a link or a file there is not ours to replace).
bool SamplesFolderReplaceable(const std::string& samplesFolder)
{
    const std::string path = samplesFolder.substr(0, samplesFolder.size() - 1);
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISDIR(info.st_mode);
}

// Old folder aside, new one in, old one removed.
bool SwapInSamples(const std::string& stagingFolder, const std::string& samplesFolder)
{
    // Every path is made before the first rename: from there on nothing may
    // allocate until both folders stand where they should.
    const std::string current = samplesFolder.substr(0, samplesFolder.size() - 1);
    const std::string previous = FolderOf(current) + ".Samples.previous";
    const std::string staged = stagingFolder.substr(0, stagingFolder.size() - 1);
    DeleteFolder(previous);
    const bool hadPrevious = platform::pathExists(current);
    if (hadPrevious && !platform::renamePath(current, previous))
        return false;
    if (!platform::renamePath(staged, current)) {
        if (hadPrevious)
            platform::renamePath(previous, current);
        return false;
    }
    if (hadPrevious)
        DeleteFolder(previous);
    return true;
}

} // namespace

int DataFileOpener::Open(const std::string& datFile)
{
    // SoundBank.bin, Error.txt and the staging folder have fixed names in the
    // application folder: a second open, or a build, would work on the same
    // files at once. They take the same lock and the later one stops.
    platform::FileLock lock;
    const std::string lockFile = soundbank::LockFile();
    switch (lock.tryLock(lockFile)) {
    case platform::FileLock::Result::Locked:
        break;
    case platform::FileLock::Result::Busy:
        return ReportError("Another open or build is using the application folder: " + GetModuleFolder());
    case platform::FileLock::Result::Failed:
        return ReportError("Create the lock file failed: " + lockFile);
    }
    return OpenLocked(datFile);
}

int DataFileOpener::OpenLocked(const std::string& datFile)
{
    const std::string samplesFolder = GetModuleFolder() + "Samples/";
    const std::string stagingFolder = StagingFolderOf(samplesFolder);
    const std::string bankPath = GetModuleFolder() + "SoundBank.bin";
    SlotList namedSlots;
    {
        std::vector<uint8_t> data;
        SectionFacts facts;
        if (!ReadDataBlock(datFile, data) || !ReadSectionHeader(data, facts, m_voiceCount, m_sampleCount) ||
            !ReadVoiceRecords(data, facts.voices, m_voices) ||
            !ReadSampleRecords(data, facts, samplesFolder, m_voices, namedSlots) ||
            !WriteSoundBankCopy(data, facts, bankPath))
            return 0;
    }
    if (!SamplesFolderReplaceable(samplesFolder))
        return ReportError("Create the samples folder failed: " + samplesFolder);
    if (!DecomposeIntoSamples(bankPath, stagingFolder, samplesFolder))
        return 0;
    std::map<std::string, std::string> renamed;
    if (!NameSampleFiles(stagingFolder, samplesFolder, renamed)) {
        DeleteFolder(stagingFolder);
        return 0;
    }
    if (!SwapInSamples(stagingFolder, samplesFolder)) {
        DeleteFolder(stagingFolder);
        return ReportError("Create the samples folder failed: " + samplesFolder);
    }
    return PointSlotsAtTheirFiles(samplesFolder, namedSlots, renamed);
}

int DataFileOpener::DecomposeIntoSamples(const std::string& bankPath, const std::string& stagingFolder,
                                         const std::string& samplesFolder)
{
    m_decomposer.Reset();
    DeleteFolder(stagingFolder);
    // Only a fresh folder of our own: something that survives the delete (a
    // link, a file) would have the samples written elsewhere or mixed with
    // files that are not this data file's.
    if (!platform::createFolder(stagingFolder))
        return ReportError("Create the samples folder failed: " + samplesFolder);
    m_decomposer.m_strOutFolder = stagingFolder;
    m_decomposer.m_strNamedFolder = samplesFolder;
    if (!m_decomposer.DecompVoiceBin(bankPath)) {
        DeleteFolder(stagingFolder);
        return ReportError("Pick waves from dat file failed.");
    }
    return 1;
}

int DataFileOpener::NameSampleFiles(const std::string& stagingFolder, const std::string& samplesFolder,
                                    std::map<std::string, std::string>& renamed)
{
    // Two different samples under one sample name keep both files: the
    // later one gets a free name. Files are worked on where they are built;
    // paths and messages name the place they will have.
    std::set<std::string> taken;
    std::vector<std::string> waves;
    FindFilesByExt(stagingFolder.c_str(), "wav", waves);
    for (const std::string& wave : waves) {
        std::string stem = FileTitleOf(wave);
        int voiceIndex = -1, slotIndex = -1;
        std::string newName = GetNewSampleName(stem, voiceIndex, slotIndex);
        if (newName.empty()) {
            // A matched voice whose slot holds no sample would fail silently.
            if (voiceIndex >= 0)
                ReportError("No sample record for this wave file: " + samplesFolder + FileNameOf(wave));
            return 0;
        }
        if (taken.count(newName)) {
            newName = UniqueName(stagingFolder, newName, taken);
            if ((samplesFolder + newName).size() >= sizeof(SampleSlot::szPath))
                return ReportError("The sample path is too long: " + samplesFolder + newName);
            CopyText(m_voices[static_cast<size_t>(voiceIndex)].Slots[slotIndex].szPath, samplesFolder + newName);
        }
        taken.insert(newName);
        renamed[stem] = newName;
        // A sample that could not be renamed or converted would be played wrong.
        if (!platform::renamePath(wave, stagingFolder + newName) || !RestoreWav(stagingFolder + newName))
            return ReportError("Write the wave file failed: " + samplesFolder + newName);
        if (!ModifyNewSampleInfo(stagingFolder + newName, voiceIndex, slotIndex, samplesFolder + newName))
            return 0;
    }
    return 1;
}

int DataFileOpener::PointSlotsAtTheirFiles(const std::string& samplesFolder,
                                           const std::vector<std::pair<int, int>>& namedSlots,
                                           const std::map<std::string, std::string>& renamed)
{
    // Every slot names the file its instrument plays, also a slot that shares
    // a sample with another voice or that lost a name clash.
    for (const auto& [voiceIndex, slotIndex] : namedSlots) {
        const VoiceEntry& entry = m_voices[static_cast<size_t>(voiceIndex)];
        SampleSlot& slot = m_voices[static_cast<size_t>(voiceIndex)].Slots[slotIndex];
        auto played = renamed.find(m_decomposer.SampleOfDrumSplit(entry.nProgramNo, entry.nNoteNo, slotIndex));
        if (played != renamed.end())
            CopyText(slot.szPath, samplesFolder + played->second);
        if (!platform::isRegularFile(slot.szPath))
            return ReportError("The sample is not in the sound bank: " + std::string(slot.szPath));
    }
    return 1;
}

std::string DataFileOpener::GetNewSampleName(const std::string& name, int& voiceIndex, int& slotIndex)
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
    for (int i = 0; i < m_voiceCount && i < kMaxVoices; ++i) {
        const VoiceEntry& entry = m_voices[static_cast<size_t>(i)];
        if (entry.nProgramNo == static_cast<int32_t>(program) && entry.nNoteNo == note) {
            voiceIndex = i;
            return FileNameOf(TextOf(entry.Slots[split].szPath));
        }
    }
    return invalid();
}

bool DataFileOpener::RestoreWav(const std::string& path)
{
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::ReadWrite))
        return false;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(file.length());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!file.seek(0) || !file.readExact(bytes.data(), bytes.size()))
        return false;
    // Byte 34 is the low byte of the bits per sample of a canonical header.
    if (bytes.size() <= 34 || bytes[34] != 8)
        return true;
    for (size_t at = 31; at + 8 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "data", 4) != 0)
            continue;
        uint64_t size = LoadU32(&bytes[at + 4]);
        uint64_t begin = at + 8;
        uint64_t end = begin + size < bytes.size() ? begin + size : bytes.size();
        // The decomposer copies the bank's signed bytes; WAV wants them offset by 128.
        for (uint64_t i = begin; i < end; ++i)
            bytes[i] = static_cast<uint8_t>(bytes[i] - 128);
        return file.seek(0) && file.write(bytes);
    }
    return true;
}

int DataFileOpener::ModifyNewSampleInfo(const std::string& path, int voiceIndex, int slotIndex,
                                        const std::string& shownPath)
{
    const SampleSlot* slot = voiceIndex >= 0 && voiceIndex < kMaxVoices && slotIndex >= 0 && slotIndex < kSlotsPerVoice
                                 ? &m_voices[static_cast<size_t>(voiceIndex)].Slots[slotIndex]
                                 : nullptr;
    platform::RiffFile wave;
    if (!slot || !wave.open(path, platform::RiffFile::Mode::ReadWrite))
        return ReportError("Open the wave file failed: " + (shownPath.empty() ? path : shownPath));
    platform::RiffChunk riff, fmt, smpl;
    if (wave.findRiff(platform::FourCC("WAVE"), riff) != platform::RiffStatus::Ok)
        return ReportError("It is not a wave format file: " + (shownPath.empty() ? path : shownPath));
    platform::RiffStatus status = wave.findChunk(riff, platform::FourCC("fmt "), fmt);
    if (status == platform::RiffStatus::NotFound)
        return ReportError("Can't find the fmt chunk: " + (shownPath.empty() ? path : shownPath));
    // A PCM format record: tag, channels, rate, bytes per second, block
    // alignment, bits; at most 20 bytes of the chunk are taken.
    uint8_t format[20] = {};
    size_t formatBytes = fmt.size < sizeof format ? fmt.size : sizeof format;
    if (status != platform::RiffStatus::Ok || formatBytes < 16 || !wave.readExact(format, formatBytes))
        return ReportError("Read format chunk failed: " + (shownPath.empty() ? path : shownPath));
    uint32_t rate = static_cast<uint32_t>(slot->nSampleRate);
    StoreU32(format + 4, rate);
    StoreU32(format + 8, LoadU16(format + 12) * rate);
    if (!wave.seek(fmt.dataOffset) || !wave.write(format, formatBytes))
        return ReportError("Write format chunk failed: " + (shownPath.empty() ? path : shownPath));
    if (wave.ascend(fmt, &riff) != platform::RiffStatus::Ok)
        return ReportError("Ascend fmt chunk failed: " + (shownPath.empty() ? path : shownPath));

    status = wave.findChunk(riff, platform::FourCC("smpl"), smpl);
    if (status == platform::RiffStatus::NotFound)
        return ReportError("Can't find the smpl chunk: " + (shownPath.empty() ? path : shownPath));
    // Sample period at 8, MIDI unity note at 12, pitch fraction at 16.
    uint8_t sampler[36] = {};
    size_t samplerBytes = smpl.size < sizeof sampler ? smpl.size : sizeof sampler;
    if (status != platform::RiffStatus::Ok || !wave.readExact(sampler, samplerBytes))
        return ReportError("Read smpl chunk failed: " + (shownPath.empty() ? path : shownPath));
    if (samplerBytes == sizeof sampler) {
        StoreU32(sampler + 8, slot->dwSamplePeriod);
        StoreU32(sampler + 12, static_cast<uint32_t>(slot->nRootKey));
        StoreU32(sampler + 16, slot->dwPitchFraction);
        if (!wave.seek(smpl.dataOffset) || !wave.write(sampler, sizeof sampler))
            return ReportError("Write smpl chunk failed: " + (shownPath.empty() ? path : shownPath));
    }
    if (wave.ascend(smpl, &riff) != platform::RiffStatus::Ok)
        return ReportError("Ascend smpl chunk failed: " + (shownPath.empty() ? path : shownPath));
    return 1;
}
