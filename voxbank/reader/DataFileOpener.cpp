// Opening a user-voice data file: the voice table back out of its voice
// parameter section, and one WAV file per sample out of its sound bank.
//
// The data file is outside input. Every count, offset and name is checked
// before it is used, so a damaged file is refused with a message instead of
// steering a read past the data or a path out of the folder Samples.
#include "voxbank/reader/DataFileOpener.h"

#include "platform/FileLock.h"
#include "platform/FileSizeSignalGuard.h"
#include "platform/FileSystem.h"
#include "platform/MappedFile.h"
#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "platform/Workers.h"
#include "platform/wav/WavLayout.h"
#include "voxbank/common/EscapedText.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/ScopeExit.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/format/DataFileRecords.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace datafile;

constexpr uint32_t kMaxSamples = kMaxVoices * kSlotsPerVoice;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name from the file becomes a file name inside Samples; anything that
// could name another folder is refused.
bool IsSafeSampleName(const std::string& name)
{
    return !name.empty() && !HasSeparator(name) && name != "." && name != "..";
}

// "kick.wav" -> "kick-2.wav", "kick-3.wav", ... until the name is free.
std::string UniqueName(const std::string& name, const std::set<std::string>& taken,
                       const std::function<bool(const std::string&)>& exists)
{
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + "-" + std::to_string(n) + ext;
        if (!taken.count(candidate) && !exists(candidate))
            return candidate;
    }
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
bool ReadSectionHeader(std::span<const uint8_t> data, SectionFacts& facts, int32_t& voiceCount, int32_t& sampleCount)
{
    const SectionHeader header = DecodeSectionHeader(data.data());
    facts.voices = header.voiceCount;
    facts.samples = header.sampleCount;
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
    facts.soundBankOffset = header.soundBankOffset;
    facts.configureOffset = header.configureOffset;
    if (kRecordsOffset + uint64_t{kRecordSize} * (facts.voices + facts.samples) > data.size())
        return ReportError("The voice records run past the end of the file, file maybe damaged.");
    if (facts.configureOffset < facts.soundBankOffset)
        return ReportError("The configure offset is below the sound bank offset, file maybe damaged.");
    if (facts.configureOffset > data.size())
        return ReportError("The sound bank runs past the end of the file, file maybe damaged.");
    return true;
}

bool ReadVoiceRecords(std::span<const uint8_t> data, uint32_t voices, Voices& table)
{
    for (uint32_t i = 0; i < voices; ++i) {
        const VoiceRecord record = DecodeVoiceRecord(&data[kRecordsOffset + kRecordSize * i]);
        VoiceEntry& entry = table[i];
        CopyText(entry.szVoiceName, record.name);
        if (record.voiceNumber != i + 1)
            return ReportError("Not continuous voice number, file maybe damaged.");
        entry.nProgramNo = record.program;
        entry.nNoteNo = record.note;
    }
    return true;
}

void FillSlot(const SampleRecord& record, const std::string& path, SampleSlot& slot)
{
    slot.nBits = 8 * record.layout.bytesPerSample;
    CopyText(slot.szPath, path);
    slot.nRootKey = record.rootKey;
    slot.nSampleRate = static_cast<int32_t>(record.sampleRate);
    slot.dwSamplePeriod = record.samplePeriod;
    slot.dwDataSize = record.dataSize;
    slot.nVelLow = record.velocityLow;
    slot.nVelHi = record.velocityHigh;
    slot.nVolume = record.volume;
    slot.nCoarseTune = record.coarseTune;
    slot.nFineTune = record.fineTune;
    slot.dwPitchFraction = record.pitchFraction;
}

using SlotList = std::vector<std::pair<int, int>>; // voice index, slot index

