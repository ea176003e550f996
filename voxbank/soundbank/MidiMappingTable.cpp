// The MIDI mapping table at the start of the sound bank: program index,
// drum-set directory, program lists of the normal instruments and one block
// per drum set. Written first with placeholder addresses whose places are
// kept, so ReSeekOffsetsInMidiMap fills them once everything behind the table
// has its place.
#include "voxbank/soundbank/MidiMappingTable.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/format/SoundBankFormat.h"

#include <algorithm>
#include <utility>

using namespace soundbank;

namespace {

using soundbank_format::ExclusiveListBytes;
using soundbank_format::kBankNameSize;
using soundbank_format::kPrograms;
constexpr size_t kProgramIndexOffset = soundbank_format::kProgramIndex;
constexpr size_t kDirectoryOffset = soundbank_format::kDirectory;

bool IsGroupStart(const INS_INFO& record) { return record.szGroupName[0] != 0; }

// Appends a zero address whose value FillMappingTable sets later.
void AddPlaceholder(MappingTableDraft& draft, size_t record, MappingTablePlaceholder::Target target)
{
    draft.placeholders.push_back({draft.bytes.size(), record, target});
    ByteWriter(draft.bytes).u32(0);
}

} // namespace

void MidiMappingTable::SortNormalIns()
{
    auto key = [](const INS_INFO& record) { return record.nBankHi * 65280 + record.nBankLo; };
    int count = std::min(m_instruments.normalCount, kMaxInstruments);
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (Record(i).nProgramNo == Record(j).nProgramNo && key(Record(i)) > key(Record(j)))
                std::swap(Record(i), Record(j));
}

int MidiMappingTable::IsLastInsInDrumset(int insIndex, std::string groupName)
{
    int total = m_instruments.Total();
    if (insIndex < m_instruments.normalCount || insIndex >= total)
        return 0;
    if (insIndex + 1 < total && !IsGroupStart(Record(insIndex + 1)))
        return 0;
    for (int i = insIndex; i >= m_instruments.normalCount; --i)
        if (IsGroupStart(Record(i)))
            return EqualsNoCase(TextOf(Record(i).szGroupName), groupName) ? 1 : 0;
    return 0;
}

int MidiMappingTable::GetDrmsetInsCnt(std::string groupName)
{
    if (groupName.empty())
        return 0;
    int total = m_instruments.Total();
    int count = 0;
    for (int i = m_instruments.normalCount; i < total; ++i) {
        if (!EqualsNoCase(TextOf(Record(i).szGroupName), groupName))
            continue;
        ++count;
        for (int j = i + 1; j < total && !IsGroupStart(Record(j)); ++j)
            ++count;
    }
    return count;
}

void MidiMappingTable::GetDrmsetExclusiveNo(std::vector<uint32_t>& numbers, std::string groupName)
{
    numbers.clear();
    int total = m_instruments.Total();
    for (int start = m_instruments.normalCount; start < total; ++start) {
        if (!IsGroupStart(Record(start)) || !EqualsNoCase(TextOf(Record(start).szGroupName), groupName))
            continue;
        for (int i = start; i < total && (i == start || !IsGroupStart(Record(i))); ++i) {
            int number = Record(i).nExclusiveNo;
            if (number != -1 &&
                std::find(numbers.begin(), numbers.end(), static_cast<uint32_t>(number)) == numbers.end())
                numbers.push_back(static_cast<uint32_t>(number));
        }
        return;
    }
}

void MidiMappingTable::GetDrmsetExclusivePitchs(std::vector<uint32_t>& notes, std::string groupName, int exclusiveNo)
{
    notes.clear();
    int total = m_instruments.Total();
    for (int start = m_instruments.normalCount; start < total; ++start) {
        const INS_INFO& first = Record(start);
        if (!IsGroupStart(first) || !EqualsNoCase(TextOf(first.szGroupName), groupName))
            continue;
        for (int i = start; i < total && (i == start || !IsGroupStart(Record(i))); ++i)
            if (Record(i).nExclusiveNo == exclusiveNo)
                notes.push_back(static_cast<uint32_t>(first.nNoteNo + (i - start)));
        return;
    }
}

int MidiMappingTable::WriteMidiMappingTable(platform::BinaryFile& bankFile)
{
    DraftMappingTable();
    return StoreMappingTable(bankFile);
}

void MidiMappingTable::DraftMappingTable()
{
    SortNormalIns();
    m_draft = MappingTableDraft{};
    std::string bankName = FileTitleOf(m_bankFile);
    // Every build names its bank "SoundBank"; a longer name is cut to the field.
    ByteWriter(m_draft.bytes).u32(0).text(bankName, kBankNameSize).zeros(2 * kPrograms);
    WriteDrumsetDirectory();
    WriteProgramLists();
    WriteDrumsetBlocks();
    StoreU32(m_draft.bytes.data(), static_cast<uint32_t>(m_draft.bytes.size() / 2));
}

