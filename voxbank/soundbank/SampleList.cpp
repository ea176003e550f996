// The sample list: every distinct sample of the instruments once, in the
// order of first use, with what the pool needs to lay it out.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/SoundBankFormat.h"

#include <cstdio>

using namespace soundbank;

namespace {

// The sample as it lies in its folder. The stored name always ends in
// ".wav"; a file whose extension is written in other letters (KICK.WAV) is
// the same sample, as it would be on a file system that ignores case.
std::string LocateSample(SoundBankCache* cache, const std::string& folder, const std::string& fileName)
{
    std::string path = folder + fileName;
    if (platform::isRegularFile(path))
        return path;
    std::vector<std::string> local;
    const std::vector<std::string>* files = &local;
    if (cache) {
        auto found = cache->wavFilesOfFolder.find(folder);
        if (found == cache->wavFilesOfFolder.end())
            found = cache->wavFilesOfFolder.emplace(folder, platform::listFilesWithExtension(folder, "wav")).first;
        files = &found->second;
    } else {
        local = platform::listFilesWithExtension(folder, "wav");
    }
    for (const std::string& candidate : *files) {
        std::string name = GetFileNameFromPath(candidate.c_str());
        if (EqualsNoCase(name, fileName))
            return folder + name;
    }
    return {};
}

} // namespace

int CMakeUserVoice::GetSampleInfoFromInsFile(std::string insFile)
{
    if (!platform::pathExists(insFile)) {
        ShowMessage("This file is not exist: " + insFile, platform::kBoxError);
        return 0;
    }
    std::vector<uint8_t> bytes;
    ReadResult read = ReadWhole(insFile, bytes);
    if (read == ReadResult::OpenFailed) {
        ShowMessage("Open the instrument file failed: " + insFile, platform::kBoxError);
        return 0;
    }
    if (read == ReadResult::NoMemory) {
        ShowMessage("Allocate memeory failed: " + insFile, platform::kBoxError);
        return 0;
    }
    if (bytes.empty()) {
        ShowMessage("This is an empty file: " + insFile, platform::kBoxError);
        return 0;
    }
    instrument::Layout layout;
    instrument::LayoutResult parsed = read == ReadResult::Ok ? instrument::ParseLayout(bytes, layout) : instrument::LayoutResult::Damaged;
    if (parsed == instrument::LayoutResult::NoSplits) {
        ShowMessage("The number of split must be not zero: " + insFile, platform::kBoxError);
        return 0;
    }
    if (parsed != instrument::LayoutResult::Ok) {
        ShowMessage("The instrument file is damaged: " + insFile, platform::kBoxError);
        return 0;
    }

    std::string sampleFolder = TextOf(bytes.data() + instrument::header::kFolder, instrument::header::kFolderSize);
    std::string insFolder = GetFolderFromPath(insFile.c_str());
    for (size_t j = 0; j < layout.splitCount; ++j) {
        const uint8_t* record = bytes.data() + instrument::header::kSize + j * instrument::wave_record::kSize;
        std::string fileName = TextOf(record, instrument::wave_record::kNameSize) + ".wav";
        std::string samplePath = LocateSample(m_pSoundBankCache.get(), sampleFolder, fileName);
        if (samplePath.empty()) {
            // The sample must lie in the folder the instrument names: one
            // found elsewhere has no voice-table facts, and its instrument
            // would point at the wrong words.
            std::string beside = insFolder + fileName;
            if (platform::isRegularFile(beside))
                ShowMessage("The sample file lies only in the instrument folder: " + beside, platform::kBoxError);
            else
                ShowMessage("The sample file is not exist: " + beside, platform::kBoxError);
            return 0;
        }
        SAMPLE_INFO2 prepared{};
        if (fileName.size() >= sizeof prepared.szFileName) {
            ShowMessage("The sample file name is too long: " + samplePath, platform::kBoxError);
            return 0;
        }
        if (samplePath.size() >= sizeof prepared.szFilePath) {
            ShowMessage("The sample path is too long: " + samplePath, platform::kBoxError);
            return 0;
        }
        // The list keeps one record per path without regard to case; a
        // second file whose name differs only in case would be merged into
        // the first and play the first one's words.
        const SAMPLE_INFO2* listed = FindSample(m_SampleList, samplePath);
        if (listed && TextOf(listed->szFilePath) != samplePath &&
            !platform::isSameFile(TextOf(listed->szFilePath), samplePath)) {
            ShowMessage("Two sample files have names that differ only in case: " + TextOf(listed->szFilePath) +
                            " and " + samplePath,
                        platform::kBoxError);
            return 0;
        }
        int32_t bits = 0;
        uint32_t loopStart = 0, loopEnd = 0, dataSize = 0;
        if (!GetSampleDataInfo(samplePath, bits, loopStart, loopEnd, dataSize))
            return 0;
        prepared.nBits = bits;
        CopyText(prepared.szFileName, fileName);
        CopyText(prepared.szFilePath, samplePath);
        prepared.dwLoopEnd = loopEnd;
        prepared.dwDataSize = dataSize;
        if (!ModifySampleList(insFile, samplePath, LoadU32(record + instrument::wave_record::kLoopEnd))) {
            try {
                Insert2SampleList(std::make_unique<SAMPLE_INFO2>(prepared));
            } catch (const std::bad_alloc&) {
                ShowMessage("Allocate memeory failed: " + insFile, platform::kBoxError);
                return 0;
            }
        }
    }
    return 1;
}