// Fills the slots the sample records name; namedSlots lists them in record order.
bool ReadSampleRecords(std::span<const uint8_t> data, const SectionFacts& facts, const std::string& samplesFolder,
                       Voices& table, SlotList& namedSlots)
{
    for (uint32_t j = 0; j < facts.samples; ++j) {
        const SampleRecord record = DecodeSampleRecord(&data[kRecordsOffset + kRecordSize * (facts.voices + j)]);
        // A record for a voice the file does not have would fill an entry
        // the open never reads back; it is damage as much as one past 528.
        int voiceNumber = record.voiceNumber;
        if (voiceNumber < 1 || voiceNumber > static_cast<int>(facts.voices))
            return ReportError("Invalid voice number, file maybe damaged.");
        int slotIndex = record.layout.slot;
        if (slotIndex >= kSlotsPerVoice)
            return ReportError("Invalid slot index, file maybe damaged.");
        const std::string& name = record.name;
        // A control character in a file name would reach every terminal that
        // lists Samples; the message shows it escaped for the same reason.
        if (HasControlCharacter(name))
            return ReportError("Invalid sample name in the dat file, it holds a control character: " +
                               EscapedText(name, Escape::Controls));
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

} // namespace

namespace {

// The previous Samples/ goes only once the new one is complete: its files
// are built in a folder beside it and swapped in at the end.
std::string StagingFolderOf(const std::string& samplesFolder)
{
    return FolderOf(samplesFolder.substr(0, samplesFolder.size() - 1)) + ".Samples.partial/";
}

// What stands at Samples/ may be replaced: nothing, or a folder of its own
// (a link or a file there is not ours to replace); reason says what it is.
bool SamplesFolderReplaceable(const std::string& samplesFolder, std::string& reason)
{
    const std::string path = samplesFolder.substr(0, samplesFolder.size() - 1);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        reason = "\n" + path + ": " + std::strerror(errno);
        return errno == ENOENT;
    }
    reason = "\n" + path + (S_ISLNK(info.st_mode) ? ": a link, not a folder of its own" : ": not a folder");
    return S_ISDIR(info.st_mode);
}

// Freeing the pages of the previous samples is most of the time an open
// spends at its end; the files the open made are removed side by side.
void RemoveFolderQuickly(const std::string& folder)
{
    try {
        std::vector<std::string> files = platform::listFilesWithExtension(folder, "wav");
        const std::vector<std::string> instruments = platform::listFilesWithExtension(folder, "a2i");
        files.insert(files.end(), instruments.begin(), instruments.end());
        platform::runTasks(files.size(), [&files](size_t i) {
            platform::removeFile(files[i]);
            return true;
        });
    } catch (const std::bad_alloc&) {
        // What is left goes one by one.
    }
    DeleteFolder(folder);
}

// The system's reason for a failed call, as a second line under a message
// that names only the step: "<path>: <reason>".
std::string ReasonLine(const std::string& path, int error)
{
    return "\n" + path + ": " + std::strerror(error != 0 ? error : EIO);
}

// What stands at SoundBank.bin may be replaced by a rename: nothing, or a
// file of our own (a link, a folder or a file with other names is not ours).
bool BankReplaceable(const std::string& bankPath, int& error)
{
    struct stat info {};
    if (lstat(bankPath.c_str(), &info) != 0) {
        error = errno;
        return errno == ENOENT;
    }
    error = S_ISLNK(info.st_mode) ? ELOOP : S_ISDIR(info.st_mode) ? EISDIR : EPERM;
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

} // namespace

// SoundBank.bin and Samples/ are one pair: hosts read the bank and play the
// files, so they change together. Both are made beside the old pair under
// names of their own; renaming the complete staged bank to its ready name
// is the point from which the new pair wins. The renames after it swap
// Samples/ and then the bank; an open that is killed among them leaves the
// ready bank, and the next open finishes the swap before anything else.
struct OpenPairPaths {
    std::string bank, stagedBank, readyBank;
    std::string samples, stagedSamples, previousSamples; // without a trailing '/'

    explicit OpenPairPaths(const std::string& appFolder)
        : bank(appFolder + "SoundBank.bin"), stagedBank(appFolder + ".SoundBank.bin.partial"),
          readyBank(appFolder + ".SoundBank.bin.ready"), samples(appFolder + "Samples"),
          stagedSamples(appFolder + ".Samples.partial"), previousSamples(appFolder + ".Samples.previous")
    {}
};

namespace {

// From a ready bank on: the staged folder in (when it is still there), then
// the bank; false with the renames undone when one fails. Every path is
// made before the first rename: from there on nothing may allocate until
// both stand where they should.
bool FinishPairSwap(const OpenPairPaths& pair)
{
    const bool swapSamples = platform::pathExists(pair.stagedSamples);
    const bool hadPrevious = swapSamples && platform::pathExists(pair.samples);
    if (hadPrevious && !platform::renamePath(pair.samples, pair.previousSamples))
        return false;
    if (swapSamples && !platform::renamePath(pair.stagedSamples, pair.samples)) {
        if (hadPrevious)
            platform::renamePath(pair.previousSamples, pair.samples);
        return false;
    }
    if (!platform::renamePath(pair.readyBank, pair.bank)) {
        if (swapSamples && platform::renamePath(pair.samples, pair.stagedSamples) && hadPrevious)
            platform::renamePath(pair.previousSamples, pair.samples);
        return false;
    }
    if (platform::pathExists(pair.previousSamples))
        RemoveFolderQuickly(pair.previousSamples);
    return true;
}

// The new pair in place of the old; false with the old pair kept.
bool SwapInPair(const OpenPairPaths& pair)
{
    DeleteFolder(pair.previousSamples);
    if (!platform::renamePath(pair.stagedBank, pair.readyBank))
        return false;
    if (!FinishPairSwap(pair)) {
        platform::renamePath(pair.readyBank, pair.stagedBank);
        return false;
    }
    return true;
}

// A ready bank left by an open that was killed during the swap: its pair is
// complete, so the swap is finished. False when that fails; the staged
// files must then stay as they are.
bool FinishInterruptedSwap(const OpenPairPaths& pair)
{
    return !platform::pathExists(pair.readyBank) || FinishPairSwap(pair);
}

} // namespace

// SoundBank.bin, written in pieces that the background task and the
// workers done with their files take in turn.
struct DataFileOpener::BankCopy {
    static constexpr size_t kPiece = size_t{4} << 20;

    platform::BinaryFile& file;
    std::span<const uint8_t> bytes;
    std::atomic<size_t> nextPiece{0};
    std::atomic<bool> failed{false};
    std::atomic<int> error{0}; // of the first failed write

    // Writes pieces until none is left; false when one could not be written.
    bool writePieces()
    {
        const size_t pieces = (bytes.size() + kPiece - 1) / kPiece;
        for (size_t piece; !failed.load() && (piece = nextPiece.fetch_add(1)) < pieces;) {
            const size_t at = piece * kPiece;
            if (!file.writeAt(at, bytes.data() + at, std::min(kPiece, bytes.size() - at))) {
                int none = 0;
                error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
                failed.store(true);
            }
        }
        return !failed.load();
    }
};

// A WAV file of the planned decomposition under the name it is written as.
struct DataFileOpener::PlacedWave {
    std::string name;
    size_t job = 0; // in the decomposer's planned waves
    WaveValues values{};
};

// What renaming the decomposer's files one by one, making 8-bit data
// unsigned and giving each file its slot's values would leave, worked out on
// a model of the folder: the WAV files by name, and the other effects.
struct DataFileOpener::NamingPlan {
    std::map<std::string, PlacedWave> folder;
    std::map<std::string, std::string> renamed; // decomposer name without extension -> file name
    std::vector<std::pair<std::pair<int, int>, std::string>> slotPaths; // slots given a name of their own
    std::vector<std::string> messages;                                  // of the step that stops
};

template <typename Call>
int DataFileOpener::Locked(Call open)
{
    // SoundBank.bin, Error.txt and the staging folder have fixed names in the
    // application folder: a second open, or a build, would work on the same
    // files at once. They take the same lock and the later one stops.
    platform::FileLock lock;
    if (!soundbank::LockApplicationFolder(
            lock, "Another open or build is using the application folder: " + GetModuleFolder(), nullptr, "an open"))
        return 0;
    // An open killed while it swapped its pair in left the rest of the swap.
    const OpenPairPaths pair(GetModuleFolder());
    if (!FinishInterruptedSwap(pair))
        return ReportError("Create the samples folder failed: " + pair.samples + "/" +
                           ReasonLine(pair.readyBank, errno));
    return open();
}

int DataFileOpener::Open(const std::string& datFile)
{
    return Locked([&] {
        // Every read stays inside the length the file had when it was
        // mapped; when another process cuts it meanwhile, the lost pages
        // read as zeros and the open stops before it keeps anything.
        platform::MappedFile mapped;
        if (!mapped.open(datFile))
            return ReportError("Open dat file failed: " + datFile + ReasonLine(datFile, errno));
        // What the steps say about zeros is no reason: the messages wait,
        // and a cut file is told alone.
        platform::MessageHold hold;
        m_source = &mapped;
        m_sourceCut = false;
        const int result = OpenLocked({mapped.data(), mapped.size()}, datFile);
        m_source = nullptr;
        if (result == 1 || !(m_sourceCut || mapped.cut()))
            return result;
        hold.drop();
        return ReportError("Read dat file failed: " + datFile +
                           "\nThe file was cut by another program while it was read.");
    });
}

int DataFileOpener::Open(std::span<const uint8_t> file, const std::string& shownPath)
{
    return Locked([&] { return OpenLocked(file, shownPath); });
}

int DataFileOpener::OpenLocked(std::span<const uint8_t> file, const std::string& shownPath)
{
    if (file.size() < kDataBlockOffset + section::kSize)
        return ReportError("The dat file is too short, file maybe damaged: " + shownPath);
    // Only what the section header names is read: bytes beyond the
    // configure offset (padding, a damaged tail) are never touched.
    const std::span<const uint8_t> data = file.subspan(kDataBlockOffset);
    SectionFacts facts;
    SlotList namedSlots;
    if (!ReadSectionHeader(data, facts, m_counts.voices, m_counts.samples) ||
        !ReadVoiceRecords(data, facts.voices, m_voices) ||
        !ReadSampleRecords(data, facts, GetModuleFolder() + "Samples/", m_voices, namedSlots))
        return 0;
    const std::span<const uint8_t> bank = data.subspan(facts.soundBankOffset,
                                                       facts.configureOffset - facts.soundBankOffset);
    // Hosts read SoundBank.bin; it is written beside the decomposition,
    // which reads the same bytes where they are.
    const OpenPairPaths pair(GetModuleFolder());
    // A write past the file-size limit fails instead of ending the process;
    // the threads started below inherit the guard.
    const platform::FileSizeSignalGuard sizeGuard;
    int error = 0;
    if (!BankReplaceable(pair.bank, error))
        return ReportError("Create temp soundbank file failed." + ReasonLine(pair.bank, error));
    platform::BinaryFile bankFile;
    if (!bankFile.open(pair.stagedBank, platform::BinaryFile::Mode::OverwriteReadWrite))
        return ReportError("Create temp soundbank file failed." + ReasonLine(pair.bank, errno));
    ScopeExit removeStagedBank([&] {
        bankFile.close();
        platform::removeFile(pair.stagedBank);
    });
    BankCopy bankCopy{bankFile, bank};
    platform::BackgroundTask bankWrite([&bankCopy] { return bankCopy.writePieces(); });
    return OpenSoundBank(bank, pair, namedSlots, bankWrite, bankCopy);
}

int DataFileOpener::OpenSoundBank(std::span<const uint8_t> bank, const OpenPairPaths& pair, const SlotList& namedSlots,
                                  platform::BackgroundTask& bankWrite, BankCopy& bankCopy)
{
    // Messages and the decomposer name the bank by the name hosts read.
    const std::string& bankPath = pair.bank;
    auto bankFailed = [&] {
        return "Create temp soundbank file failed." + ReasonLine(bankPath, bankCopy.error.load());
    };
    // The pieces the workers took are written when they are joined.
    auto bankWritten = [&] {
        return bankWrite.wait() && !bankCopy.failed.load() && bankCopy.file.truncate(bank.size());
    };
    const std::string samplesFolder = GetModuleFolder() + "Samples/";
    const std::string stagingFolder = StagingFolderOf(samplesFolder);
    bool staged = false;
    ScopeExit removeStaging([&] {
        if (staged)
            DeleteFolder(stagingFolder);
    });
    // Every step from here on comes after the sound bank file in an open
    // on one thread: when that file failed, it is the one failure told.
    auto refuse = [&](const std::string& text) { return ReportError(bankWritten() ? text : bankFailed()); };
    std::string reason;
    if (!SamplesFolderReplaceable(samplesFolder, reason))
        return refuse("Create the samples folder failed: " + samplesFolder + reason);
    m_decomposer.Reset();
    DeleteFolder(stagingFolder);
    // Only a fresh folder of our own: something that survives the delete (a
    // link, a file) would have the samples written elsewhere or mixed with
    // files that are not this data file's.
    if (!platform::createFolder(stagingFolder))
        return refuse("Create the samples folder failed: " + samplesFolder + ReasonLine(pair.stagedSamples, errno));
    staged = true;
    m_decomposer.m_strOutFolder = stagingFolder;
    m_decomposer.SetNamedFolder(samplesFolder);

    const bool decomposed = m_decomposer.PlanVoiceBin(bank.data(), bank.size(), bankPath) != 0;
    NamingPlan naming;
    const bool named = decomposed && PlanSampleNames(stagingFolder, samplesFolder, naming);
    CDecompVoiceBin::StepFailure failure{};
    bool failed = !WriteWaves(WavesInStepOrder(named, naming), stagingFolder, bankCopy, failure);
    if (!bankWritten()) {
        m_decomposer.Reset();
        return ReportError(bankFailed());
    }
    failed = !PatchSoundBank(bankCopy.file, failed, failure) || failed;
    bankCopy.file.close();
    if (!m_decomposer.FinishPlan(failed ? &failure : nullptr))
        return ReportError("Pick waves from dat file failed.");

    for (const auto& [slot, path] : naming.slotPaths)
        CopyText(m_voices[static_cast<size_t>(slot.first)].Slots[slot.second].szPath, path);
    if (!named) {
        for (const std::string& text : naming.messages)
            ReportError(text);
        return 0;
    }
    // Nothing read from the data file is kept when it was cut meanwhile.
    if (m_source && m_source->cut()) {
        m_sourceCut = true;
        return 0;
    }
    if (!SwapInPair(pair))
        return ReportError("Create the samples folder failed: " + samplesFolder + ReasonLine(pair.samples, errno));
    staged = false;
    return PointSlotsAtTheirFiles(samplesFolder, namedSlots, naming.renamed);
}

bool DataFileOpener::PlanSampleNames(const std::string& stagingFolder, const std::string& samplesFolder,
                                     NamingPlan& plan)
{
    const std::vector<WaveJob>& jobs = m_decomposer.PlannedWaves();
    const std::vector<std::string> waves = PlanDecomposerFolder(jobs, plan);

    // Two different samples under one sample name keep both files: the
    // later one gets a free name. Paths and messages name the place the
    // files will have.
    std::set<std::string> taken;
    std::map<std::pair<int, int>, std::string> givenPaths;
    auto slotPath = [&](int voiceIndex, int slotIndex) {
        auto given = givenPaths.find({voiceIndex, slotIndex});
        return given != givenPaths.end() ? given->second
                                         : TextOf(m_voices[static_cast<size_t>(voiceIndex)].Slots[slotIndex].szPath);
    };
    // The instrument files are on disk already; the WAV files only in the model.
    auto exists = [&](const std::string& name) {
        return plan.folder.count(name) != 0 || platform::pathExists(stagingFolder + name);
    };
    auto stop = [&plan](const std::string& text) {
        plan.messages.push_back(text);
        return false;
    };
    for (const std::string& wave : waves) {
        const std::string stem = FileTitleOf(stagingFolder + wave);
        int voiceIndex = -1, slotIndex = -1;
        if (!MatchSampleName(stem, voiceIndex, slotIndex))
            return stop("Invalid sample name: " + stem);
        std::string newName = FileNameOf(slotPath(voiceIndex, slotIndex));
        // A matched voice whose slot holds no sample would fail silently.
        if (newName.empty())
            return stop("No sample record for this wave file: " + samplesFolder + wave);
        if (taken.count(newName)) {
            newName = UniqueName(newName, taken, exists);
            if ((samplesFolder + newName).size() >= sizeof(SampleSlot::szPath))
                return stop("The sample path is too long: " + samplesFolder + newName);
            givenPaths[{voiceIndex, slotIndex}] = samplesFolder + newName;
            plan.slotPaths.push_back({{voiceIndex, slotIndex}, samplesFolder + newName});
        }
        taken.insert(newName);
        plan.renamed[stem] = newName;
        const SampleSlot& slot = m_voices[static_cast<size_t>(voiceIndex)].Slots[slotIndex];
        if (!RenameInPlan(jobs, wave, newName, slot, plan))
            return stop("Write the wave file failed: " + samplesFolder + newName);
    }
    return true;
}

std::vector<std::string> DataFileOpener::PlanDecomposerFolder(const std::vector<WaveJob>& jobs, NamingPlan& plan)
{
    // Of two files with one name, the later one stays.
    for (size_t j = 0; j < jobs.size(); ++j)
        plan.folder[jobs[j].strName + ".wav"] = PlacedWave{{}, j, CDecompVoiceBin::DecomposerValues(jobs[j])};
    std::vector<std::string> waves; // in the order of a listing of the folder
    for (const auto& entry : plan.folder)
        waves.push_back(entry.first);
    return waves;
}

bool DataFileOpener::RenameInPlan(const std::vector<WaveJob>& jobs, const std::string& wave, const std::string& newName,
                                  const SampleSlot& slot, NamingPlan& plan)
{
    // A rename onto a name in use replaces that file; one whose file was
    // replaced so has nothing left to rename.
    auto moved = plan.folder.find(wave);
    if (moved == plan.folder.end())
        return false;
    if (newName != wave) {
        const PlacedWave content = moved->second;
        plan.folder.erase(moved);
        plan.folder[newName] = content;
    }
    PlacedWave& placed = plan.folder[newName];
    if (jobs[placed.job].nHLSel != 0)
        placed.values.bUnsigned = !placed.values.bUnsigned;
    placed.values.dwSampleRate = static_cast<uint32_t>(slot.nSampleRate);
    placed.values.dwSamplePeriod = slot.dwSamplePeriod;
    placed.values.dwUnityNote = static_cast<uint32_t>(slot.nRootKey);
    placed.values.dwPitchFraction = slot.dwPitchFraction;
    return true;
}

std::vector<DataFileOpener::PlacedWave> DataFileOpener::WavesInStepOrder(bool named, NamingPlan& naming) const
{
    // Each WAV file is written once, complete: under its final name with its
    // slot's values, or, when the open stops before the renaming would be
    // done, as the decomposer leaves it, so that a write that fails is told
    // before what comes after it.
    const std::vector<WaveJob>& jobs = m_decomposer.PlannedWaves();
    NamingPlan unnamed;
    if (!named)
        PlanDecomposerFolder(jobs, unnamed);
    std::vector<PlacedWave> waves;
    for (auto& [name, wave] : (named ? naming : unnamed).folder) {
        wave.name = name;
        waves.push_back(wave);
    }
    std::sort(waves.begin(), waves.end(),
              [&jobs](const PlacedWave& a, const PlacedWave& b) { return jobs[a.job].nStep < jobs[b.job].nStep; });
    return waves;
}

bool DataFileOpener::WriteWaves(const std::vector<PlacedWave>& waves, const std::string& folder, BankCopy& bankCopy,
                                CDecompVoiceBin::StepFailure& failure)
{
    const std::vector<WaveJob>& jobs = m_decomposer.PlannedWaves();
    // A failed write stops the tasks not yet started; those handed out
    // before it all run, so the first failure in order is among those seen.
    std::vector<int> errors(waves.size(), 0);
    std::vector<char> outOfMemory(waves.size(), 0);
    try {
        // After the files, one task per thread joins the copy of the bank.
        platform::runTasks(waves.size() + platform::workerThreads(), [&](size_t i) {
            if (i >= waves.size())
                return bankCopy.writePieces();
            try {
                if (m_decomposer.WriteWave(jobs[waves[i].job], folder + waves[i].name, waves[i].values))
                    return true;
                errors[i] = errno != 0 ? errno : EIO;
            } catch (...) {
                outOfMemory[i] = 1;
            }
            return false;
        });
    } catch (const std::bad_alloc&) {
        if (waves.empty())
            return bankCopy.writePieces();
        failure = {jobs[waves.front().job].nStep, 0, true};
        return false;
    }
    for (size_t i = 0; i < waves.size(); ++i) {
        if (errors[i] != 0 || outOfMemory[i] != 0) {
            failure = {jobs[waves[i].job].nStep, errors[i], outOfMemory[i] != 0};
            return false;
        }
    }
    return true;
}

bool DataFileOpener::PatchSoundBank(platform::BinaryFile& bankFile, bool failedBefore,
                                    CDecompVoiceBin::StepFailure& failure)
{
    // A decomposition writes each normalised word back when it meets it;
    // those after the first failure were never reached.
    const size_t end = std::min(failedBefore ? failure.nStep : CDecompVoiceBin::kNoStep, m_decomposer.StopStep());
    for (const BinPatch& patch : m_decomposer.PlannedPatches()) {
        if (patch.nStep >= end)
            break;
        uint8_t bytes[2];
        StoreU16(bytes, patch.wValue);
        if (!bankFile.writeAt(patch.qwOffset, bytes, sizeof bytes)) {
            failure = {patch.nStep, errno, false};
            return false;
        }
    }
    return true;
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
    if (!MatchSampleName(name, voiceIndex, slotIndex)) {
        ShowMessage("Invalid sample name: " + name, platform::kBoxError);
        return std::string();
    }
    return FileNameOf(TextOf(m_voices[static_cast<size_t>(voiceIndex)].Slots[slotIndex].szPath));
}

bool DataFileOpener::MatchSampleName(const std::string& name, int& voiceIndex, int& slotIndex) const
{
    if (name.size() < 3 || !EqualsNoCase(name.substr(0, 3), "D_P"))
        return false;
    std::string rest = name.substr(3);
    size_t bank = rest.find('B');
    if (bank == std::string::npos)
        return false;
    // Numbers convert with 32-bit limits: a text too large for 32 bits
    // saturates instead of wrapping to a small program or split number.
    uint32_t program = StrToUInt(rest.substr(0, bank).c_str());
    if (program > 127)
        return false;
    size_t keyStart = rest.find('_', bank);
    if (keyStart == std::string::npos)
        return false;
    size_t noteStart = rest.find('_', keyStart + 1);
    if (noteStart == std::string::npos)
        return false;
    if (StrToUInt(rest.substr(keyStart + 1, noteStart - keyStart - 1).c_str()) > 127)
        return false;
    size_t splitStart = rest.find('_', noteStart + 1);
    if (splitStart == std::string::npos)
        return false;
    int note = NoteNameToNumber(rest.substr(noteStart + 1, splitStart - noteStart - 1).c_str());
    if (note == -1)
        return false;
    auto split = static_cast<int32_t>(StrToUInt(rest.substr(splitStart + 1).c_str()));
    if (split != 0 && split != 1)
        return false;
    slotIndex = split;
    for (int i = 0; i < m_counts.voices && i < kMaxVoices; ++i) {
        const VoiceEntry& entry = m_voices[static_cast<size_t>(i)];
        if (entry.nProgramNo == static_cast<int32_t>(program) && entry.nNoteNo == note) {
            voiceIndex = i;
            return true;
        }
    }
    return false;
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
    // A PCM format record; at most 20 bytes of the chunk are taken.
    namespace layout = platform::wav;
    uint8_t format[20] = {};
    size_t formatBytes = fmt.size < sizeof format ? fmt.size : sizeof format;
    if (status != platform::RiffStatus::Ok || formatBytes < layout::fmt::kPcmBytes ||
        !wave.readExact(format, formatBytes))
        return ReportError("Read format chunk failed: " + (shownPath.empty() ? path : shownPath));
    uint32_t rate = static_cast<uint32_t>(slot->nSampleRate);
    StoreU32(format + layout::fmt::kSampleRate, rate);
    StoreU32(format + layout::fmt::kBytesPerSecond, LoadU16(format + layout::fmt::kBlockAlign) * rate);
    if (!wave.seek(fmt.dataOffset) || !wave.write(format, formatBytes))
        return ReportError("Write format chunk failed: " + (shownPath.empty() ? path : shownPath));
    if (wave.ascend(fmt, &riff) != platform::RiffStatus::Ok)
        return ReportError("Ascend fmt chunk failed: " + (shownPath.empty() ? path : shownPath));

    status = wave.findChunk(riff, platform::FourCC("smpl"), smpl);
    if (status == platform::RiffStatus::NotFound)
        return ReportError("Can't find the smpl chunk: " + (shownPath.empty() ? path : shownPath));
    uint8_t sampler[layout::smpl::kHeaderBytes] = {};
    size_t samplerBytes = smpl.size < sizeof sampler ? smpl.size : sizeof sampler;
    if (status != platform::RiffStatus::Ok || !wave.readExact(sampler, samplerBytes))
        return ReportError("Read smpl chunk failed: " + (shownPath.empty() ? path : shownPath));
    if (samplerBytes == sizeof sampler) {
        StoreU32(sampler + layout::smpl::kSamplePeriod, slot->dwSamplePeriod);
        StoreU32(sampler + layout::smpl::kUnityNote, static_cast<uint32_t>(slot->nRootKey));
        StoreU32(sampler + layout::smpl::kPitchFraction, slot->dwPitchFraction);
        if (!wave.seek(smpl.dataOffset) || !wave.write(sampler, sizeof sampler))
            return ReportError("Write smpl chunk failed: " + (shownPath.empty() ? path : shownPath));
    }
    if (wave.ascend(smpl, &riff) != platform::RiffStatus::Ok)
        return ReportError("Ascend smpl chunk failed: " + (shownPath.empty() ? path : shownPath));
    return 1;
}
