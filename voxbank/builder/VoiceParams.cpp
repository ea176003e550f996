#include "voxbank/builder/VoiceParams.h"

#include "platform/File.h"

#include "voxbank/common/FixedText.h"
#include "voxbank/format/DataFileFormat.h"
#include "voxbank/format/VoiceNumbering.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"

#include <cstring>
#include <vector>

namespace {

using datafile::kRecordsOffset;
using datafile::kVoiceParamsSize;
using datafile::kRecordSize;
namespace section = datafile::section;
namespace voice_record = datafile::voice_record;
namespace sample_record = datafile::sample_record;

static_assert(kRecordsOffset + kRecordSize * kMaxVoices * (1 + kSlotsPerVoice) <= kVoiceParamsSize,
              "the largest table must leave the section ending in padding");

void AppendVoiceRecord(ByteWriter& out, const VoiceEntry& entry, int voiceNo, int program, int note)
{
    namespace f = voice_record;
    uint8_t record[kRecordSize] = {};
    StoreText(record + f::kName, TextOf(entry.szVoiceName), f::kNameSize);
    StoreU16(record + f::kVoiceNumber, static_cast<uint16_t>(voiceNo));
    record[f::kProgram] = static_cast<uint8_t>(program);
    record[f::kNote] = static_cast<uint8_t>(note);
    out.bytes(record, sizeof record);
}

void AppendSampleRecord(ByteWriter& out, const SampleSlot& slot, int voiceNo, int slotIndex)
{
    namespace f = sample_record;
    uint8_t record[kRecordSize] = {};
    StoreU16(record + f::kVoiceNumber, static_cast<uint16_t>(voiceNo));
    // Slot index above, bytes per sample below; the mask keeps an odd bit
    // count from spilling into the slot half.
    record[f::kLayout] =
        static_cast<uint8_t>((static_cast<uint32_t>(slotIndex) << 4) | (static_cast<uint32_t>(slot.nBits / 8) & 0x0F));
    StoreText(record + f::kName, FileTitleOf(TextOf(slot.szPath)), f::kNameSize);
    record[f::kRootKey] = static_cast<uint8_t>(slot.nRootKey);
    StoreU32(record + f::kSampleRate, static_cast<uint32_t>(slot.nSampleRate));
    StoreU32(record + f::kSamplePeriod, slot.dwSamplePeriod);
    StoreU32(record + f::kDataSize, slot.dwDataSize);
    record[f::kVelocityLow] = static_cast<uint8_t>(slot.nVelLow);
    record[f::kVelocityHigh] = static_cast<uint8_t>(slot.nVelHi);
    StoreU16(record + f::kVolume, static_cast<uint16_t>(slot.nVolume));
    record[f::kCoarseTune] = static_cast<uint8_t>(slot.nCoarseTune);
    record[f::kFineTune] = static_cast<uint8_t>(slot.nFineTune);
    StoreU32(record + f::kPitchFraction, slot.dwPitchFraction);
    out.bytes(record, sizeof record);
}

// The section header with its checksum and the two offsets still zero: they
// are patched once the data block is complete.
void AppendSectionHeader(ByteWriter& out, const std::string& datFile, int voices, int samples)
{
    uint8_t header[section::kSize] = {};
    std::memcpy(header, section::kSignature, section::kSignatureSize);
    StoreText(header + section::kName, FileTitleOf(datFile), section::kNameSize);
    std::memcpy(header + section::kExtension, ".SBK", section::kExtensionSize);
    StoreU16(header + section::kVoiceCount, static_cast<uint16_t>(voices));
    StoreU16(header + section::kSampleCount, static_cast<uint16_t>(samples));
    out.bytes(header, sizeof header);
}

} // namespace

int WriteVoiceParamSection(platform::BinaryFile& file, const std::string& datFile, const Voices& table,
                           int32_t voiceCount, int32_t sampleCount)
{
    if (voiceCount < 0 || voiceCount > kMaxVoices)
        return 0;
    // The records after the voices are the used slots; the count in the
    // header must name exactly those, or a reader takes padding for samples.
    int usedSlots = 0;
    for (int i = 0; i < voiceCount; ++i)
        for (const SampleSlot& slot : table[static_cast<size_t>(i)].Slots)
            usedSlots += slot.szPath[0] != 0;
    if (usedSlots != sampleCount)
        return 0;

    std::vector<uint8_t> section;
    section.reserve(kVoiceParamsSize);
    ByteWriter out(section);
    AppendSectionHeader(out, datFile, voiceCount, sampleCount);

    for (int i = 0; i < voiceCount; ++i)
        AppendVoiceRecord(out, table[static_cast<size_t>(i)], i + 1, voice_numbering::ProgramOfVoice(i),
                          voice_numbering::NoteOfVoice(i));

    for (int i = 0; i < voiceCount; ++i) {
        const VoiceEntry& entry = table[static_cast<size_t>(i)];
        for (int s = 0; s < kSlotsPerVoice; ++s)
            if (entry.Slots[s].szPath[0] != 0)
                AppendSampleRecord(out, entry.Slots[s], i + 1, s);
    }
    out.zeros(kVoiceParamsSize - section.size());

    if (!file.seek(0) || !file.write(section))
        return 0;
    return 1;
}