int CMakeUserVoice::GetSampleDataInfo(std::string samplePath, int32_t& bits, uint32_t& loopStart, uint32_t& loopEnd,
                                      uint32_t& dataSize)
{
    const SampleSlot* match = nullptr;
    SoundBankCache* cache = m_pSoundBankCache.get();
    if (cache) {
        // One walk of the table per build instead of one per sample: the
        // index keeps, for each path, the first slot that the walk reaches.
        if (!cache->slotsIndexed) {
            for (int v = 0; v < m_nTotalVoiceNo && v < kMaxVoices; ++v) {
                for (int s = 0; s < kSlotsPerVoice; ++s) {
                    const char* path = VoiceTable[static_cast<size_t>(v)].Slots[s].szPath;
                    if (!platform::pathExists(path))
                        break;
                    cache->slotOfPath.emplace(ToLower(path), std::pair{v, s});
                }
            }
            cache->slotsIndexed = true;
        }
        auto found = cache->slotOfPath.find(ToLower(samplePath));
        if (found != cache->slotOfPath.end())
            match = &VoiceTable[static_cast<size_t>(found->second.first)].Slots[found->second.second];
    } else {
        for (int v = 0; v < m_nTotalVoiceNo && v < kMaxVoices && !match; ++v) {
            for (int s = 0; s < kSlotsPerVoice; ++s) {
                const SampleSlot& slot = VoiceTable[static_cast<size_t>(v)].Slots[s];
                if (!platform::pathExists(slot.szPath))
                    break;
                if (EqualsNoCase(slot.szPath, samplePath)) {
                    match = &slot;
                    break;
                }
            }
        }
    }
    if (!match) {
        ShowMessage("Can't find this sample file: " + samplePath, platform::kBoxError);
        return 0;
    }
    uint32_t bytesPerSample = match->nBits > 0 ? static_cast<uint32_t>(match->nBits / 8) : 0;
    if (bytesPerSample == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid sample bits(%d bits): ", match->nBits);
        ShowMessage(text + samplePath, platform::kBoxError);
        return 0;
    }
    if (match->dwDataSize / bytesPerSample == 0) {
        ShowMessage("The sample has no audio data: " + samplePath, platform::kBoxError);
        return 0;
    }
    bits = match->nBits;
    loopStart = loopEnd = match->dwDataSize / bytesPerSample - 1;
    dataSize = match->dwDataSize;
    return 1;
}

int CMakeUserVoice::ModifySampleList(std::string, std::string samplePath, uint32_t endFrame)
{
    for (const auto& record : m_SampleList) {
        if (!EqualsNoCase(TextOf(record->szFilePath), samplePath))
            continue;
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
    return 0;
}

int CMakeUserVoice::Insert2SampleList(std::unique_ptr<SAMPLE_INFO2> record, int position)
{
    if (!record)
        return position;
    if (position < 0 || static_cast<size_t>(position) >= m_SampleList.size()) {
        m_SampleList.push_back(std::move(record));
        return static_cast<int>(m_SampleList.size()) - 1;
    }
    m_SampleList.insert(m_SampleList.begin() + position + 1, std::move(record));
    return position + 1;
}

int CMakeUserVoice::IsCanPair(uint32_t size, uint32_t& address)
{
    for (const auto& record : m_SampleList) {
        if (record->nBits == 8 && record->bPaired == 0 && record->nHLSel == 2 && record->dwDataSize >= size) {
            record->bPaired = 1;
            address = record->dwTempAddr;
            return 1;
        }
    }
    return 0;
}
