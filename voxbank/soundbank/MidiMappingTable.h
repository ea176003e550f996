// The mapping table stage: from the instrument table to the MIDI mapping
// table with a placeholder for every address that is known only once the
// instruments have their place in the bank, and the fill of those addresses.
#pragma once

#include "platform/File.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/soundbank/InstrumentTable.h"
#include "voxbank/soundbank/MappingTableDraft.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MidiMappingTable {
public:
    // Works on the caller's instrument table: sorts its normal instruments
    // and gives each drum set the offset of its block. bankFile names the
    // bank in the table and in the messages of a failed write.
    MidiMappingTable(InstrumentTable& instruments, std::string bankFile)
        : m_instruments(instruments), m_bankFile(std::move(bankFile))
    {}
    MidiMappingTable(const MidiMappingTable&) = delete;
    MidiMappingTable& operator=(const MidiMappingTable&) = delete;

    // Drafts the table and writes it at the start of bankFile.
    int WriteMidiMappingTable(platform::BinaryFile& bankFile);
    // The table with placeholder addresses.
    void DraftMappingTable();
    // Fills the draft and writes it over the one written before.
    int ReSeekOffsetsInMidiMap(platform::BinaryFile& bankFile);
    // Puts the instruments' final addresses into the draft.
    int FillMappingTable();
    const MappingTableDraft& Draft() const { return m_draft; }

    void SortNormalIns();
    int IsLastInsInDrumset(int insIndex, std::string groupName);
    int GetDrmsetInsCnt(std::string groupName);
    void GetDrmsetExclusiveNo(std::vector<uint32_t>& numbers, std::string groupName);
    void GetDrmsetExclusivePitchs(std::vector<uint32_t>& notes, std::string groupName, int exclusiveNo);

private:
    void WriteDrumsetDirectory();
    void WriteProgramLists();
    void WriteDrumsetBlocks();
    void WriteExclusiveLists(const std::string& group);
    int StoreMappingTable(platform::BinaryFile& bankFile);
    INS_INFO& Record(int index) { return m_instruments.records[static_cast<size_t>(index)]; }

    InstrumentTable& m_instruments;
    std::string m_bankFile;
    MappingTableDraft m_draft;
};
