// The sample pool "TempSample.data": every listed sample as 16-bit memory
// words, 8-bit samples in the high or the low byte of their words.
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

struct DataChunk {
    size_t offset = 0;
    size_t available = 0; // bytes of the body that the file really holds
};

// The body of the first "data" chunk met by walking the chunks of the RIFF
// form, as the WAV reader finds it; a "data" text inside another chunk is
// not sample data.
bool FindDataChunk(const std::vector<uint8_t>& wav, DataChunk& chunk)
{
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return false;
    uint64_t formEnd = 8 + static_cast<uint64_t>(LoadU32(wav.data() + 4));
    size_t end = formEnd < wav.size() ? static_cast<size_t>(formEnd) : wav.size();
    size_t position = 12;
    while (end - position >= 8) {
        uint32_t size = LoadU32(wav.data() + position + 4);
        size_t body = position + 8;
        if (std::memcmp(wav.data() + position, "data", 4) == 0) {
            chunk.offset = body;
            chunk.available = size < end - body ? size : end - body;
            return true;
        }
        uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
        if (next > end)
            return false;
        position = static_cast<size_t>(next);
    }
    return false;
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
    // One file buffer and one word buffer serve every sample in turn.
    std::vector<uint8_t> wav;
    std::vector<uint8_t> words;
    uint64_t poolAddress = 0;
    for (const auto& record : m_SampleList) {
        std::string path = TextOf(record->szFilePath);
        ReadResult read = ReadWhole(path, wav);
        if (read == ReadResult::NoMemory)
            return fail("Allocate memory failed: " + path);
        if (read != ReadResult::Ok)
            return fail("Open sample file failed: " + path);
        record->dwTempAddr = static_cast<uint32_t>(poolAddress);

        DataChunk data;
        if (!FindDataChunk(wav, data))
            return fail("Can't find the sample data in this file: " + path);
        const uint8_t* samples = wav.data() + data.offset;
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
