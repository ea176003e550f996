#include "platform/wav/WavReader.h"

#include "platform/LittleEndian.h"

#include <cmath>
#include <cstring>

namespace platform::wav {

namespace {

// A "fmt " chunk that runs past its end, or too short for the bits per
// sample (which would be left to the previous file), counts as a short read.
Refusal ReadFormat(RiffFile& wave, WavHeader& header)
{
    if (wave.findRiff(kWaveForm, header.riff) != RiffStatus::Ok)
        return {"It is not a wave format file: "};
    uint8_t raw[fmt::kRecordBytes];
    size_t wanted = 0;
    switch (ReadFormatRecord(wave, header.riff, header.chunk, raw, sizeof raw, fmt::kPcmBytes, wanted)) {
    case FormatRead::NotFound: return {"Can't find the fmt chunk: "};
    case FormatRead::Short: return {"Read format chunk failed: "};
    case FormatRead::Ok: break;
    }
    std::memcpy(&header.format, raw, wanted);
    header.fmtSize = static_cast<uint32_t>(wanted);
    if (header.format.wFormatTag != WAVE_FORMAT_PCM)
        return {"Can't support non-PCM format wave data: "};
    if (header.format.wBitsPerSample != 8 && header.format.wBitsPerSample != 16)
        return {"The bits per sample must be 8 or 16: "};
    if (wave.ascend(header.chunk, &header.riff) != RiffStatus::Ok)
        return {"Ascend fmt chunk failed: "};
    return {};
}

// Only the loop records that lie wholly inside the chunk count; the last one is kept.
Refusal ReadLoops(RiffFile& wave, const uint8_t* sampler, uint32_t smplSize, LoopRecord& last)
{
    const uint32_t fit = static_cast<uint32_t>((smplSize - smpl::kHeaderBytes) / loop::kRecordBytes);
    const uint32_t count = LoadU32(sampler + smpl::kLoopCount);
    for (uint32_t i = 0; i < count && i < fit; ++i) {
        uint8_t record[loop::kRecordBytes];
        if (!wave.readExact(record, sizeof record))
            return {"Read smpl chunk failed: "};
        last = {LoadU32(record + loop::kIdentifier), LoadU32(record + loop::kType),
                LoadU32(record + loop::kStart),      LoadU32(record + loop::kEnd),
                LoadU32(record + loop::kFraction),   LoadU32(record + loop::kPlayCount)};
    }
    return {};
}

// The tuning and the loop of the "smpl" chunk; without one the tuning
// follows from the rate (no period for rate 0).
Refusal ReadSampler(RiffFile& wave, WavHeader& header)
{
    const uint32_t rate = header.format.nSamplesPerSec;
    auto tuneFromRate = [&] {
        header.tuned = true;
        header.unityNote = 60;
        header.samplePeriod = static_cast<int>(rate != 0 ? 1000000000u / rate : 0u);
    };
    RiffChunk chunk;
    const RiffStatus status = wave.findChunk(header.riff, kSmplId, chunk);
    if (status != RiffStatus::Ok) {
        if (status != RiffStatus::NotFound && chunk.id == kSmplId)
            return {"Read smpl chunk failed: "};
        tuneFromRate();
        return {};
    }
    header.smplSize = chunk.size;
    if (chunk.size >= smpl::kHeaderBytes) {
        uint8_t sampler[smpl::kHeaderBytes];
        if (!wave.readExact(sampler, sizeof sampler))
            return {"Read smpl chunk failed: "};
        header.tuned = true;
        header.unityNote = static_cast<int>(LoadU32(sampler + smpl::kUnityNote));
        header.samplePeriod = static_cast<int>(LoadU32(sampler + smpl::kSamplePeriod));
        if (Refusal refusal = ReadLoops(wave, sampler, chunk.size, header.loop))
            return refusal;
    } else {
        tuneFromRate();
    }
    if (wave.ascend(chunk, &header.riff) != RiffStatus::Ok)
        return {"Ascend smpl chunk failed: "};
    return {};
}

// Leaves the file at the first byte of the sample data. A cut data chunk
// counts with the bytes that are there.
Refusal FindSampleData(RiffFile& wave, WavHeader& header)
{
    if (wave.findRiff(kWaveForm, header.riff) != RiffStatus::Ok)
        return {"It is not a wave format file: "};
    const RiffStatus status = wave.findChunk(header.riff, kDataId, header.chunk);
    header.cut = {};
    const RiffChunk& data = header.chunk;
    if (status == RiffStatus::Truncated && data.id == kDataId && wave.seek(data.dataOffset)) {
        header.cut = {true, data.size, static_cast<uint32_t>(wave.size() - data.dataOffset)};
    } else if (status != RiffStatus::Ok) {
        return {"Cannot find data chunk: "};
    }
    header.dataSize = header.cut.cut ? header.cut.present : data.size;
    header.dataOffset = static_cast<int32_t>(wave.position());
    if (header.dataSize == 0)
        return {"Not find audio data in this file: ", kKindError};
    return {};
}

} // namespace

Refusal ReadWavHeader(RiffFile& wave, WavHeader& header)
{
    Refusal refusal = ReadFormat(wave, header);
    if (!refusal)
        refusal = ReadSampler(wave, header);
    if (!refusal)
        refusal = FindSampleData(wave, header);
    return refusal;
}

std::string CutDetail(const CutData& cut)
{
    return "it holds " + std::to_string(cut.present) + " of the " + std::to_string(cut.stated) +
           " bytes of sample data that its header gives";
}

FormatRead ReadFormatRecord(RiffFile& wave, const RiffChunk& form, RiffChunk& chunk, uint8_t* record, size_t capacity,
                            size_t minimum, size_t& bytes)
{
    const RiffStatus status = wave.findChunk(form, kFmtId, chunk);
    if (status != RiffStatus::Ok)
        return status != RiffStatus::NotFound && chunk.id == kFmtId ? FormatRead::Short : FormatRead::NotFound;
    bytes = chunk.size < capacity ? chunk.size : capacity;
    if (bytes < minimum || !wave.readExact(record, bytes))
        return FormatRead::Short;
    return FormatRead::Ok;
}

bool IsPlainPcmWav(const PrefixedFileSource& bytes)
{
    RiffFile wave;
    wave.attach(bytes.copy());
    RiffChunk riff, chunk;
    uint8_t record[fmt::kPcmBytes];
    size_t got = 0;
    if (wave.findRiff(kWaveForm, riff) != RiffStatus::Ok ||
        ReadFormatRecord(wave, riff, chunk, record, sizeof record, sizeof record, got) != FormatRead::Ok)
        return false;
    const uint16_t bits = LoadU16(record + fmt::kBitsPerSample);
    return LoadU16(record + fmt::kFormatTag) == WAVE_FORMAT_PCM && (bits == 8 || bits == 16);
}

Tuning TuningOf(int samplePeriod, int sampleRate)
{
    int semitones = 0;
    double fraction = 0.0;
    // A rate that reads as negative (2^31 Hz or more in the file) has no
    // logarithm; it tunes like 0, as no shift.
    if (sampleRate != 44100 && sampleRate > 0) {
        // The stores into float are part of the result: 22050 Hz gives a
        // fine tune of 1, not 0.
        float a = static_cast<float>(std::log(static_cast<double>(sampleRate)));
        float b = static_cast<float>(std::log(44100.0));
        float ln2 = static_cast<float>(std::log(2.0));
        float q = static_cast<float>((static_cast<double>(a) - static_cast<double>(b)) / static_cast<double>(ln2));
        double s = static_cast<double>(q) * 12.0;
        semitones = static_cast<int>(s);
        fraction = (s - semitones) * 127.0;
    }
    double cents = samplePeriod < 0 ? -100.0 : 0.0;
    double f = fraction + cents * 1.2699999809265137;
    int fine = static_cast<int>(f > 0 ? f + 0.5 : f - 0.5);
    int carry = 0;
    if (fine < 0) {
        fine += 128;
        carry = -1;
    } else if (fine > 127) {
        fine -= 128;
        carry = 1;
    }
    return {semitones + carry + 4, fine};
}

} // namespace platform::wav

