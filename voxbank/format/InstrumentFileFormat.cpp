#include "voxbank/format/InstrumentFileFormat.h"

#include "voxbank/common/LittleEndian.h"

#include <cstring>

namespace instrument {

namespace {

uint8_t* Grow(std::vector<uint8_t>& out, size_t count)
{
    out.resize(out.size() + count);
    return out.data() + out.size() - count;
}

} // namespace

void AppendHeader(std::vector<uint8_t>& out, const std::string& sampleFolder, size_t splits)
{
    uint8_t* p = Grow(out, header::kSize);
    std::memcpy(p + header::kMagic, kMagic, header::kMagicSize);
    std::memcpy(p + header::kMaker, kMaker, header::kMakerSize);
    StoreText(p + header::kFolder, sampleFolder, header::kFolderSize);
    StoreU16(p + header::kSplitCount, static_cast<uint16_t>(splits));
}

void AppendWaveRecord(std::vector<uint8_t>& out, const WaveRecord& record)
{
    uint8_t* p = Grow(out, wave_record::kSize);
    StoreText(p + wave_record::kName, record.name, wave_record::kNameSize);
    std::memcpy(p + wave_record::kExtension, kExtension, wave_record::kExtensionSize);
    p[wave_record::kBytesPerSample] = record.bytesPerSample;
    StoreU32(p + wave_record::kStart, record.start);
    StoreU32(p + wave_record::kLoopStart, record.loopStart);
    StoreU32(p + wave_record::kLoopEnd, record.loopEnd);
    p[wave_record::kReserved1] = record.reserved1;
    p[wave_record::kReserved2] = record.reserved2;
    StoreU32(p + wave_record::kSampleRate, record.sampleRate);
}

void AppendSplitRecord(std::vector<uint8_t>& out, uint8_t velocityLow, bool last, uint8_t velocityHigh,
                       uint16_t blockWord)
{
    uint8_t* p = Grow(out, split_record::kSize);
    p[split_record::kKind] = kSplitKind;
    p[split_record::kVelocityLow] = velocityLow;
    p[split_record::kMark] = last ? kSplitLastMark : kSplitMoreMark;
    p[split_record::kVelocityHigh] = static_cast<uint8_t>(velocityHigh | 0x80);
    StoreU16(p + split_record::kBlockWord, blockWord);
}

void StoreSoundValues(uint8_t* block, const SoundValues& values)
{
    block[param_block::kVolume] = values.volume;
    StoreU16(block + param_block::kTuning, EncodeTuning(values.tuning));
    StoreU16(block + param_block::kPan, values.pan);
}

SoundValues LoadSoundValues(const uint8_t* block)
{
    return SoundValues{block[param_block::kVolume], DecodeTuning(LoadU16(block + param_block::kTuning)),
                       LoadU16(block + param_block::kPan)};
}

Layout BuiltLayout(size_t splits)
{
    Layout layout;
    layout.splitCount = splits;
    layout.dataStart = SplitTableOffset(splits);
    const size_t firstBlock = layout.dataStart + split_record::kSize * splits;
    for (size_t k = 0; k < splits; ++k)
        layout.blockOffsets.push_back(firstBlock + param_block::kSize * k);
    layout.dataSize = (split_record::kSize + param_block::kSize) * splits;
    return layout;
}

LayoutResult ParseLayout(const std::vector<uint8_t>& bytes, Layout& layout)
{
    layout = Layout{};
    if (bytes.size() < header::kSize)
        return LayoutResult::Damaged;
    size_t n = LoadU16(bytes.data() + header::kSplitCount);
    if (n == 0)
        return LayoutResult::NoSplits;
    layout.splitCount = n;
    layout.dataStart = SplitTableOffset(n);
    size_t splitTableEnd = layout.dataStart + split_record::kSize * n;
    if (bytes.size() < splitTableEnd || bytes.size() % 2 != 0)
        return LayoutResult::Damaged;

    size_t dataSize = split_record::kSize * n;
    for (size_t k = 0; k < n; ++k) {
        size_t words = LoadU16(bytes.data() + layout.dataStart + k * split_record::kSize + split_record::kBlockWord);
        if (words < 3 * n) // a block inside the split table
            return LayoutResult::Damaged;
        size_t block = layout.dataStart + 2 * words;
        if (block >= bytes.size())
            return LayoutResult::Damaged;
        size_t blockBytes = 2 * ParamBlockWords(bytes[block]);
        if (bytes.size() - block < blockBytes)
            return LayoutResult::Damaged;
        layout.blockOffsets.push_back(block);
        dataSize += blockBytes;
    }
    if (dataSize != bytes.size() - layout.dataStart)
        return LayoutResult::Damaged;
    layout.dataSize = dataSize;
    return LayoutResult::Ok;
}

} // namespace instrument
