// The sample pool "TempSample.data": every listed sample as 16-bit memory
// words, 8-bit samples in the high or the low byte of their words.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/SoundBankFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace soundbank;

namespace {

struct DataChunk {
    size_t offset = 0;
    size_t available = 0; // bytes of the body that the file really holds
};

// The body of the first "data" chunk met by walking the chunks of the RIFF
// form, found by the same reader that accepted the file; a "data" text
// inside another chunk is not sample data.
bool FindDataChunk(platform::RiffFile& wav, DataChunk& chunk)
{
    platform::RiffChunk riff, data;
    if (wav.findRiff(platform::FourCC("WAVE"), riff) != platform::RiffStatus::Ok)
        return false;
    platform::RiffStatus status = wav.findChunk(riff, platform::FourCC("data"), data);
    // A data chunk cut short still names its samples; the caller tells a
    // too short body apart.
    bool cut = (status == platform::RiffStatus::Truncated || status == platform::RiffStatus::Malformed) &&
               data.id == platform::FourCC("data");
    if (status != platform::RiffStatus::Ok && !cut)
        return false;
    const uint64_t end = std::min(riff.end(), wav.size());
    chunk.offset = static_cast<size_t>(data.dataOffset);
    chunk.available = static_cast<size_t>(std::min<uint64_t>(data.size, end - data.dataOffset));
    return true;
}

std::string BitsMessage(int bits, const std::string& path)
{
    char text[64];
    std::snprintf(text, sizeof text, "Invalid sample bits(%d bits): ", bits);
    return text + path;
}

} // namespace

int CMakeUserVoice::WriteTempSampleFile()
{
    std::string poolPath = WorkFile(kSamplePoolName);
    if (!m_TempSampleFile.open(poolPath, platform::BinaryFile::Mode::CreateReadWrite)) {
        ShowMessage("Create sample temp file failed.", platform::kBoxError);
        return 0;
    }
    struct CloseOnReturn {
        platform::BinaryFile& file;
        ~CloseOnReturn() { file.close(); }
    } closer{m_TempSampleFile};

    auto fail = [](const std::string& text) {
        ShowMessage(text, platform::kBoxError);
        return 0;
    };
    // One word buffer serves every sample in turn.
    std::vector<uint8_t> words;
    uint64_t poolAddress = 0;
    for (const auto& record : m_SampleList) {
        std::string path = TextOf(record->szFilePath);
        std::vector<uint8_t> wav;
        ReadResult read = ReadWhole(path, wav);
        if (read == ReadResult::NoMemory)
            return fail("Allocate memory failed: " + path);
        if (read != ReadResult::Ok)
            return fail("Open sample file failed: " + path);
        record->dwTempAddr = static_cast<uint32_t>(poolAddress);

        auto source = std::make_unique<platform::MemoryByteSource>(std::move(wav));
        const uint8_t* bytes = source->bytes().data();
        platform::RiffFile riff;
        riff.attach(std::move(source));
        DataChunk data;
        if (!FindDataChunk(riff, data))
            return fail("Can't find the sample data in this file: " + path);
        const uint8_t* samples = bytes + data.offset;
        uint64_t runBytes = (static_cast<uint64_t>(record->dwLoopEnd) + 1) * 2;

        if (record->nBits == 16) {
            if (runBytes > data.available)
                return fail("The sample data is shorter than its header says: " + path);
            if (poolAddress + runBytes > 0xFFFFFFFFu)
                return fail("The sound bank is too large for the sample memory.");
            record->nHLSel = 0;
            if (!m_TempSampleFile.write(samples, static_cast<size_t>(runBytes)))
                return fail("Write the sample temp file failed: " + poolPath);
            poolAddress += runBytes;
        } else if (record->nBits == 8) {
            size_t count = record->dwDataSize;
            if (count > data.available)
                return fail("The sample data is shorter than its header says: " + path);
            uint32_t partner = 0;
            try {
                words.resize(2 * static_cast<size_t>(count < runBytes / 2 ? runBytes / 2 : count));
            } catch (const std::bad_alloc&) {
                return fail("Allocate memory failed: " + path);
            }
            if (IsCanPair(record->dwDataSize, partner)) {
                // The low bytes of the partner's words are still 0, so adding
                // the converted byte sets them.
                record->bPaired = 1;
                record->nHLSel = 1;
                record->dwTempAddr = partner;
                if (!m_TempSampleFile.seek(partner) || !m_TempSampleFile.readExact(words.data(), 2 * count))
                    return fail("Write the sample temp file failed: " + poolPath);
                for (size_t k = 0; k < count; ++k)
                    words[2 * k] = static_cast<uint8_t>(words[2 * k] + static_cast<uint8_t>(samples[k] - 0x80));
                if (!m_TempSampleFile.seek(partner) || !m_TempSampleFile.write(words.data(), 2 * count) ||
                    !m_TempSampleFile.seekToEnd())
                    return fail("Write the sample temp file failed: " + poolPath);
            } else {
                if (poolAddress + runBytes > 0xFFFFFFFFu)
                    return fail("The sound bank is too large for the sample memory.");
                record->nHLSel = 2;
                std::memset(words.data(), 0, static_cast<size_t>(runBytes));
                for (size_t k = 0; k < count && 2 * k + 1 < runBytes; ++k)
                    words[2 * k + 1] = static_cast<uint8_t>(samples[k] - 0x80);
                if (!m_TempSampleFile.write(words.data(), static_cast<size_t>(runBytes)))
                    return fail("Write the sample temp file failed: " + poolPath);
                poolAddress += runBytes;
            }
        } else {
            return fail(BitsMessage(record->nBits, path));
        }
    }
    return 1;
}

namespace soundbank {

const CMakeUserVoice::SAMPLE_INFO2* FindSample(const std::vector<std::unique_ptr<CMakeUserVoice::SAMPLE_INFO2>>& list,
                                               const std::string& samplePath)
{
    for (const auto& record : list)
        if (EqualsNoCase(TextOf(record->szFilePath), samplePath))
            return record.get();
    return nullptr;
}

} // namespace soundbank

// Both lookups go by the sample's full path: two samples with the same file
// name in different folders are two samples.
int64_t CMakeUserVoice::FindSampleAddrInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = FindSample(m_SampleList, samplePath);
    return record ? static_cast<int64_t>(record->dwTempAddr) : -1;
}

int CMakeUserVoice::FindSampleHLInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = FindSample(m_SampleList, samplePath);
    return record ? record->nHLSel : -1;
}

int CMakeUserVoice::WriteTempSampleFile2Bank(platform::BinaryFile& bankFile)
{
    platform::BinaryFile pool;
    if (!pool.open(WorkFile(kSamplePoolName), platform::BinaryFile::Mode::Read)) {
        ShowMessage("Open the sample temp file failed.", platform::kBoxError);
        return 0;
    }
    // Copied file to file: the pool is most of the sound bank, and a buffer
    // of its whole length would double the memory a build needs.
    if (!bankFile.copyFrom(pool, pool.length())) {
        ShowMessage("Write the sound bank file failed: " + m_strSoundBankFile, platform::kBoxError);
        return 0;
    }
    return 1;
}