#include "platform/AppFolder.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

namespace platform::wav {

void ShowReaderMessage(const std::string& text, unsigned kind)
{
    static const unsigned kBoxOfKind[] = {kBoxError, kBoxWarning, kBoxInformation};
    if (kind < 3)
        showMessageBox(applicationName(), text, kBoxOfKind[kind]);
}

std::string OpenFailureText(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    return "Open the wav file failed: " + name + "\n" + "maybe this file is protected and cannot be opened.\n" +
           "or it is being used by another application and is unavailable.";
}

bool WavInfoReader::open(const std::string& path)
{
    if (!pathExists(path))
        return false;
    auto file = std::make_unique<FileByteSource>();
    if (!file->open(path, false)) {
        ShowReaderMessage(OpenFailureText(path), kKindInformation);
        return false;
    }
    return openFrom(std::move(file), path);
}

bool WavInfoReader::openFrom(std::unique_ptr<ByteSource> source, const std::string& path)
{
    RiffFile wave;
    wave.attach(std::move(source));
    const Refusal refusal = ReadWavHeader(wave, m_header);
    if (m_header.tuned)
        m_tuning = TuningOf(m_header.samplePeriod, static_cast<int>(m_header.format.nSamplesPerSec));
    m_header.tuned = false;
    if (refusal) {
        ShowReaderMessage(refusal.text + path, refusal.kind);
        return false;
    }
    if (m_header.cut.cut) {
        ShowReaderMessage("The wave file is cut short: " + path + "\n" + CutDetail(m_header.cut), kKindInformation);
        m_header.dataSize = m_header.cut.stated;
        return false;
    }
    return true;
}

} // namespace platform::wav
