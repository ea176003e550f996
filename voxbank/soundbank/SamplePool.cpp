// The sample pool "TempSample.data": every listed sample as 16-bit memory
// words, 8-bit samples in the high or the low byte of their words.
#include "voxbank/soundbank/SoundBankCompiler.h"

#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/ScopeExit.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/WorkFolder.h"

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

// The part of a sample's data the pool takes, read from the same open file
// whose format is checked against what the format stage recorded: a file
// replaced in between must not be stored under the old file's format.
struct LoadedSample {
    std::vector<uint8_t> bytes;
    const uint8_t* samples = nullptr;
    DataChunk data;
};

bool HasRecordedFormat(platform::RiffFile& wav, int32_t bits)
{
    platform::RiffChunk riff, fmt;
    if (wav.findRiff(platform::FourCC("WAVE"), riff) != platform::RiffStatus::Ok ||
        wav.findChunk(riff, platform::FourCC("fmt "), fmt) != platform::RiffStatus::Ok || fmt.size < 16)
        return false;
    uint8_t format[16];
    if (!wav.readExact(format, sizeof format))
        return false;
    return LoadU16(format) == 1 && LoadU16(format + 2) == 1 && LoadU16(format + 14) == bits;
}

int LoadSample(const SoundBankCompiler::SAMPLE_INFO2& record, LoadedSample& sample)
{
    const std::string path = TextOf(record.szFilePath);
    auto source = std::make_unique<platform::FileByteSource>();
    if (!source->open(path, false))
        return ReportError("Open sample file failed: " + path);
    platform::RiffFile wav;
    wav.attach(std::move(source));
    if (!HasRecordedFormat(wav, record.nBits))
        return ReportError("The sample file changed during the build: " + path);
    if (!FindDataChunk(wav, sample.data))
        return ReportError("Can't find the sample data in this file: " + path);
    // Only what the pool stores is read; the callers tell a body shorter
    // than that apart.
    const uint64_t frames = static_cast<uint64_t>(record.dwLoopEnd) + 1;
    const uint64_t wanted = record.nBits == 16 ? 2 * frames : std::max<uint64_t>(record.dwDataSize, frames);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(wanted, sample.data.available));
    try {
        sample.bytes.resize(count);
    } catch (const std::bad_alloc&) {
        return ReportError("Allocate memory failed: " + path);
    }
    if (!wav.seek(sample.data.offset) || !wav.readExact(sample.bytes.data(), count))
        return ReportError("Open sample file failed: " + path);
    sample.samples = sample.bytes.data();
    return 1;
}

} // namespace

int SoundBankCompiler::WriteTempSampleFile()
{
    std::string poolPath = WorkFile(kSamplePoolName);
    if (!m_TempSampleFile.open(poolPath, platform::BinaryFile::Mode::CreateReadWrite))
        return ReportError("Create sample temp file failed.");
    ScopeExit closer([this] { m_TempSampleFile.close(); });

    // One word buffer serves every sample in turn.
    std::vector<uint8_t> words;
    uint64_t poolAddress = 0;
    for (const auto& record : m_SampleList) {
        std::string path = TextOf(record->szFilePath);
        LoadedSample sample;
        if (!LoadSample(*record, sample))
            return 0;
        record->dwTempAddr = static_cast<uint32_t>(poolAddress);
        int written = 0;
        if (record->nBits == 16)
            written = WriteWordSample(*record, sample.samples, sample.data.available, poolAddress);
        else if (record->nBits == 8)
            written = WriteByteSample(*record, sample.samples, sample.data.available, words, poolAddress);
        else
            return ReportError(BitsMessage(record->nBits, path));
        if (!written)
            return 0;
    }
    return 1;
}

int SoundBankCompiler::WriteWordSample(SAMPLE_INFO2& record, const uint8_t* samples, size_t available,
                                    uint64_t& poolAddress)
{
    const std::string path = TextOf(record.szFilePath);
    uint64_t runBytes = (static_cast<uint64_t>(record.dwLoopEnd) + 1) * 2;
    if (runBytes > available)
        return ReportError("The sample data is shorter than its header says: " + path);
    if (poolAddress + runBytes > 0xFFFFFFFFu)
        return ReportError("The sound bank is too large for the sample memory.");
    record.nHLSel = 0;
    if (!m_TempSampleFile.write(samples, static_cast<size_t>(runBytes)))
        return ReportError("Write the sample temp file failed: " + WorkFile(kSamplePoolName));
    poolAddress += runBytes;
    return 1;
}

