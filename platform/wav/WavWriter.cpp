#include "platform/wav/WavWriter.h"

#include "platform/LittleEndian.h"

namespace platform::wav {

void EncodeChunkHeader(uint8_t* at, uint32_t id, uint32_t size)
{
    StoreU32(at + chunk::kId, id);
    StoreU32(at + chunk::kSize, size);
}

uint32_t RiffSizeOf(uint64_t dataBytes, uint64_t trailingBytes)
{
    return static_cast<uint32_t>(canonical::kHeaderBytes - chunk::kHeaderBytes + dataBytes + (dataBytes & 1u) +
                                 trailingBytes);
}

void EncodePcmHeader(uint8_t (&header)[canonical::kHeaderBytes], const PcmFormat& format, uint32_t dataBytes,
                     uint32_t trailingBytes)
{
    const uint16_t blockAlign = static_cast<uint16_t>(format.channels * ((format.bitsPerSample + 7u) / 8u));
    EncodeChunkHeader(header, kRiffId, RiffSizeOf(dataBytes, trailingBytes));
    StoreU32(header + kRiffFormType, kWaveForm);
    EncodeChunkHeader(header + canonical::kFmtChunk, kFmtId, fmt::kPcmBytes);
    uint8_t* record = header + canonical::kFmtBody;
    StoreU16(record + fmt::kFormatTag, WAVE_FORMAT_PCM);
    StoreU16(record + fmt::kChannels, format.channels);
    StoreU32(record + fmt::kSampleRate, format.sampleRate);
    StoreU32(record + fmt::kBytesPerSecond, format.sampleRate * blockAlign);
    StoreU16(record + fmt::kBlockAlign, blockAlign);
    StoreU16(record + fmt::kBitsPerSample, format.bitsPerSample);
    EncodeChunkHeader(header + canonical::kDataChunk, kDataId, dataBytes);
}

std::vector<uint8_t> EncodeSamplerChunk(const SamplerValues& values, const std::vector<LoopRecord>& loops)
{
    const size_t body = smpl::kHeaderBytes + loops.size() * loop::kRecordBytes;
    std::vector<uint8_t> bytes(chunk::kHeaderBytes + body, 0);
    EncodeChunkHeader(bytes.data(), kSmplId, static_cast<uint32_t>(body));
    uint8_t* header = bytes.data() + chunk::kHeaderBytes;
    StoreU32(header + smpl::kSamplePeriod, values.samplePeriod);
    StoreU32(header + smpl::kUnityNote, values.unityNote);
    StoreU32(header + smpl::kPitchFraction, values.pitchFraction);
    StoreU32(header + smpl::kLoopCount, static_cast<uint32_t>(loops.size()));
    uint8_t* record = header + smpl::kHeaderBytes;
    for (const LoopRecord& one : loops) {
        StoreU32(record + loop::kIdentifier, one.dwIdentifier);
        StoreU32(record + loop::kType, one.dwType);
        StoreU32(record + loop::kStart, one.dwStart);
        StoreU32(record + loop::kEnd, one.dwEnd);
        StoreU32(record + loop::kFraction, one.dwFraction);
        StoreU32(record + loop::kPlayCount, one.dwPlayCount);
        record += loop::kRecordBytes;
    }
    return bytes;
}

} // namespace platform::wav
