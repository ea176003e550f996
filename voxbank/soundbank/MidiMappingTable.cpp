// The MIDI mapping table at the start of the sound bank: program index,
// drum-set directory, program lists of the normal instruments and one block
// per drum set. Written first with placeholder addresses, which
// ReSeekOffsetsInMidiMap fills once everything behind it has its place.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/SoundBankFormat.h"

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


} // namespace

void CMakeUserVoice::SortNormalIns()
{
    auto key = [](const INS_INFO& record) { return record.nBankHi * 65280 + record.nBankLo; };
    int count = std::min(m_nNormalInsCnt, kMaxInstruments);
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (m_InsInfo[static_cast<size_t>(i)].nProgramNo == m_InsInfo[static_cast<size_t>(j)].nProgramNo &&
                key(m_InsInfo[static_cast<size_t>(i)]) > key(m_InsInfo[static_cast<size_t>(j)]))
                std::swap(m_InsInfo[static_cast<size_t>(i)], m_InsInfo[static_cast<size_t>(j)]);
}

int CMakeUserVoice::IsLastInsInDrumset(int insIndex, std::string groupName)
{
    int total = std::min(m_nNormalInsCnt + m_nDrumsetInsCnt, kMaxInstruments);
    if (insIndex < m_nNormalInsCnt || insIndex >= total)
        return 0;
    if (insIndex + 1 < total && !IsGroupStart(m_InsInfo[static_cast<size_t>(insIndex) + 1]))
        return 0;
    for (int i = insIndex; i >= m_nNormalInsCnt; --i)
        if (IsGroupStart(m_InsInfo[static_cast<size_t>(i)]))
            return EqualsNoCase(TextOf(m_InsInfo[static_cast<size_t>(i)].szGroupName), groupName) ? 1 : 0;
    return 0;
}

int CMakeUserVoice::GetDrmsetInsCnt(std::string groupName)
{
    if (groupName.empty())
        return 0;
    int total = std::min(m_nNormalInsCnt + m_nDrumsetInsCnt, kMaxInstruments);
    int count = 0;
    for (int i = m_nNormalInsCnt; i < total; ++i) {
        if (!EqualsNoCase(TextOf(m_InsInfo[static_cast<size_t>(i)].szGroupName), groupName))
            continue;
        ++count;
        for (int j = i + 1; j < total && !IsGroupStart(m_InsInfo[static_cast<size_t>(j)]); ++j)
            ++count;
    }
    return count;
}

void CMakeUserVoice::GetDrmsetExclusiveNo(std::vector<uint32_t>& numbers, std::string groupName)
{
    numbers.clear();
    int total = std::min(m_nNormalInsCnt + m_nDrumsetInsCnt, kMaxInstruments);
    for (int start = m_nNormalInsCnt; start < total; ++start) {
        if (!IsGroupStart(m_InsInfo[static_cast<size_t>(start)]) ||
            !EqualsNoCase(TextOf(m_InsInfo[static_cast<size_t>(start)].szGroupName), groupName))
            continue;
        for (int i = start; i < total && (i == start || !IsGroupStart(m_InsInfo[static_cast<size_t>(i)])); ++i) {
            int number = m_InsInfo[static_cast<size_t>(i)].nExclusiveNo;
            if (number != -1 && std::find(numbers.begin(), numbers.end(), static_cast<uint32_t>(number)) == numbers.end())
                numbers.push_back(static_cast<uint32_t>(number));
        }
        return;
    }
}

void CMakeUserVoice::GetDrmsetExclusivePitchs(std::vector<uint32_t>& notes, std::string groupName, int exclusiveNo)
{
    notes.clear();
    int total = std::min(m_nNormalInsCnt + m_nDrumsetInsCnt, kMaxInstruments);
    for (int start = m_nNormalInsCnt; start < total; ++start) {
        const INS_INFO& first = m_InsInfo[static_cast<size_t>(start)];
        if (!IsGroupStart(first) || !EqualsNoCase(TextOf(first.szGroupName), groupName))
            continue;
        for (int i = start; i < total && (i == start || !IsGroupStart(m_InsInfo[static_cast<size_t>(i)])); ++i)
            if (m_InsInfo[static_cast<size_t>(i)].nExclusiveNo == exclusiveNo)
                notes.push_back(static_cast<uint32_t>(first.nNoteNo + (i - start)));
        return;
    }
}

