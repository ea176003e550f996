// The voice parameter section: the first 131,072 bytes of a data block, with
// the section header, one record per voice and one per used sample slot.
#include "voxbank/builder/MakeUserVoice.h"

#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"

namespace {

constexpr char kSignature[] = "VAVUVOZARIRUZAV "; // 16 characters, the last a blank
constexpr size_t kSectionHeaderSize = 128;
constexpr size_t kRecordSize = 64;
constexpr int kFirstProgram = 94;
constexpr int kFirstNote = 21;
constexpr int kLastNote = 108;

static_assert(sizeof kSignature - 1 == 16);
// A program holds the 88 notes 21 to 108; the next voice opens the next program.
static_assert(kFirstNote + kVoicesPerGroup - 1 == kLastNote);
static_assert(kSectionHeaderSize + kRecordSize * kMaxVoices * (1 + kSlotsPerVoice) <= kVoiceParamsSize,
              "the largest table must leave the section ending in padding");

void AppendVoiceRecord(ByteWriter& out, const VoiceEntry& entry, int voiceNo, int program, int note)
{
    size_t start = out.size();
    out.text(TextOf(entry.szVoiceName), 32).u16(static_cast<uint32_t>(voiceNo));
    out.u8(static_cast<uint32_t>(program)).u8(static_cast<uint32_t>(note));
    out.zeros(kRecordSize - (out.size() - start));
}

void AppendSampleRecord(ByteWriter& out, const SampleSlot& slot, int voiceNo, int slotIndex)
{
    size_t start = out.size();
    // Slot index above, bytes per sample below; the mask keeps an odd bit
    // count from spilling into the slot half.
    uint32_t layout = (static_cast<uint32_t>(slotIndex) << 4) | (static_cast<uint32_t>(slot.nBits / 8) & 0x0F);
    out.u16(static_cast<uint32_t>(voiceNo)).u8(layout);
    out.text(FileTitleOf(TextOf(slot.szPath)), 32);
    out.u8(static_cast<uint32_t>(slot.nRootKey));
    out.u32(static_cast<uint32_t>(slot.nSampleRate)).u32(slot.dwSamplePeriod).u32(slot.dwDataSize);
    out.u8(static_cast<uint32_t>(slot.nVelLow)).u8(static_cast<uint32_t>(slot.nVelHi));
    out.u16(static_cast<uint32_t>(slot.nVolume));
    out.u8(static_cast<uint32_t>(slot.nCoarseTune)).u8(static_cast<uint32_t>(slot.nFineTune));
    out.u32(slot.dwPitchFraction);
    out.zeros(kRecordSize - (out.size() - start));
}

} // namespace

int CMakeUserVoice::WriteVoiceParams(std::string datFile, platform::BinaryFile& file)
{
    if (m_nTotalVoiceNo < 0 || m_nTotalVoiceNo > kMaxVoices)
        return 0;
    // The records after the voices are the used slots; the count in the
    // header must name exactly those, or a reader takes padding for samples.
    int usedSlots = 0;
    for (int i = 0; i < m_nTotalVoiceNo; ++i)
        for (const SampleSlot& slot : VoiceTable[static_cast<size_t>(i)].Slots)
            usedSlots += slot.szPath[0] != 0;
    if (usedSlots != m_nTotalSampleNo)
        return 0;

    std::vector<uint8_t> section;
    section.reserve(kVoiceParamsSize);
    ByteWriter out(section);
    out.bytes(kSignature, 16).text(FileTitleOf(datFile), 32).bytes(".SBK", 4);
    out.u16(0); // section checksum, patched once the data block is complete
    out.u16(static_cast<uint32_t>(m_nTotalVoiceNo)).u16(static_cast<uint32_t>(m_nTotalSampleNo));
    out.u32(0).u32(0); // sound bank and configure offsets, patched likewise
    out.zeros(kSectionHeaderSize - out.size());

    for (int i = 0; i < m_nTotalVoiceNo; ++i)
        AppendVoiceRecord(out, VoiceTable[static_cast<size_t>(i)], i + 1, kFirstProgram + i / kVoicesPerGroup,
                          kFirstNote + i % kVoicesPerGroup);

    for (int i = 0; i < m_nTotalVoiceNo; ++i) {
        const VoiceEntry& entry = VoiceTable[static_cast<size_t>(i)];
        for (int s = 0; s < kSlotsPerVoice; ++s)
            if (entry.Slots[s].szPath[0] != 0)
                AppendSampleRecord(out, entry.Slots[s], i + 1, s);
    }
    out.zeros(kVoiceParamsSize - section.size());

    if (!file.seek(0) || !file.write(section))
        return 0;
    return 1;
}
