// Looks into a data file without extracting it: both headers with their
// stored and recomputed checksums, the voice parameter section, the sound
// bank's mapping table and instruments, the pool and the configure section.
// Every read is bounds-checked, so a damaged file is shown as far as it can
// be read; each disagreement is named, the first one also at the top.
#pragma once

#include "platform/File.h"
#include "voxbank/common/ReportNode.h"

#include <cstdint>
#include <string>
#include <vector>

// The voices of a data file with their samples' words, for a picture of
// the kit: what a person sees of it without opening it.
struct KitOutline {
    struct Slot {
        int velLow = 0;
        int velHigh = 127;
        int bits = 16;
        uint32_t frames = 0;
        // The smallest and largest sample of each of the columns the frames
        // are spread over, 8-bit ones scaled to 16 bits.
        std::vector<int16_t> low, high;
    };
    struct Voice {
        int note = 0;
        std::string name;
        std::vector<Slot> slots;
    };
    std::vector<Voice> voices;
    uint64_t bankBytes = 0;
    uint64_t bankRoom = 0; // 0: the configure section gives no flash size
};

class DatFileInspector {
public:
    // Fills report; true when every part agrees with the others.
    bool Inspect(const std::string& datFile, ReportNode& report);
    // Inspects datFile and reads each slot's samples out of its pool into
    // columns pairs of extremes; false with the first problem when the
    // file's parts disagree.
    bool ReadKit(const std::string& datFile, size_t columns, KitOutline& kit, std::string& problem);

private:
    struct SampleAddress {
        size_t instrument;
        size_t split;
        uint32_t word;     // first frame
        uint32_t lastWord; // loop end frame
        unsigned hl;       // 0 words; 1 low, 2 high bytes of shared words
    };
    struct SampleFacts {
        size_t voice; // from 0
        int velLow, velHigh, bytesPerSample;
        uint32_t dataSize;
    };

    void Problem(const std::string& text);
    bool ReadAt(uint64_t offset, void* out, size_t count);
    uint32_t SumClipped(uint64_t offset, uint64_t count);
    ReportNode Checksum(uint64_t stored, uint64_t computed, const std::string& what);

    ReportNode FileHeader(const uint8_t* header);
    ReportNode DataHeader(const uint8_t* header);
    void CheckLayout(uint32_t dataOffset);
    bool Section(ReportNode& report);
    ReportNode VoiceRecords();
    ReportNode SampleRecords();
    bool MappingTable(ReportNode& report);
    bool ReadMappingTable(ReportNode& report, ReportNode& node, std::vector<uint8_t>& table);
    ReportNode ProgramLists(const std::vector<uint8_t>& table, size_t& emptyPrograms);
    ReportNode DrumSets(const std::vector<uint8_t>& table);
    void DrumSet(const std::vector<uint8_t>& table, uint32_t address, size_t number, ReportNode& set);
    ReportNode Instruments();
    bool Instrument(size_t index, uint64_t& at, ReportNode& out);
    bool SplitTable(const std::string& which, uint64_t& at, std::vector<ReportNode>& splits,
                    std::vector<uint16_t>& blockWords);
    bool ParamBlocks(size_t index, const std::string& which, uint64_t& at, const std::vector<uint16_t>& blockWords,
                     std::vector<ReportNode>& splits);
    void ParamBlock(size_t instrument, size_t split, const uint8_t* block, ReportNode& out);
    ReportNode Pool();
    ReportNode ConfigureSection();
    ReportNode SampleMemory();

    platform::BinaryFile m_file;
    uint64_t m_length = 0;
    std::vector<std::string> m_problems;

    uint32_t m_configureOffset = 0;
    uint32_t m_configureSize = 0;
    uint32_t m_dataSize = 0;
    uint16_t m_voiceCount = 0;
    uint16_t m_sampleCount = 0;
    uint64_t m_bankAt = 0;     // file offset of the sound bank
    uint64_t m_bankLength = 0; // bytes of the bank inside the file's data size
    uint64_t m_tableBytes = 0;
    uint64_t m_poolAt = 0;                 // bank offset of the pool
    std::vector<uint32_t> m_noteAddresses; // instrument address of each drum-set note, in order
    std::vector<SampleAddress> m_sampleAddresses;
    std::vector<SampleFacts> m_sampleFacts;
    std::vector<std::pair<int, std::string>> m_voiceNotes; // note and name of each voice
    uint64_t m_bankRoom = 0;
    size_t m_splitCount = 0;
};
