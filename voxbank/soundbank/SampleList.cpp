// The sample list: every distinct sample of the instruments once, in the
// order of first use, with what the pool needs to lay it out.
#include "voxbank/soundbank/SampleList.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Workers.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"

#include <cstdio>
#include <new>
#include <unordered_map>
#include <utility>

using namespace soundbank;

namespace {

// What path names; during a listing of every voice, looked up once.
platform::PathKind KindOf(SampleLookups& lookups, const std::string& path)
{
    if (!lookups.keepKinds)
        return platform::pathKind(path);
    auto found = lookups.kindOfPath.find(path);
    if (found != lookups.kindOfPath.end())
        return found->second;
    const platform::PathKind kind = platform::pathKind(path);
    try {
        lookups.kindOfPath.emplace(path, kind);
    } catch (const std::bad_alloc&) {
    }
    return kind;
}

// The slots' files looked up together on the worker threads: the walk of
// the list asks about each of them twice, one by one. Without the memory
// for it, the walk looks them up itself.
void LookUpSlotFiles(SampleLookups& lookups, std::span<const VoiceEntry> voices)
{
    constexpr int kUnknown = -1;
    try {
        std::vector<const char*> paths;
        for (const VoiceEntry& voice : voices)
            for (const SampleSlot& slot : voice.Slots)
                if (slot.szPath[0] != 0)
                    paths.push_back(slot.szPath);
        std::vector<int> kinds(paths.size(), kUnknown);
        platform::runTasks(paths.size(), [&](size_t i) {
            try {
                kinds[i] = static_cast<int>(platform::pathKind(paths[i]));
            } catch (const std::bad_alloc&) {
            }
            return true;
        });
        for (size_t i = 0; i < paths.size(); ++i)
            if (kinds[i] != kUnknown)
                lookups.kindOfPath.emplace(paths[i], static_cast<platform::PathKind>(kinds[i]));
        lookups.keepKinds = true;
    } catch (const std::bad_alloc&) {
        lookups.kindOfPath.clear();
        lookups.keepKinds = false;
    }
}

// The sample as it lies in its folder. The stored name always ends in
// ".wav"; a file whose extension is written in other letters (KICK.WAV) is
// the same sample, as it would be on a file system that ignores case.
std::string LocateSample(SampleLookups& lookups, const std::string& folder, const std::string& fileName)
{
    std::string path = folder + fileName;
    if (KindOf(lookups, path) == platform::PathKind::Regular)
        return path;
    auto found = lookups.wavFilesOfFolder.find(folder);
    if (found == lookups.wavFilesOfFolder.end())
        found = lookups.wavFilesOfFolder.emplace(folder, platform::listFilesWithExtension(folder, "wav")).first;
    for (const std::string& candidate : found->second) {
        std::string name = FileNameOf(candidate);
        if (EqualsNoCase(name, fileName))
            return folder + name;
    }
    return {};
}

std::string BitsMessage(int bits, const std::string& path)
{
    char text[64];
    std::snprintf(text, sizeof text, "Invalid sample bits(%d bits): ", bits);
    return text + path;
}

constexpr uint64_t kPoolAddressLimit = 0xFFFFFFFFu;

} // namespace

void SampleList::Clear()
{
    m_records.clear();
    m_index.clear();
    m_indexedSamples = 0;
    m_lookups = SampleLookups{};
    m_openRuns = OpenByteRuns{};
}

int SampleList::ListSamplesOf(const InstrumentTable& instruments, std::span<const VoiceEntry> voices)
{
    m_lookups = SampleLookups{};
    LookUpSlotFiles(m_lookups, voices);
    for (size_t i = 0; i < voices.size(); ++i)
        if (!GetSampleInfoFromInsFile(instruments, voices, i))
            return 0;
    m_lookups = SampleLookups{};
    return 1;
}

int SampleList::GetSampleInfoFromInsFile(const InstrumentTable& instruments, std::span<const VoiceEntry> voices,
                                         size_t insIndex)
{
    const InstrumentImage* image = instruments.InstrumentOf(insIndex);
    if (!image)
        return 0;
    const std::vector<uint8_t>& bytes = image->bytes;
    std::string sampleFolder = TextOf(bytes.data() + instrument::header::kFolder, instrument::header::kFolderSize);
    for (size_t j = 0; j < image->layout.splitCount; ++j) {
        const uint8_t* record = bytes.data() + instrument::header::kSize + j * instrument::wave_record::kSize;
        if (!ListWaveRecord(voices, image->path, sampleFolder, record))
            return 0;
    }
    return 1;
}

