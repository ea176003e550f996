#include "voxbank/reader/InspectDatFile.h"

#include "platform/FileSystem.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/format/DataFileRecords.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SampleMemory.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/format/VoiceNumbering.h"

#include <algorithm>
#include <cstdio>

using namespace datafile;
namespace sb = soundbank_format;

namespace {

// A damaged count could make the walk run through the whole bank; no build
// comes near these.
constexpr size_t kMaxSplits = 128;
constexpr size_t kMaxListEntries = 4096;
constexpr size_t kConfigureLinesShown = 8;
constexpr size_t kConfigureBytesShown = 4096;
constexpr size_t kConfigureBytesChecked = 1 << 20;

std::string TextField(const uint8_t* p, size_t width)
{
    size_t used = 0;
    while (used < width && p[used])
        ++used;
    return std::string(reinterpret_cast<const char*>(p), used);
}

std::string HexText(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// A word of the mapping table; past its end an end mark, which stops every walk.
uint16_t TableWord(const std::vector<uint8_t>& table, size_t at)
{
    return at + 2 <= table.size() ? LoadU16(&table[at]) : sb::kEndMark;
}

bool TableFits(const std::vector<uint8_t>& table, size_t at, size_t bytes) { return at + bytes <= table.size(); }

// The exclusive lists of a drum set from cursor on: a count byte and three
// notes per 4-byte group each; cursor moves past them.
ReportNode ExclusiveLists(const std::vector<uint8_t>& table, size_t& cursor)
{
    ReportNode exclusive = ReportNode::Array();
    while (TableFits(table, cursor, 2) && TableWord(table, cursor) != sb::kEndMark &&
           exclusive.size() < kMaxListEntries) {
        const size_t count = table[cursor];
        const size_t bytes = sb::ExclusiveListBytes(count);
        if (count == 0 || !TableFits(table, cursor, bytes))
            break;
        ReportNode& list = exclusive.Add(ReportNode::Array());
        for (size_t n = 0; n < count; ++n)
            list.Add(ReportNode::Number(table[cursor + 1 + (n / 3) * 4 + n % 3]));
        cursor += bytes;
    }
    return exclusive;
}

} // namespace

void DatFileInspector::Problem(const std::string& text) { m_problems.push_back(text); }

bool DatFileInspector::ReadAt(uint64_t offset, void* out, size_t count)
{
    if (offset > m_length || count > m_length - offset)
        return false;
    return m_file.seek(offset) && m_file.readExact(out, count);
}

// The sum over the part of the range that the file holds.
uint32_t DatFileInspector::SumClipped(uint64_t offset, uint64_t count)
{
    if (offset >= m_length)
        return 0;
    count = std::min(count, m_length - offset);
    uint32_t sum = 0;
    return ByteSumOfFile(m_file, offset, count, sum) ? sum : 0;
}

ReportNode DatFileInspector::Checksum(uint64_t stored, uint64_t computed, const std::string& what)
{
    ReportNode node = ReportNode::Object();
    node.Set("stored", ReportNode::Hex(stored));
    node.Set("computed", ReportNode::Hex(computed));
    node.Set("status", stored == computed ? "ok" : "wrong");
    if (stored != computed)
        Problem(what + " checksum is wrong: stored " + HexText(stored) + ", computed " + HexText(computed));
    return node;
}

bool DatFileInspector::Inspect(const std::string& datFile, ReportNode& report)
{
    report = ReportNode::Object();
    report.Set("file", datFile);
    report.Set("consistent", ReportNode::Bool(false));
    report.Set("firstInconsistency", ReportNode::Null());
    if (!platform::isRegularFile(datFile) || !m_file.open(datFile, platform::BinaryFile::Mode::Read)) {
        Problem(platform::pathExists(datFile) ? "the file cannot be opened for reading" : "the file does not exist");
    } else {
        m_length = m_file.length();
        report.Set("length", static_cast<int64_t>(m_length));
        uint8_t headers[2 * kHeaderSize] = {};
        if (ReadAt(0, headers, kHeaderSize)) {
            report.Set("fileHeader", FileHeader(headers));
            if (ReadAt(kHeaderSize, headers + kHeaderSize, kHeaderSize)) {
                report.Set("dataHeader", DataHeader(headers + kHeaderSize));
                if (Section(report) && MappingTable(report)) {
                    report.Set("instruments", Instruments());
                    report.Set("pool", Pool());
                }
                report.Set("configureSection", ConfigureSection());
                report.Set("sampleMemory", SampleMemory());
            } else {
                Problem("the file ends at byte " + std::to_string(m_length) + ", inside the data header");
            }
        } else {
            Problem("the file ends at byte " + std::to_string(m_length) + ", inside the file header");
        }
        m_file.close();
    }
    ReportNode problems = ReportNode::Array();
    for (const std::string& text : m_problems)
        problems.Add(ReportNode::Text(text));
    report.Set("consistent", ReportNode::Bool(m_problems.empty()));
    if (!m_problems.empty())
        report.Set("firstInconsistency", m_problems.front());
    report.Set("problems", std::move(problems));
    return m_problems.empty();
}

ReportNode DatFileInspector::FileHeader(const uint8_t* header)
{
    const datafile::FileHeader fields = DecodeFileHeader(header);
    ReportNode node = ReportNode::Object();
    node.Set("company", fields.company);
    node.Set("userVoice", fields.userVoice);
    node.Set("version", fields.version);
    node.Set("date", fields.date);
    node.Set("dataNumber", fields.dataNumber);
    node.Set("checksum", Checksum(fields.checksum, FileHeaderSum(header), "file header"));
    return node;
}

ReportNode DatFileInspector::DataHeader(const uint8_t* header)
{
    const datafile::DataHeader fields = DecodeDataHeader(header);
    m_configureOffset = fields.configureOffset;
    m_configureSize = fields.configureSize;
    m_dataSize = fields.dataSize;

    ReportNode node = ReportNode::Object();
    node.Set("datFileName", fields.datFileName);
    node.Set("a2", fields.a2Long);
    node.Set("configureFileName", fields.configureFileName);
    node.Set("configureOffset", ReportNode::Hex(m_configureOffset));
    node.Set("configureSize", static_cast<int64_t>(m_configureSize));
    node.Set("dataOffset", ReportNode::Hex(fields.dataOffset));
    node.Set("dataSize", static_cast<int64_t>(m_dataSize));

    // Where the parts lie comes first: a truncated file gets every content
    // checksum wrong, and its length is the cause worth naming.
    CheckLayout(fields.dataOffset);
    node.Set("headerChecksum", Checksum(fields.headerChecksum, DataHeaderSum(header), "data header"));
    node.Set("dataChecksum", Checksum(fields.dataChecksum, SumClipped(kDataBlockOffset, m_dataSize), "data"));
    node.Set("configureChecksum",
             Checksum(fields.configureChecksum, SumClipped(m_configureOffset, m_configureSize), "configure"));
    return node;
}

void DatFileInspector::CheckLayout(uint32_t dataOffset)
{
    if (dataOffset != kDataBlockOffset)
        Problem("the data offset is " + HexText(dataOffset) + ", not 0x100");
    const uint64_t expected = kDataBlockOffset + uint64_t{m_dataSize} + m_configureSize;
    if (m_configureOffset != kDataBlockOffset + uint64_t{m_dataSize})
        Problem("the configure section is said to start at " + HexText(m_configureOffset) +
                ", but the data block ends at " + HexText(kDataBlockOffset + uint64_t{m_dataSize}));
    if (m_length != expected)
        Problem("the file is " + std::to_string(m_length) + " bytes long; its headers give " +
                std::to_string(expected) + " (256 + data size + configure size)");
}

bool DatFileInspector::Section(ReportNode& report)
{
    uint8_t header[section::kSize];
    if (!ReadAt(kDataBlockOffset, header, sizeof header)) {
        Problem("the file ends before the section header");
        return false;
    }
    ReportNode node = ReportNode::Object();
    const SectionHeader fields = DecodeSectionHeader(header);
    const std::string& signature = fields.signature;
    node.Set("signature", signature);
    node.Set("title", fields.name);
    node.Set("extension", fields.extension);
    const uint64_t recordsAt = kDataBlockOffset + section::kSize;
    const uint32_t sectionSum = SumClipped(recordsAt, m_length > recordsAt ? m_length - recordsAt : 0);
    node.Set("checksum", Checksum(fields.checksum, static_cast<uint16_t>(sectionSum), "section"));
    m_voiceCount = fields.voiceCount;
    m_sampleCount = fields.sampleCount;
    const uint32_t bankOffset = fields.soundBankOffset;
    const uint32_t configureOffset = fields.configureOffset;
    node.Set("voiceCount", m_voiceCount);
    node.Set("sampleCount", m_sampleCount);
    node.Set("soundBankOffset", ReportNode::Hex(bankOffset));
    node.Set("configureOffset", ReportNode::Hex(configureOffset));
    const bool hasSignature = signature == section::kSignature;
    if (!hasSignature)
        Problem("the section header's signature is not \"" + std::string(section::kSignature) + "\"");
    if (bankOffset != kVoiceParamsSize)
        Problem("the sound bank is said to start at data offset " + HexText(bankOffset) + ", not 0x20000");
    if (configureOffset != m_dataSize)
        Problem("the section header places the configure section at data offset " + HexText(configureOffset) +
                ", the data header at " + HexText(m_dataSize));
    if (m_voiceCount > size_t{kMaxVoices})
        Problem(std::to_string(m_voiceCount) + " voices; at most 528 fit the instrument");
    if (m_sampleCount > 2 * size_t{m_voiceCount})
        Problem(std::to_string(m_sampleCount) + " samples for " + std::to_string(m_voiceCount) +
                " voices; a voice holds at most two");
    if (section::kSize + kRecordSize * (size_t{m_voiceCount} + m_sampleCount) > kVoiceParamsSize) {
        Problem("the records of " + std::to_string(m_voiceCount) + " voices and " + std::to_string(m_sampleCount) +
                " samples do not fit the voice parameter section");
        report.Set("section", std::move(node));
        return false;
    }
    report.Set("section", std::move(node));
    report.Set("voices", VoiceRecords());
    report.Set("samples", SampleRecords());

    m_bankAt = kDataBlockOffset + kVoiceParamsSize;
    if (m_dataSize < kVoiceParamsSize) {
        Problem("the data size " + std::to_string(m_dataSize) + " leaves no room for a sound bank");
        return false;
    }
    m_bankLength = m_dataSize - kVoiceParamsSize;
    if (m_bankAt + m_bankLength > m_length) {
        Problem("the sound bank runs past the end of the file");
        m_bankLength = m_length > m_bankAt ? m_length - m_bankAt : 0;
    }
    return true;
}

ReportNode DatFileInspector::VoiceRecords()
{
    ReportNode list = ReportNode::Array();
    for (size_t i = 0; i < m_voiceCount; ++i) {
        uint8_t record[kRecordSize];
        if (!ReadAt(kDataBlockOffset + kRecordsOffset + kRecordSize * i, record, sizeof record)) {
            Problem("the file ends inside voice record " + std::to_string(i + 1));
            break;
        }
        const VoiceRecord fields = DecodeVoiceRecord(record);
        const uint16_t number = fields.voiceNumber;
        const uint8_t program = fields.program;
        const uint8_t note = fields.note;
        ReportNode& voice = list.Add(ReportNode::Object());
        voice.Set("number", number);
        voice.Set("name", fields.name);
        voice.Set("program", program);
        voice.Set("note", note);
        m_voiceNotes.emplace_back(note, fields.name);
        const size_t expectedProgram = static_cast<size_t>(voice_numbering::ProgramOfVoice(static_cast<int>(i)));
        const size_t expectedNote = static_cast<size_t>(voice_numbering::NoteOfVoice(static_cast<int>(i)));
        if (number != i + 1 || program != expectedProgram || note != expectedNote)
            Problem("voice record " + std::to_string(i + 1) + " has number " + std::to_string(number) + ", program " +
                    std::to_string(program) + ", note " + std::to_string(note) + "; expected " + std::to_string(i + 1) +
                    ", " + std::to_string(expectedProgram) + ", " + std::to_string(expectedNote));
    }
    return list;
}

ReportNode DatFileInspector::SampleRecords()
{
    ReportNode list = ReportNode::Array();
    const uint64_t first = kDataBlockOffset + kRecordsOffset + kRecordSize * uint64_t{m_voiceCount};
    uint16_t previousVoice = 0;
    for (size_t i = 0; i < m_sampleCount; ++i) {
        uint8_t record[kRecordSize];
        if (!ReadAt(first + kRecordSize * i, record, sizeof record)) {
            Problem("the file ends inside sample record " + std::to_string(i + 1));
            break;
        }
        const SampleRecord fields = DecodeSampleRecord(record);
        const uint16_t voice = fields.voiceNumber;
        const unsigned slot = fields.layout.slot;
        const unsigned bytesPerSample = fields.layout.bytesPerSample;
        const uint8_t velLow = fields.velocityLow;
        const uint8_t velHigh = fields.velocityHigh;
        ReportNode& sample = list.Add(ReportNode::Object());
        sample.Set("voice", voice);
        sample.Set("slot", slot);
        sample.Set("bytesPerSample", bytesPerSample);
        sample.Set("name", fields.name);
        sample.Set("rootKey", fields.rootKey);
        sample.Set("sampleRate", fields.sampleRate);
        sample.Set("samplePeriod", fields.samplePeriod);
        sample.Set("dataSize", fields.dataSize);
        sample.Set("velLow", velLow);
        sample.Set("velHigh", velHigh);
        sample.Set("volume", fields.volume);
        sample.Set("coarseTune", static_cast<int8_t>(fields.coarseTune));
        sample.Set("fineTune", static_cast<int8_t>(fields.fineTune));
        sample.Set("pitchFraction", fields.pitchFraction);
        m_sampleFacts.push_back(
            {size_t{voice} - 1, velLow, velHigh, static_cast<int>(bytesPerSample), fields.dataSize});
        const std::string which = "sample record " + std::to_string(i + 1);
        if (voice < 1 || voice > m_voiceCount || voice < previousVoice)
            Problem(which + " names voice " + std::to_string(voice) + ", out of order or beyond the " +
                    std::to_string(m_voiceCount) + " voices");
        else if (slot > 1 || (bytesPerSample != 1 && bytesPerSample != 2))
            Problem(which + " has slot " + std::to_string(slot) + " and " + std::to_string(bytesPerSample) +
                    " bytes per sample");
        else if (velLow > velHigh || velHigh > 127)
            Problem(which + " has the velocity range " + std::to_string(velLow) + "-" + std::to_string(velHigh));
        previousVoice = voice;
    }
    return list;
}

bool DatFileInspector::MappingTable(ReportNode& report)
{
    ReportNode node = ReportNode::Object();
    std::vector<uint8_t> table;
    if (!ReadMappingTable(report, node, table))
        return false;
    size_t emptyPrograms = 0;
    ReportNode programs = ProgramLists(table, emptyPrograms);
    node.Set("emptyPrograms", static_cast<int64_t>(emptyPrograms));
    node.Set("programs", std::move(programs));
    node.Set("drumSets", DrumSets(table));
    report.Set("mappingTable", std::move(node));
    if (m_noteAddresses.size() != m_voiceCount)
        Problem("the drum sets hold " + std::to_string(m_noteAddresses.size()) + " notes for " +
                std::to_string(m_voiceCount) + " voices");
    return true;
}

// The table's head, then the whole table at the length the head gives.
bool DatFileInspector::ReadMappingTable(ReportNode& report, ReportNode& node, std::vector<uint8_t>& table)
{
    uint8_t head[sb::kDirectory];
    if (m_bankLength < sb::kDirectory + 2 || !ReadAt(m_bankAt, head, sizeof head)) {
        Problem("the sound bank is too short for a mapping table");
        return false;
    }
    m_tableBytes = 2 * uint64_t{LoadU32(head + sb::kTableWords)};
    node.Set("words", static_cast<int64_t>(m_tableBytes / 2));
    node.Set("bankName", TextField(head + sb::kBankName, sb::kBankNameSize));
    report.Set("mappingTable", ReportNode::Object());
    if (m_tableBytes < sb::kDirectory + 2 || m_tableBytes > m_bankLength) {
        Problem("the mapping table's length of " + std::to_string(m_tableBytes) + " bytes does not fit the " +
                std::to_string(m_bankLength) + "-byte sound bank");
        report.Set("mappingTable", std::move(node));
        return false;
    }
    table.resize(static_cast<size_t>(m_tableBytes));
    if (!ReadAt(m_bankAt, table.data(), table.size())) {
        Problem("the mapping table cannot be read");
        return false;
    }
    return true;
}

// Program lists: empty in a build, so only their entries are listed.
ReportNode DatFileInspector::ProgramLists(const std::vector<uint8_t>& table, size_t& emptyPrograms)
{
    ReportNode programs = ReportNode::Array();
    for (size_t p = 0; p < sb::kPrograms; ++p) {
        size_t at = 2 * size_t{LoadU16(&table[sb::kProgramIndex + 2 * p])};
        size_t entries = 0;
        for (; TableFits(table, at, 2) && TableWord(table, at) != sb::kEndMark && entries < kMaxListEntries;
             at += sb::kEntrySize, ++entries) {
            if (!TableFits(table, at, sb::kEntrySize))
                break;
            ReportNode& entry = programs.Add(ReportNode::Object());
            entry.Set("program", static_cast<int64_t>(p));
            entry.Set("bank", ReportNode::Hex(TableWord(table, at)));
            entry.Set("address", ReportNode::Hex(LoadU32(&table[at + sb::kEntryAddress])));
        }
        if (!TableFits(table, at, 2) || TableWord(table, at) != sb::kEndMark) {
            Problem("the list of program " + std::to_string(p) + " has no end mark inside the mapping table");
            break;
        }
        emptyPrograms += entries == 0 ? 1 : 0;
    }
    return programs;
}

// The drum-set directory and the block each entry points at.
ReportNode DatFileInspector::DrumSets(const std::vector<uint8_t>& table)
{
    ReportNode sets = ReportNode::Array();
    size_t at = sb::kDirectory;
    for (;
         TableFits(table, at, sb::kEntrySize) && TableWord(table, at) != sb::kEndMark && sets.size() < kMaxListEntries;
         at += sb::kEntrySize) {
        const uint16_t programWord = TableWord(table, at);
        const uint32_t address = LoadU32(&table[at + sb::kEntryAddress]);
        ReportNode& set = sets.Add(ReportNode::Object());
        set.Set("program", programWord & 0xFF);
        set.Set("bankHigh", programWord >> 8);
        set.Set("address", ReportNode::Hex(address));
        DrumSet(table, address, sets.size(), set);
    }
    if (!TableFits(table, at, 2) || TableWord(table, at) != sb::kEndMark)
        Problem("the drum-set directory has no end mark inside the mapping table");
    return sets;
}

// Drum set number (from 1) at device address: its note range, one
// instrument address per note, its exclusive lists and an end mark.
void DatFileInspector::DrumSet(const std::vector<uint8_t>& table, uint32_t address, size_t number, ReportNode& set)
{
    const uint64_t blockAt = address >= sb::kBankBase ? 2 * uint64_t{address - sb::kBankBase} : table.size();
    if (blockAt + 2 > table.size()) {
        Problem("drum set " + std::to_string(number) + " points at " + HexText(address) +
                ", outside the mapping table");
        return;
    }
    const uint16_t range = TableWord(table, static_cast<size_t>(blockAt));
    const unsigned firstNote = range >> 8, endNote = range & 0xFFu;
    set.Set("firstNote", firstNote);
    set.Set("lastNote", static_cast<int64_t>(endNote) - 1);
    if (endNote <= firstNote) {
        Problem("drum set " + std::to_string(number) + " has the note range word " + HexText(range));
        return;
    }
    size_t cursor = static_cast<size_t>(blockAt) + sb::kNoteAddresses;
    ReportNode notes = ReportNode::Array();
    for (unsigned note = firstNote; note < endNote && TableFits(table, cursor, 4); ++note, cursor += 4) {
        m_noteAddresses.push_back(LoadU32(&table[cursor]));
        notes.Add(ReportNode::Hex(m_noteAddresses.back()));
    }
    set.Set("instruments", std::move(notes));
    set.Set("exclusiveLists", ExclusiveLists(table, cursor));
    if (!TableFits(table, cursor, 2) || TableWord(table, cursor) != sb::kEndMark)
        Problem("drum set " + std::to_string(number) + " has no end mark inside the mapping table");
}

ReportNode DatFileInspector::Instruments()
{
    ReportNode list = ReportNode::Array();
    uint64_t at = m_tableBytes;
    const size_t count = std::max<size_t>(m_voiceCount, m_noteAddresses.size());
    for (size_t i = 0; i < count; ++i) {
        ReportNode& instrument = list.Add(ReportNode::Object());
        if (!Instrument(i, at, instrument)) {
            m_poolAt = m_bankLength;
            return list;
        }
    }
    m_poolAt = at;
    return list;
}

// One instrument from bank offset at: its split table, then its parameter
// blocks, which must follow each other without a gap; at moves past it.
bool DatFileInspector::Instrument(size_t index, uint64_t& at, ReportNode& out)
{
    const std::string which = "instrument " + std::to_string(index + 1);
    const uint32_t address = static_cast<uint32_t>(sb::kBankBase + at / 2);
    out.Set("offset", ReportNode::Hex(at));
    out.Set("address", ReportNode::Hex(address));
    if (index < m_noteAddresses.size() && m_noteAddresses[index] != address)
        Problem("drum-set note " + std::to_string(index + 1) + " points at " + HexText(m_noteAddresses[index]) +
                ", but " + which + " starts at " + HexText(address));

    std::vector<ReportNode> splits;
    std::vector<uint16_t> blockWords;
    const bool whole = SplitTable(which, at, splits, blockWords) && ParamBlocks(index, which, at, blockWords, splits);
    ReportNode list = ReportNode::Array();
    for (ReportNode& split : splits)
        list.Add(std::move(split));
    out.Set("splits", std::move(list));
    return whole;
}

// The split records up to the one marked last, with the block word of each.
bool DatFileInspector::SplitTable(const std::string& which, uint64_t& at, std::vector<ReportNode>& splits,
                                  std::vector<uint16_t>& blockWords)
{
    namespace sp = instrument::split_record;
    for (bool last = false; !last;) {
        uint8_t record[sp::kSize];
        if (blockWords.size() == kMaxSplits || at + sp::kSize > m_bankLength ||
            !ReadAt(m_bankAt + at, record, sizeof record)) {
            Problem(which + ": its split table runs past the sound bank");
            return false;
        }
        at += sp::kSize;
        last = (record[sp::kMark] & instrument::kLastSplitBit) != 0;
        blockWords.push_back(LoadU16(record + sp::kBlockWord));
        ReportNode split = ReportNode::Object();
        split.Set("velLow", record[sp::kVelocityLow]);
        split.Set("velHigh", record[sp::kVelocityHigh] & 0x7F);
        split.Set("blockWord", ReportNode::Hex(blockWords.back()));
        splits.push_back(std::move(split));
        if (record[sp::kKind] != instrument::kSplitKind)
            Problem(which + ", split " + std::to_string(blockWords.size()) + ": kind byte " +
                    HexText(record[sp::kKind]));
    }
    m_splitCount += blockWords.size();
    return true;
}

// The parameter block of each split, where the part before it ends.
bool DatFileInspector::ParamBlocks(size_t index, const std::string& which, uint64_t& at,
                                   const std::vector<uint16_t>& blockWords, std::vector<ReportNode>& splits)
{
    for (size_t s = 0; s < blockWords.size(); ++s) {
        const uint64_t blockAt = 2 * uint64_t{blockWords[s]};
        if (blockAt != at) {
            Problem(which + ", split " + std::to_string(s + 1) + ": its parameter block is at bank offset " +
                    HexText(blockAt) + ", where the part before it ends at " + HexText(at));
            return false;
        }
        uint8_t flags = 0;
        std::vector<uint8_t> block;
        if (ReadAt(m_bankAt + blockAt, &flags, 1))
            block.resize(2 * instrument::ParamBlockWords(flags));
        if (block.empty() || blockAt + block.size() > m_bankLength ||
            !ReadAt(m_bankAt + blockAt, block.data(), block.size())) {
            Problem(which + ": its parameter blocks run past the sound bank");
            return false;
        }
        splits[s].Set("flags", ReportNode::Hex(flags));
        ParamBlock(index, s, block.data(), splits[s]);
        at += block.size();
    }
    return true;
}

void DatFileInspector::ParamBlock(size_t instrument, size_t split, const uint8_t* block, ReportNode& out)
{
    namespace pb = instrument::param_block;
    const sb::SampleAddress start = sb::LoadSampleAddress(block + pb::kStartAddress);
    const uint32_t loopStart = sb::LoadSampleAddress(block + pb::kLoopStartAddress).word;
    const uint32_t loopEnd = sb::LoadSampleAddress(block + pb::kLoopEndAddress).word;
    const uint32_t word = start.word;
    out.Set("start", ReportNode::Hex(word));
    out.Set("hl", start.selector);
    out.Set("loopStart", static_cast<int64_t>(loopStart) - word);
    out.Set("loopEnd", static_cast<int64_t>(loopEnd) - word);
    const instrument::SoundValues sound = instrument::LoadSoundValues(block);
    out.Set("volume", sound.volume);
    out.Set("coarseTune", static_cast<int8_t>(sound.tuning.coarse));
    out.Set("fineTune", sound.tuning.fine);
    out.Set("pan", ReportNode::Hex(sound.pan));
    m_sampleAddresses.push_back({instrument, split, word, loopEnd, start.selector});
}

// The pool is what follows the last instrument; every sample address must
// point into it.
ReportNode DatFileInspector::Pool()
{
    ReportNode node = ReportNode::Object();
    node.Set("offset", ReportNode::Hex(m_poolAt));
    node.Set("size", static_cast<int64_t>(m_bankLength - std::min(m_poolAt, m_bankLength)));
    const uint64_t firstWord = sb::kBankBase + m_poolAt / 2;
    const uint64_t endWord = sb::kBankBase + m_bankLength / 2;
    node.Set("firstWord", ReportNode::Hex(firstWord));
    node.Set("endWord", ReportNode::Hex(endWord));
    for (const SampleAddress& sample : m_sampleAddresses) {
        if (sample.word < firstWord || sample.word >= endWord || sample.lastWord < sample.word ||
            sample.lastWord >= endWord) {
            Problem("instrument " + std::to_string(sample.instrument + 1) + ", split " +
                    std::to_string(sample.split + 1) + ": its sample at " + HexText(sample.word) + " to " +
                    HexText(sample.lastWord) + " lies outside the pool " + HexText(firstWord) + " to " +
                    HexText(endWord));
            break;
        }
    }
    if (m_splitCount != m_sampleCount)
        Problem("the instruments hold " + std::to_string(m_splitCount) + " splits for " +
                std::to_string(m_sampleCount) + " sample records");
    return node;
}

// The sound bank against the sample memory the file's own configure section
// describes; one that describes no flash size leaves it unchecked.
ReportNode DatFileInspector::SampleMemory()
{
    const uint64_t bankBytes = m_dataSize > kVoiceParamsSize ? m_dataSize - kVoiceParamsSize : 0;
    std::string text;
    if (m_configureOffset < m_length) {
        text.resize(static_cast<size_t>(
            std::min<uint64_t>({m_configureSize, kConfigureBytesChecked, m_length - m_configureOffset})));
        if (!ReadAt(m_configureOffset, text.data(), text.size()))
            text.clear();
    }
    const std::optional<sample_memory::Flash> flash = sample_memory::FlashOf(text);
    ReportNode node = ReportNode::Object();
    node.Set("bankBytes", static_cast<int64_t>(bankBytes));
    node.Set("described", ReportNode::Bool(flash.has_value()));
    if (!flash) {
        for (const char* unknown : {"flashBytes", "bankBase", "room", "fits"})
            node.Set(unknown, ReportNode::Null());
        return node;
    }
    node.Set("flashBytes", static_cast<int64_t>(flash->sizeBytes));
    node.Set("bankBase", ReportNode::Hex(flash->bankBase));
    node.Set("room", static_cast<int64_t>(flash->BankRoom()));
    m_bankRoom = flash->BankRoom();
    node.Set("fits", ReportNode::Bool(bankBytes <= flash->BankRoom()));
    if (bankBytes > flash->BankRoom())
        Problem("the sound bank does not fit the sample memory its configure section describes: " +
                sample_memory::ShortfallText(bankBytes, *flash));
    return node;
}

ReportNode DatFileInspector::ConfigureSection()
{
    ReportNode node = ReportNode::Object();
    node.Set("offset", ReportNode::Hex(m_configureOffset));
    node.Set("size", static_cast<int64_t>(m_configureSize));
    ReportNode lines = ReportNode::Array();
    if (m_configureOffset < m_length) {
        std::vector<char> text(static_cast<size_t>(
            std::min<uint64_t>({m_configureSize, kConfigureBytesShown, m_length - m_configureOffset})));
        if (ReadAt(m_configureOffset, text.data(), text.size())) {
            std::string line;
            for (size_t i = 0; i < text.size() && lines.size() < kConfigureLinesShown; ++i) {
                if (text[i] == '\n') {
                    lines.Add(ReportNode::Text(line));
                    line.clear();
                } else if (text[i] != '\r') {
                    line += text[i];
                }
            }
            if (!line.empty() && lines.size() < kConfigureLinesShown)
                lines.Add(ReportNode::Text(line));
        }
    }
    node.Set("firstLines", std::move(lines));
    return node;
}

namespace {

// Extremes of each column of a sample of frames values, value(i) giving the
// i-th; an empty sample leaves every column at zero.
template <typename Value>
void SpreadOverColumns(uint64_t frames, size_t columns, Value value, KitOutline::Slot& slot)
{
    slot.low.assign(columns, 0);
    slot.high.assign(columns, 0);
    for (size_t c = 0; c < columns && frames > 0; ++c) {
        const uint64_t first = frames * c / columns;
        const uint64_t end = std::max(first + 1, frames * (c + 1) / columns);
        int16_t low = value(first), high = low;
        for (uint64_t i = first + 1; i < end; ++i) {
            low = std::min(low, value(i));
            high = std::max(high, value(i));
        }
        slot.low[c] = low;
        slot.high[c] = high;
    }
}

} // namespace

bool DatFileInspector::ReadKit(const std::string& datFile, size_t columns, KitOutline& kit, std::string& problem)
{
    ReportNode report;
    if (!Inspect(datFile, report)) {
        problem = m_problems.front();
        return false;
    }
    kit = KitOutline{};
    kit.bankBytes = m_dataSize - kVoiceParamsSize;
    kit.bankRoom = m_bankRoom;
    for (const auto& [note, name] : m_voiceNotes)
        kit.voices.push_back({note, name, {}});
    // The pool once: voices that share a sample read the same words.
    std::vector<uint8_t> bank(static_cast<size_t>(m_bankLength));
    if (!m_file.open(datFile, platform::BinaryFile::Mode::Read) || !ReadAt(m_bankAt, bank.data(), bank.size())) {
        problem = "the sound bank cannot be read";
        m_file.close();
        return false;
    }
    m_file.close();
    // Sample records and splits both go voice by voice, slot by slot, so
    // the n-th of each belong together.
    for (size_t n = 0; n < m_sampleFacts.size() && n < m_sampleAddresses.size(); ++n) {
        const SampleFacts& facts = m_sampleFacts[n];
        const SampleAddress& place = m_sampleAddresses[n];
        if (facts.voice >= kit.voices.size())
            continue;
        const bool words = place.hl == 0;
        const uint64_t at = 2 * uint64_t{place.word - sb::kBankBase} + (place.hl == 2 ? 1 : 0);
        const uint64_t room = bank.size() > at ? (bank.size() - at + (words ? 0 : 1)) / 2 : 0;
        const uint64_t frames = std::min<uint64_t>(facts.dataSize / (words ? 2u : 1u), room);
        KitOutline::Slot slot;
        slot.velLow = facts.velLow;
        slot.velHigh = facts.velHigh;
        slot.bits = words ? 16 : 8;
        slot.frames = static_cast<uint32_t>(frames);
        const uint8_t* first = bank.data() + std::min<uint64_t>(at, bank.size());
        if (words)
            SpreadOverColumns(
                frames, columns, [first](uint64_t i) { return static_cast<int16_t>(LoadU16(first + 2 * i)); }, slot);
        else
            SpreadOverColumns(
                frames, columns,
                [first](uint64_t i) { return static_cast<int16_t>(static_cast<int8_t>(first[2 * i]) * 256); }, slot);
        kit.voices[facts.voice].slots.push_back(std::move(slot));
    }
    return true;
}