int SoundBankCompiler::WriteByteSample(SAMPLE_INFO2& record, const uint8_t* samples, size_t available,
                                    std::vector<uint8_t>& words, uint64_t& poolAddress)
{
    const std::string path = TextOf(record.szFilePath);
    uint64_t runBytes = (static_cast<uint64_t>(record.dwLoopEnd) + 1) * 2;
    size_t count = record.dwDataSize;
    if (count > available)
        return ReportError("The sample data is shorter than its header says: " + path);
    try {
        words.resize(2 * static_cast<size_t>(count < runBytes / 2 ? runBytes / 2 : count));
    } catch (const std::bad_alloc&) {
        return ReportError("Allocate memory failed: " + path);
    }
    uint32_t partner = 0;
    if (IsCanPair(record.dwDataSize, partner))
        return AddLowBytes(record, samples, count, partner, words);
    if (poolAddress + runBytes > 0xFFFFFFFFu)
        return ReportError("The sound bank is too large for the sample memory.");
    record.nHLSel = 2;
    std::memset(words.data(), 0, static_cast<size_t>(runBytes));
    for (size_t k = 0; k < count && 2 * k + 1 < runBytes; ++k)
        words[2 * k + 1] = static_cast<uint8_t>(samples[k] - 0x80);
    if (!m_TempSampleFile.write(words.data(), static_cast<size_t>(runBytes)))
        return ReportError("Write the sample temp file failed: " + WorkFile(kSamplePoolName));
    poolAddress += runBytes;
    return 1;
}

int SoundBankCompiler::AddLowBytes(SAMPLE_INFO2& record, const uint8_t* samples, size_t count, uint32_t partner,
                                std::vector<uint8_t>& words)
{
    // The low bytes of the partner's words are still 0, so adding the
    // converted byte sets them.
    record.bPaired = 1;
    record.nHLSel = 1;
    record.dwTempAddr = partner;
    if (!m_TempSampleFile.seek(partner) || !m_TempSampleFile.readExact(words.data(), 2 * count))
        return ReportError("Write the sample temp file failed: " + WorkFile(kSamplePoolName));
    for (size_t k = 0; k < count; ++k)
        words[2 * k] = static_cast<uint8_t>(words[2 * k] + static_cast<uint8_t>(samples[k] - 0x80));
    if (!m_TempSampleFile.seek(partner) || !m_TempSampleFile.write(words.data(), 2 * count) ||
        !m_TempSampleFile.seekToEnd())
        return ReportError("Write the sample temp file failed: " + WorkFile(kSamplePoolName));
    return 1;
}

const SoundBankCompiler::SAMPLE_INFO2* SoundBankCompiler::ListedSample(const std::string& samplePath) const
{
    for (const auto& record : m_SampleList)
        if (EqualsNoCase(TextOf(record->szFilePath), samplePath))
            return record.get();
    return nullptr;
}

// Both lookups go by the sample's full path: two samples with the same file
// name in different folders are two samples.
int64_t SoundBankCompiler::FindSampleAddrInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = ListedSample(samplePath);
    return record ? static_cast<int64_t>(record->dwTempAddr) : -1;
}

int SoundBankCompiler::FindSampleHLInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = ListedSample(samplePath);
    return record ? record->nHLSel : -1;
}

int SoundBankCompiler::WriteTempSampleFile2Bank(platform::BinaryFile& bankFile)
{
    platform::BinaryFile pool;
    if (!pool.open(WorkFile(kSamplePoolName), platform::BinaryFile::Mode::Read))
        return ReportError("Open the sample temp file failed.");
    // Copied file to file: the pool is most of the sound bank, and a buffer
    // of its whole length would double the memory a build needs.
    if (!bankFile.copyFrom(pool, pool.length()))
        return ReportError("Write the sound bank file failed: " + m_strSoundBankFile);
    return 1;
}