std::string SampleList::SamplePathOf(const std::string& insFile, const std::string& sampleFolder,
                                     const std::string& fileName)
{
    std::string samplePath = LocateSample(m_lookups, sampleFolder, fileName);
    if (!samplePath.empty())
        return samplePath;
    // The sample must lie in the folder the instrument names: one found
    // elsewhere has no voice-table facts, and its instrument would point at
    // the wrong words.
    std::string beside = FolderOf(insFile) + fileName;
    if (platform::isRegularFile(beside))
        ReportError("The sample file lies only in the instrument folder: " + beside);
    else
        ReportError("The sample file is not exist: " + beside);
    return {};
}

int SampleList::ListWaveRecord(std::span<const VoiceEntry> voices, const std::string& insFile,
                               const std::string& sampleFolder, const uint8_t* record)
{
    std::string fileName = TextOf(record, instrument::wave_record::kNameSize) + ".wav";
    std::string samplePath = SamplePathOf(insFile, sampleFolder, fileName);
    if (samplePath.empty())
        return 0;
    SAMPLE_INFO2 prepared{};
    if (fileName.size() >= sizeof prepared.szFileName)
        return ReportError("The sample file name is too long: " + samplePath);
    if (samplePath.size() >= sizeof prepared.szFilePath)
        return ReportError("The sample path is too long: " + samplePath);
    // The list keeps one record per path without regard to case; a second
    // file whose name differs only in case would be merged into the first
    // and play the first one's words.
    const SAMPLE_INFO2* listed = ListedSample(samplePath);
    if (listed && TextOf(listed->szFilePath) != samplePath &&
        !platform::isSameFile(TextOf(listed->szFilePath), samplePath))
        return ReportError("Two sample files have names that differ only in case: " + TextOf(listed->szFilePath) +
                           " and " + samplePath);
    uint32_t loopStart = 0;
    if (!GetSampleDataInfo(voices, samplePath, prepared.nBits, loopStart, prepared.dwLoopEnd, prepared.dwDataSize))
        return 0;
    CopyText(prepared.szFileName, fileName);
    CopyText(prepared.szFilePath, samplePath);
    if (ModifySampleList(insFile, samplePath, LoadU32(record + instrument::wave_record::kLoopEnd)))
        return 1;
    try {
        Insert2SampleList(std::make_unique<SAMPLE_INFO2>(prepared));
    } catch (const std::bad_alloc&) {
        return ReportError("Allocate memeory failed: " + insFile);
    }
    return 1;
}

int SampleList::GetSampleDataInfo(std::span<const VoiceEntry> voices, std::string samplePath, int32_t& bits,
                                  uint32_t& loopStart, uint32_t& loopEnd, uint32_t& dataSize)
{
    // One walk of the table per build instead of one per sample: the index
    // keeps, for each path, the first slot that the walk reaches.
    if (!m_lookups.slotsIndexed) {
        for (size_t v = 0; v < voices.size(); ++v) {
            for (int s = 0; s < kSlotsPerVoice; ++s) {
                const char* path = voices[v].Slots[s].szPath;
                if (KindOf(m_lookups, path) == platform::PathKind::Missing)
                    break;
                m_lookups.slotOfPath.emplace(ToLower(path), std::pair{static_cast<int>(v), s});
            }
        }
        m_lookups.slotsIndexed = true;
    }
    const SampleSlot* match = nullptr;
    auto found = m_lookups.slotOfPath.find(ToLower(samplePath));
    if (found != m_lookups.slotOfPath.end())
        match = &voices[static_cast<size_t>(found->second.first)].Slots[found->second.second];
    if (!match)
        return ReportError("Can't find this sample file: " + samplePath);
    uint32_t bytesPerSample = match->nBits > 0 ? static_cast<uint32_t>(match->nBits / 8) : 0;
    if (bytesPerSample == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid sample bits(%d bits): ", match->nBits);
        return ReportError(text + samplePath);
    }
    if (match->dwDataSize / bytesPerSample == 0)
        return ReportError("The sample has no audio data: " + samplePath);
    bits = match->nBits;
    loopStart = loopEnd = match->dwDataSize / bytesPerSample - 1;
    dataSize = match->dwDataSize;
    return 1;
}

