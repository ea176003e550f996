#include "voxbank/format/DataFileRecords.h"

#include "voxbank/common/ByteSum.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"

#include <cstring>
#include <iterator>

namespace datafile {

void EncodeFileHeader(const FileHeader& header, uint8_t* out)
{
    namespace f = file_header;
    std::memset(out, 0, kHeaderSize);
    StoreText(out + f::kCompany, header.company, f::kCompanySize);
    StoreText(out + f::kUserVoice, header.userVoice, f::kUserVoiceSize);
    StoreText(out + f::kVersion, header.version, f::kVersionSize);
    StoreText(out + f::kDate, header.date, f::kDateSize);
    for (size_t i = 0; i < f::kEmptyCount; ++i)
        StoreText(out + f::kEmpty + i * f::kEmptySize, header.empty[i], f::kEmptySize);
    for (size_t i = 0; i < f::kZeroCount; ++i)
        StoreU32(out + f::kZeros + 4 * i, header.zeros[i]);
    StoreText(out + f::kDataNumber, header.dataNumber, f::kDataNumberSize);
    out[f::kOne] = header.one;
    StoreU32(out + f::kChecksum, header.checksum);
}

FileHeader DecodeFileHeader(const uint8_t* in)
{
    namespace f = file_header;
    FileHeader header;
    header.company = TextOf(in + f::kCompany, f::kCompanySize);
    header.userVoice = TextOf(in + f::kUserVoice, f::kUserVoiceSize);
    header.version = TextOf(in + f::kVersion, f::kVersionSize);
    header.date = TextOf(in + f::kDate, f::kDateSize);
    for (size_t i = 0; i < f::kEmptyCount; ++i)
        header.empty[i] = TextOf(in + f::kEmpty + i * f::kEmptySize, f::kEmptySize);
    for (size_t i = 0; i < f::kZeroCount; ++i)
        header.zeros[i] = LoadU32(in + f::kZeros + 4 * i);
    header.dataNumber = TextOf(in + f::kDataNumber, f::kDataNumberSize);
    header.one = in[f::kOne];
    header.checksum = LoadU32(in + f::kChecksum);
    return header;
}

namespace {

uint8_t* WordOf(uint8_t* header, size_t index) { return header + data_header::kWords + 4 * index; }
const uint8_t* WordOf(const uint8_t* header, size_t index) { return header + data_header::kWords + 4 * index; }

} // namespace

void EncodeDataHeader(const DataHeader& header, uint8_t* out)
{
    namespace d = data_header;
    std::memset(out, 0, kHeaderSize);
    StoreText(out + d::kDatFileName, header.datFileName, d::kDatFileNameSize);
    StoreText(out + d::kA2Long, header.a2Long, d::kA2LongSize);
    StoreText(out + d::kA2Short, header.a2Short, d::kA2ShortSize);
    StoreText(out + d::kConfigureFileName, header.configureFileName, d::kConfigureFileNameSize);
    StoreU32(WordOf(out, d::kConfigureOffsetWord), header.configureOffset);
    StoreU32(WordOf(out, d::kConfigureSizeWord), header.configureSize);
    StoreU32(WordOf(out, d::kConfigureChecksumWord), header.configureChecksum);
    for (size_t i = 0; i < std::size(header.reserved); ++i)
        StoreU32(WordOf(out, d::kConfigureChecksumWord + 1 + i), header.reserved[i]);
    StoreU32(WordOf(out, d::kDataOffsetWord), header.dataOffset);
    StoreU32(WordOf(out, d::kDataSizeWord), header.dataSize);
    StoreU32(WordOf(out, d::kDataChecksumWord), header.dataChecksum);
    StoreU32(WordOf(out, d::kHeaderChecksumWord), header.headerChecksum);
}

DataHeader DecodeDataHeader(const uint8_t* in)
{
    namespace d = data_header;
    DataHeader header;
    header.datFileName = TextOf(in + d::kDatFileName, d::kDatFileNameSize);
    header.a2Long = TextOf(in + d::kA2Long, d::kA2LongSize);
    header.a2Short = TextOf(in + d::kA2Short, d::kA2ShortSize);
    header.configureFileName = TextOf(in + d::kConfigureFileName, d::kConfigureFileNameSize);
    header.configureOffset = LoadU32(WordOf(in, d::kConfigureOffsetWord));
    header.configureSize = LoadU32(WordOf(in, d::kConfigureSizeWord));
    header.configureChecksum = LoadU32(WordOf(in, d::kConfigureChecksumWord));
    for (size_t i = 0; i < std::size(header.reserved); ++i)
        header.reserved[i] = LoadU32(WordOf(in, d::kConfigureChecksumWord + 1 + i));
    header.dataOffset = LoadU32(WordOf(in, d::kDataOffsetWord));
    header.dataSize = LoadU32(WordOf(in, d::kDataSizeWord));
    header.dataChecksum = LoadU32(WordOf(in, d::kDataChecksumWord));
    header.headerChecksum = LoadU32(WordOf(in, d::kHeaderChecksumWord));
    return header;
}

uint32_t FileHeaderSum(const uint8_t* header) { return ByteSum(header, static_cast<int32_t>(file_header::kChecksum)); }

uint32_t DataHeaderSum(const uint8_t* header)
{
    namespace d = data_header;
    const size_t end = d::kWords + 4 * d::kHeaderChecksumWord;
    return ByteSum(header, static_cast<int32_t>(end)) - ByteSum(WordOf(header, d::kConfigureChecksumWord), 4) -
           ByteSum(WordOf(header, d::kDataChecksumWord), 4);
}

void EncodeSectionHeader(const SectionHeader& header, uint8_t* out)
{
    std::memset(out, 0, section::kSize);
    StoreText(out, header.signature, section::kSignatureSize);
    StoreText(out + section::kName, header.name, section::kNameSize);
    StoreText(out + section::kExtension, header.extension, section::kExtensionSize);
    StoreU16(out + section::kChecksum, header.checksum);
    StoreU16(out + section::kVoiceCount, header.voiceCount);
    StoreU16(out + section::kSampleCount, header.sampleCount);
    StoreU32(out + section::kSoundBankOffset, header.soundBankOffset);
    StoreU32(out + section::kConfigureOffset, header.configureOffset);
}

SectionHeader DecodeSectionHeader(const uint8_t* in)
{
    SectionHeader header;
    header.signature.assign(reinterpret_cast<const char*>(in), section::kSignatureSize);
    header.name = TextOf(in + section::kName, section::kNameSize);
    header.extension = TextOf(in + section::kExtension, section::kExtensionSize);
    header.checksum = LoadU16(in + section::kChecksum);
    header.voiceCount = LoadU16(in + section::kVoiceCount);
    header.sampleCount = LoadU16(in + section::kSampleCount);
    header.soundBankOffset = LoadU32(in + section::kSoundBankOffset);
    header.configureOffset = LoadU32(in + section::kConfigureOffset);
    return header;
}

void EncodeVoiceRecord(const VoiceRecord& record, uint8_t* out)
{
    namespace f = voice_record;
    std::memset(out, 0, kRecordSize);
    StoreText(out + f::kName, record.name, f::kNameSize);
    StoreU16(out + f::kVoiceNumber, record.voiceNumber);
    out[f::kProgram] = record.program;
    out[f::kNote] = record.note;
}

VoiceRecord DecodeVoiceRecord(const uint8_t* in)
{
    namespace f = voice_record;
    VoiceRecord record;
    record.name = TextOf(in + f::kName, f::kNameSize);
    record.voiceNumber = LoadU16(in + f::kVoiceNumber);
    record.program = in[f::kProgram];
    record.note = in[f::kNote];
    return record;
}

void EncodeSampleRecord(const SampleRecord& record, uint8_t* out)
{
    namespace f = sample_record;
    std::memset(out, 0, kRecordSize);
    StoreU16(out + f::kVoiceNumber, record.voiceNumber);
    out[f::kLayout] = EncodeLayout(record.layout);
    StoreText(out + f::kName, record.name, f::kNameSize);
    out[f::kRootKey] = record.rootKey;
    StoreU32(out + f::kSampleRate, record.sampleRate);
    StoreU32(out + f::kSamplePeriod, record.samplePeriod);
    StoreU32(out + f::kDataSize, record.dataSize);
    out[f::kVelocityLow] = record.velocityLow;
    out[f::kVelocityHigh] = record.velocityHigh;
    StoreU16(out + f::kVolume, record.volume);
    out[f::kCoarseTune] = record.coarseTune;
    out[f::kFineTune] = record.fineTune;
    StoreU32(out + f::kPitchFraction, record.pitchFraction);
}

SampleRecord DecodeSampleRecord(const uint8_t* in)
{
    namespace f = sample_record;
    SampleRecord record;
    record.voiceNumber = LoadU16(in + f::kVoiceNumber);
    record.layout = DecodeLayout(in[f::kLayout]);
    record.name = TextOf(in + f::kName, f::kNameSize);
    record.rootKey = in[f::kRootKey];
    record.sampleRate = LoadU32(in + f::kSampleRate);
    record.samplePeriod = LoadU32(in + f::kSamplePeriod);
    record.dataSize = LoadU32(in + f::kDataSize);
    record.velocityLow = in[f::kVelocityLow];
    record.velocityHigh = in[f::kVelocityHigh];
    record.volume = LoadU16(in + f::kVolume);
    record.coarseTune = in[f::kCoarseTune];
    record.fineTune = in[f::kFineTune];
    record.pitchFraction = LoadU32(in + f::kPitchFraction);
    return record;
}

} // namespace datafile
