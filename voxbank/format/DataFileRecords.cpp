#include "voxbank/format/DataFileRecords.h"

#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"

#include <cstring>

namespace datafile {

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