void MidiMappingTable::WriteDrumsetDirectory()
{
    const int total = m_instruments.Total();
    ByteWriter out(m_draft.bytes);
    for (int i = m_instruments.normalCount; i < total; ++i) {
        const INS_INFO& record = Record(i);
        if (IsGroupStart(record)) {
            out.u16(static_cast<uint32_t>(record.nBankHi * 256 + record.nProgramNo));
            AddPlaceholder(m_draft, static_cast<size_t>(i), MappingTablePlaceholder::Target::DrumsetBlock);
        }
    }
    out.u16(soundbank_format::kEndMark);
}

void MidiMappingTable::WriteProgramLists()
{
    const int total = m_instruments.Total();
    std::vector<uint8_t>& table = m_draft.bytes;
    ByteWriter out(table);
    for (size_t p = 0; p < kPrograms; ++p) {
        StoreU16(table.data() + kProgramIndexOffset + 2 * p, static_cast<uint16_t>(table.size() / 2));
        for (int i = 0; i < m_instruments.normalCount && i < total; ++i) {
            const INS_INFO& record = Record(i);
            if (record.nProgramNo == static_cast<int32_t>(p)) {
                out.u16(static_cast<uint32_t>(record.nBankHi * 256 + record.nBankLo));
                AddPlaceholder(m_draft, static_cast<size_t>(i), MappingTablePlaceholder::Target::Instrument);
            }
        }
        out.u16(soundbank_format::kEndMark);
    }
}

void MidiMappingTable::WriteDrumsetBlocks()
{
    const int total = m_instruments.Total();
    ByteWriter out(m_draft.bytes);
    std::string group;
    for (int i = m_instruments.normalCount; i < total; ++i) {
        INS_INFO& record = Record(i);
        if (IsGroupStart(record)) {
            group = TextOf(record.szGroupName);
            record.dwDrumsetOffset = static_cast<uint32_t>(out.size());
            uint32_t first = static_cast<uint32_t>(record.nNoteNo) & 0xFF;
            uint32_t past = (first + static_cast<uint32_t>(GetDrmsetInsCnt(group))) & 0xFF;
            out.u16((first << 8) | past);
        }
        AddPlaceholder(m_draft, static_cast<size_t>(i), MappingTablePlaceholder::Target::Instrument);
        if (IsLastInsInDrumset(i, group))
            WriteExclusiveLists(group);
    }
}

void MidiMappingTable::WriteExclusiveLists(const std::string& group)
{
    ByteWriter out(m_draft.bytes);
    std::vector<uint32_t> numbers, notes;
    GetDrmsetExclusiveNo(numbers, group);
    for (uint32_t number : numbers) {
        GetDrmsetExclusivePitchs(notes, group, static_cast<int>(number));
        std::vector<uint8_t> list(ExclusiveListBytes(notes.size()), 0);
        list[0] = static_cast<uint8_t>(notes.size());
        for (size_t k = 0; k < notes.size(); ++k)
            list[4 * (k / 3) + 1 + k % 3] = static_cast<uint8_t>(notes[k]);
        out.bytes(list.data(), list.size());
    }
    out.u16(soundbank_format::kEndMark);
}

int MidiMappingTable::StoreMappingTable(platform::BinaryFile& bankFile)
{
    if (!bankFile.seek(0) || !bankFile.write(m_draft.bytes) || !bankFile.seekToEnd())
        return ReportError("Write the sound bank file failed: " + m_bankFile);
    return 1;
}

int MidiMappingTable::ReSeekOffsetsInMidiMap(platform::BinaryFile& bankFile)
{
    if (!FillMappingTable())
        return 0;
    int stored = StoreMappingTable(bankFile);
    m_draft = MappingTableDraft{};
    return stored;
}

int MidiMappingTable::FillMappingTable()
{
    if (m_draft.bytes.size() < kDirectoryOffset + 2)
        return ReportError("Find the start address of drumset table definition failed");
    for (const MappingTablePlaceholder& placeholder : m_draft.placeholders) {
        const INS_INFO& record = m_instruments.records[placeholder.record];
        uint32_t byteOffset = placeholder.target == MappingTablePlaceholder::Target::Instrument
                                  ? record.dwInsOffset
                                  : record.dwDrumsetOffset;
        StoreU32(m_draft.bytes.data() + placeholder.offset, soundbank_format::kBankBase + byteOffset / 2);
    }
    return 1;
}