int CMakeUserVoice::WriteMidiMappingTable(platform::BinaryFile& bankFile)
{
    SortNormalIns();
    const int total = std::min(m_nNormalInsCnt + m_nDrumsetInsCnt, kMaxInstruments);
    std::vector<uint8_t> table;
    ByteWriter out(table);

    std::string bankName;
    GetFileNameFromPath(m_strSoundBankFile, bankName, 0);
    // Every build names its bank "SoundBank"; a longer name is cut to the field.
    out.u32(0).text(bankName, kBankNameSize).zeros(2 * kPrograms);

    size_t groups = 0;
    for (int i = m_nNormalInsCnt; i < total; ++i) {
        const INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
        if (IsGroupStart(record)) {
            out.u16(static_cast<uint32_t>(record.nBankHi * 256 + record.nProgramNo)).u32(0);
            ++groups;
        }
    }
    out.u16(soundbank_format::kEndMark);

    uint32_t running = static_cast<uint32_t>(143 + 3 * groups);
    for (size_t p = 0; p < kPrograms; ++p) {
        StoreU16(table.data() + kProgramIndexOffset + 2 * p, static_cast<uint16_t>(running));
        for (int i = 0; i < m_nNormalInsCnt && i < total; ++i) {
            const INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
            if (record.nProgramNo == static_cast<int32_t>(p)) {
                out.u16(static_cast<uint32_t>(record.nBankHi * 256 + record.nBankLo)).u32(0);
                running += 3;
            }
        }
        out.u16(soundbank_format::kEndMark);
        running += 1;
    }

    std::string group;
    std::vector<uint32_t> numbers, notes;
    for (int i = m_nNormalInsCnt; i < total; ++i) {
        INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
        if (IsGroupStart(record)) {
            group = TextOf(record.szGroupName);
            record.dwDrumsetOffset = static_cast<uint32_t>(table.size());
            uint32_t first = static_cast<uint32_t>(record.nNoteNo) & 0xFF;
            uint32_t past = (first + static_cast<uint32_t>(GetDrmsetInsCnt(group))) & 0xFF;
            out.u16((first << 8) | past);
        }
        out.u32(0);
        if (IsLastInsInDrumset(i, group)) {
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
    }
    StoreU32(table.data(), static_cast<uint32_t>(table.size() / 2));

    if (!bankFile.seek(0) || !bankFile.write(table) || !bankFile.seekToEnd()) {
        ShowMessage("Write the sound bank file failed: " + m_strSoundBankFile, platform::kBoxError);
        return 0;
    }
    return 1;
}

int CMakeUserVoice::ReSeekOffsetsInMidiMap(platform::BinaryFile& bankFile)
{
    const int total = std::min(m_nNormalInsCnt + m_nDrumsetInsCnt, kMaxInstruments);
    auto lost = [] {
        ShowMessage("Find the start address of drumset table definition failed", platform::kBoxError);
        return 0;
    };
    // The table is patched in memory and written back in one piece.
    uint8_t head[4];
    if (!bankFile.seek(0) || !bankFile.readExact(head, 4))
        return lost();
    uint64_t tableBytes = 2 * static_cast<uint64_t>(LoadU32(head));
    if (tableBytes < kDirectoryOffset + 2 || tableBytes > bankFile.length())
        return lost();
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (!bankFile.seek(0) || !bankFile.readExact(table.data(), table.size()))
        return lost();

    size_t position = 0;
    // Writes the device address of a byte offset of the bank at position.
    auto address = [&](uint32_t byteOffset) {
        if (position > table.size() || table.size() - position < 4)
            return false;
        StoreU32(table.data() + position, m_dwBankBase + byteOffset / 2);
        position += 4;
        return true;
    };

    position = kDirectoryOffset;
    for (int i = m_nNormalInsCnt; i < total; ++i)
        if (IsGroupStart(m_InsInfo[static_cast<size_t>(i)])) {
            position += 2;
            if (!address(m_InsInfo[static_cast<size_t>(i)].dwDrumsetOffset))
                return lost();
        }
    position += 2;
    for (size_t p = 0; p < kPrograms; ++p) {
        for (int i = 0; i < m_nNormalInsCnt && i < total; ++i)
            if (m_InsInfo[static_cast<size_t>(i)].nProgramNo == static_cast<int32_t>(p)) {
                position += 2;
                if (!address(m_InsInfo[static_cast<size_t>(i)].dwInsOffset))
                    return lost();
            }
        position += 2;
    }

    // The drum-set blocks follow the end mark of program 127's list, found
    // from its index entry and its number of entries; a scan for the mark
    // could stop early at an address or bank word that happens to read 0x8888.
    size_t entries127 = 0;
    for (int i = 0; i < m_nNormalInsCnt && i < total; ++i)
        if (m_InsInfo[static_cast<size_t>(i)].nProgramNo == 127)
            ++entries127;
    size_t endMark = 2 * static_cast<size_t>(LoadU16(table.data() + kProgramIndexOffset + 2 * 127)) + 6 * entries127;
    if (endMark + 2 > table.size() || LoadU16(table.data() + endMark) != soundbank_format::kEndMark)
        return lost();
    position = endMark + 2;

    std::string group;
    std::vector<uint32_t> numbers, notes;
    for (int i = m_nNormalInsCnt; i < total; ++i) {
        const INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
        if (IsGroupStart(record)) {
            group = TextOf(record.szGroupName);
            position += 2;
        }
        if (!address(record.dwInsOffset))
            return lost();
        if (IsLastInsInDrumset(i, group)) {
            GetDrmsetExclusiveNo(numbers, group);
            for (uint32_t number : numbers) {
                GetDrmsetExclusivePitchs(notes, group, static_cast<int>(number));
                position += ExclusiveListBytes(notes.size());
            }
            position += 2;
        }
    }
    if (position > table.size())
        return lost();

    if (!bankFile.seek(0) || !bankFile.write(table) || !bankFile.seekToEnd()) {
        ShowMessage("Write the sound bank file failed: " + m_strSoundBankFile, platform::kBoxError);
        return 0;
    }
    return 1;
}
