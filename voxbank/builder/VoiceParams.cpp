#include "voxbank/builder/VoiceParams.h"

#include "platform/File.h"

#include "voxbank/common/FixedText.h"
#include "voxbank/format/DataFileRecords.h"
#include "voxbank/format/VoiceNumbering.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"

#include <vector>

namespace {

using datafile::kRecordSize;
using datafile::kRecordsOffset;
using datafile::kVoiceParamsSize;
namespace section = datafile::section;

static_assert(kRecordsOffset + kRecordSize * kMaxVoices * (1 + kSlotsPerVoice) <= kVoiceParamsSize,
              "the largest table must leave the section ending in padding");

void AppendVoiceRecord(ByteWriter& out, const VoiceEntry& entry, int voiceNo, int program, int note)
{
    datafile::VoiceRecord record;
    record.name = TextOf(entry.szVoiceName);
    record.voiceNumber = static_cast<uint16_t>(voiceNo);
    record.program = static_cast<uint8_t>(program);
    record.note = static_cast<uint8_t>(note);
    uint8_t bytes[kRecordSize];
    datafile::EncodeVoiceRecord(record, bytes);
    out.bytes(bytes, sizeof bytes);
}

// Each value is cut to the width of its field; the list reader has already
// refused values that would not fit.
datafile::SampleRecord SampleRecordOf(const SampleSlot& slot, int voiceNo, int slotIndex)
{
    datafile::SampleRecord record;
    record.voiceNumber = static_cast<uint16_t>(voiceNo);
    record.layout = {static_cast<uint8_t>(slotIndex), static_cast<uint8_t>(slot.nBits / 8)};
    record.name = FileTitleOf(TextOf(slot.szPath));
    record.rootKey = static_cast<uint8_t>(slot.nRootKey);
    record.sampleRate = static_cast<uint32_t>(slot.nSampleRate);
    record.samplePeriod = slot.dwSamplePeriod;
    record.dataSize = slot.dwDataSize;
    record.velocityLow = static_cast<uint8_t>(slot.nVelLow);
    record.velocityHigh = static_cast<uint8_t>(slot.nVelHi);
    record.volume = static_cast<uint16_t>(slot.nVolume);
    record.coarseTune = static_cast<uint8_t>(slot.nCoarseTune);
    record.fineTune = static_cast<uint8_t>(slot.nFineTune);
    record.pitchFraction = slot.dwPitchFraction;
    return record;
}

void AppendSampleRecord(ByteWriter& out, const SampleSlot& slot, int voiceNo, int slotIndex)
{
    uint8_t bytes[kRecordSize];
    datafile::EncodeSampleRecord(SampleRecordOf(slot, voiceNo, slotIndex), bytes);
    out.bytes(bytes, sizeof bytes);
}

// The section header with its checksum and the two offsets still zero: they
// are patched once the data block is complete.
void AppendSectionHeader(ByteWriter& out, const std::string& datFile, int voices, int samples)
{
    datafile::SectionHeader header;
    header.name = FileTitleOf(datFile);
    header.voiceCount = static_cast<uint16_t>(voices);
    header.sampleCount = static_cast<uint16_t>(samples);
    uint8_t bytes[section::kSize];
    datafile::EncodeSectionHeader(header, bytes);
    out.bytes(bytes, sizeof bytes);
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
