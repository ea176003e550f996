// The sample list stage: every distinct sample of the instruments once, in
// the order of first use, with the facts the voice table holds for it, and
// the place in the pool each sample gets by the pairing rule.
#pragma once

#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/soundbank/InstrumentTable.h"
#include "voxbank/soundbank/OpenByteRuns.h"
#include "voxbank/soundbank/PoolPlan.h"
#include "voxbank/soundbank/SampleLookups.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class SampleList {
public:
    // One distinct sample of the list.
    struct SAMPLE_INFO2 {
        int32_t nBits;
        int32_t nHLSel; // 0 whole words, 2 high byte, 1 low byte under a partner
        char szFileName[soundbank_format::kSampleFileNameField];
        char szFilePath[soundbank_format::kSampleFilePathField];
        int32_t bPaired;
        uint32_t dwLoopEnd;
        uint32_t dwDataSize;
        uint32_t dwTempAddr;
    };
    using RecordList = std::vector<std::unique_ptr<SAMPLE_INFO2>>;

    SampleList() = default;
    SampleList(const SampleList&) = delete;
    SampleList& operator=(const SampleList&) = delete;

    // Empties the list and its lookups.
    void Clear();
    // The samples of the instruments of every voice, in voice order; the
    // sample facts come from the voices' slots.
    int ListSamplesOf(const InstrumentTable& instruments, std::span<const VoiceEntry> voices);
    // Adds the samples of instrument record insIndex.
    int GetSampleInfoFromInsFile(const InstrumentTable& instruments, std::span<const VoiceEntry> voices,
                                 size_t insIndex);
    int GetSampleDataInfo(std::span<const VoiceEntry> voices, std::string samplePath, int32_t& bits,
                          uint32_t& loopStart, uint32_t& loopEnd, uint32_t& dataSize);
    int ModifySampleList(std::string insFile, std::string samplePath, uint32_t endFrame);
    // Appends at the tail when position is -1; returns the new element's index.
    int Insert2SampleList(std::unique_ptr<SAMPLE_INFO2> record, int position = -1);

    // Gives every listed sample its place in the pool (address, HL
    // selector, partner) from the list alone; nothing is read.
    PoolPlan PlanSamplePool();
    // Pairs the first unpaired high-byte run of the list at least size long
    // (its address in address); 0 when there is none.
    int IsCanPair(uint32_t size, uint32_t& address);

    // The record of a sample path (compared without regard to case, as the
    // list keeps one record per path), or null.
    SAMPLE_INFO2* ListedSample(const std::string& samplePath);
    // Both go by the sample's full path: two samples with the same file
    // name in different folders are two samples. -1 when it is not listed.
    int64_t FindSampleAddrInTempSampleFile(std::string samplePath);
    int FindSampleHLInTempSampleFile(std::string samplePath);

    const RecordList& Records() const { return m_records; }

private:
    // One wave record of instrument file insFile into the list.
    int ListWaveRecord(std::span<const VoiceEntry> voices, const std::string& insFile, const std::string& sampleFolder,
                       const uint8_t* record);
    // The sample file a wave record names, or empty (reported).
    std::string SamplePathOf(const std::string& insFile, const std::string& sampleFolder, const std::string& fileName);

    RecordList m_records;
    SampleLookups m_lookups;
    // The runs the last plan left open; IsCanPair answers from them while
    // they cover the list as it stands, else it walks the list.
    OpenByteRuns m_openRuns;
    // Lower-case path -> list index of the first record of that path, for
    // the first m_indexedSamples records of the list.
    std::unordered_map<std::string, size_t> m_index;
    size_t m_indexedSamples = 0;
};