int SampleList::ModifySampleList(std::string, std::string samplePath, uint32_t endFrame)
{
    SAMPLE_INFO2* record = ListedSample(samplePath);
    if (!record)
        return 0;
    if (endFrame > record->dwLoopEnd) {
        // 64 bits: an end frame near 2^32 must not wrap into a small size.
        uint64_t size = (static_cast<uint64_t>(endFrame) + 1) * static_cast<uint64_t>(record->nBits) / 8;
        if (size <= record->dwDataSize) {
            record->dwLoopEnd = endFrame;
            record->dwDataSize = static_cast<uint32_t>(size);
        }
    }
    return 1;
}

int SampleList::Insert2SampleList(std::unique_ptr<SAMPLE_INFO2> record, int position)
{
    if (!record)
        return position;
    if (position < 0 || static_cast<size_t>(position) >= m_records.size()) {
        m_records.push_back(std::move(record));
        return static_cast<int>(m_records.size()) - 1;
    }
    m_records.insert(m_records.begin() + position + 1, std::move(record));
    // The indexes after it moved.
    m_index.clear();
    m_indexedSamples = 0;
    return position + 1;
}

SampleList::SAMPLE_INFO2* SampleList::ListedSample(const std::string& samplePath)
{
    const std::string key = ToLower(samplePath);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Records appended since the last look-up join the index first; a
        // path keeps the first record that has it, as a walk from the head
        // finds. A list emptied and filled again behind the index's back is
        // indexed anew.
        if (attempt > 0 || m_indexedSamples > m_records.size()) {
            m_index.clear();
            m_indexedSamples = 0;
        }
        for (; m_indexedSamples < m_records.size(); ++m_indexedSamples)
            m_index.emplace(ToLower(TextOf(m_records[m_indexedSamples]->szFilePath)), m_indexedSamples);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        SAMPLE_INFO2* record = m_records[found->second].get();
        if (EqualsNoCase(TextOf(record->szFilePath), samplePath))
            return record;
    }
    return nullptr;
}

int SampleList::IsCanPair(uint32_t size, uint32_t& address)
{
    if (m_openRuns.count() == m_records.size()) {
        const size_t run = m_openRuns.firstHolding(size);
        if (run == OpenByteRuns::kNone)
            return 0;
        m_openRuns.close(run);
        m_records[run]->bPaired = 1;
        address = m_records[run]->dwTempAddr;
        return 1;
    }
    // A list changed since its plan is walked.
    for (const auto& record : m_records) {
        if (record->nBits == 8 && record->bPaired == 0 && record->nHLSel == 2 && record->dwDataSize >= size) {
            record->bPaired = 1;
            address = record->dwTempAddr;
            return 1;
        }
    }
    return 0;
}

PoolPlan SampleList::PlanSamplePool()
{
    PoolPlan plan;
    // The high-byte runs by address, where a partner finds its run.
    std::unordered_map<uint64_t, size_t> byteRunAt;
    auto refuse = [&plan](size_t index, std::string why) {
        plan.refused = index;
        plan.refusal = std::move(why);
        return plan;
    };
    // Places of an earlier plan of the same list must not take partners.
    for (const auto& record : m_records)
        record->nHLSel = record->bPaired = 0;
    m_openRuns.reset(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i) {
        SAMPLE_INFO2& record = *m_records[i];
        const uint64_t runBytes = (static_cast<uint64_t>(record.dwLoopEnd) + 1) * 2;
        record.dwTempAddr = static_cast<uint32_t>(plan.length);
        if (record.nBits == 16) {
            if (plan.length + runBytes > kPoolAddressLimit)
                return refuse(i, "The sound bank is too large for the sample memory.");
            record.nHLSel = 0;
        } else if (record.nBits == 8) {
            uint32_t partner = 0;
            if (IsCanPair(record.dwDataSize, partner)) {
                record.bPaired = 1;
                record.nHLSel = 1;
                record.dwTempAddr = partner;
                plan.runs[byteRunAt.at(partner)].partner = i;
                continue;
            }
            if (plan.length + runBytes > kPoolAddressLimit)
                return refuse(i, "The sound bank is too large for the sample memory.");
            record.nHLSel = 2;
            m_openRuns.open(i, record.dwDataSize);
            byteRunAt.emplace(plan.length, plan.runs.size());
        } else {
            return refuse(i, BitsMessage(record.nBits, TextOf(record.szFilePath)));
        }
        plan.runs.push_back({i, PoolRun::kNone, plan.length, runBytes});
        plan.length += runBytes;
    }
    return plan;
}

int64_t SampleList::FindSampleAddrInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = ListedSample(samplePath);
    return record ? static_cast<int64_t>(record->dwTempAddr) : -1;
}

int SampleList::FindSampleHLInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = ListedSample(samplePath);
    return record ? record->nHLSel : -1;
}
