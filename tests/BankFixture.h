// Small sound banks and user-voice data files made from parameters, for the
// decomposer and opener tests: a mapping table with program lists and
// drum-set blocks, instruments with split records and parameter blocks, and
// a sample pool of 16-bit words.
#pragma once

#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/reader/DataFileOpener.h"
#include "voxbank/reader/DecompVoiceBin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bank_fixture {

constexpr uint32_t kBase = 0x810000;

struct Split {
    int sample = 0;
    uint8_t velLow = 0;
    uint8_t velHigh = 127;
    uint8_t flags = 0x14;
    uint8_t coarse = 0; // high byte of the tuning word
};

struct Instrument {
    std::vector<Split> splits;
};

struct DrumSet {
    uint8_t program = 94;
    uint8_t bank = 0;
    uint8_t firstNote = 36;
    std::vector<Instrument> instruments; // one per note from firstNote on
};

struct Melodic {
    uint8_t program = 0;
    uint16_t bankWord = 0; // MSB in the high byte, LSB in the low seven bits
    Instrument instrument;
};

struct PoolSample {
    uint32_t word; // pool word offset of its first frame
    uint32_t frames;
    int hlSel;
};

inline uint32_t BlockWordsOf(uint8_t flags)
{
    uint32_t words = 36;
    for (int bit = 0; bit < 4; ++bit)
        words += (flags >> bit & 1) ? 7 : 0;
    for (int bit = 4; bit < 7; ++bit)
        words += (flags >> bit & 1) ? 3 : 0;
    return words;
}

class Bank {
public:
    std::vector<DrumSet> drumSets;
    std::vector<Melodic> melodic;
    std::vector<PoolSample> samples;
    std::vector<uint8_t> pool;

    // Offsets in the built bank, in writing order: melodic instruments first,
    // then the drum-set instruments set by set, note by note.
    std::vector<uint32_t> instrumentOffsets;
    std::vector<std::vector<uint32_t>> blockOffsets; // per instrument, per split
    std::vector<uint32_t> drumBlockOffsets;
    uint32_t tableBytes = 0;
    uint32_t poolOffset = 0;

    int Add16(const std::vector<uint8_t>& bytes)
    {
        samples.push_back({static_cast<uint32_t>(pool.size() / 2), static_cast<uint32_t>(bytes.size() / 2), 0});
        pool.insert(pool.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 * 2));
        return static_cast<int>(samples.size()) - 1;
    }

    // Two 8-bit samples sharing words: the first in the low bytes (HL 1), the
    // second in the high bytes (HL 2); the shorter one is padded with zeros.
    std::pair<int, int> AddPair8(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high)
    {
        uint32_t word = static_cast<uint32_t>(pool.size() / 2);
        size_t frames = low.size() > high.size() ? low.size() : high.size();
        for (size_t i = 0; i < frames; ++i) {
            pool.push_back(i < low.size() ? low[i] : 0);
            pool.push_back(i < high.size() ? high[i] : 0);
        }
        samples.push_back({word, static_cast<uint32_t>(low.size()), 1});
        samples.push_back({word, static_cast<uint32_t>(high.size()), 2});
        return {static_cast<int>(samples.size()) - 2, static_cast<int>(samples.size()) - 1};
    }

    // An 8-bit sample alone in the high bytes of its words.
    int Add8(const std::vector<uint8_t>& bytes)
    {
        uint32_t word = static_cast<uint32_t>(pool.size() / 2);
        for (uint8_t b : bytes) {
            pool.push_back(0);
            pool.push_back(b);
        }
        samples.push_back({word, static_cast<uint32_t>(bytes.size()), 2});
        return static_cast<int>(samples.size()) - 1;
    }

    std::vector<uint8_t> Build()
    {
        std::vector<const Instrument*> instruments;
        for (const Melodic& m : melodic)
            instruments.push_back(&m.instrument);
        for (const DrumSet& set : drumSets)
            for (const Instrument& ins : set.instruments)
                instruments.push_back(&ins);

        const uint32_t groups = static_cast<uint32_t>(drumSets.size());
        uint32_t listsBytes = 0;
        for (int p = 0; p < 128; ++p)
            listsBytes += 2 + 6 * ProgramCount(p);
        uint32_t blocksBytes = 0;
        for (const DrumSet& set : drumSets)
            blocksBytes += 4 + 4 * static_cast<uint32_t>(set.instruments.size());
        tableBytes = 286 + 6 * groups + listsBytes + blocksBytes;

        instrumentOffsets.clear();
        blockOffsets.clear();
        uint32_t offset = tableBytes;
        for (const Instrument* ins : instruments) {
            instrumentOffsets.push_back(offset);
            std::vector<uint32_t> blocks;
            uint32_t block = offset + 6 * static_cast<uint32_t>(ins->splits.size());
            for (const Split& split : ins->splits) {
                blocks.push_back(block);
                block += 2 * BlockWordsOf(split.flags);
            }
            blockOffsets.push_back(blocks);
            offset = block;
        }
        poolOffset = offset;

        std::vector<uint8_t> out;
        ByteWriter w(out);
        w.u32(tableBytes / 2).text("SoundBank", 24);
        uint32_t listWord = (286 + 6 * groups) / 2;
        for (int p = 0; p < 128; ++p) {
            w.u16(listWord);
            listWord += 1 + 3 * ProgramCount(p);
        }
        uint32_t drumBlock = 286 + 6 * groups + listsBytes;
        drumBlockOffsets.clear();
        for (const DrumSet& set : drumSets) {
            drumBlockOffsets.push_back(drumBlock);
            w.u16(static_cast<uint32_t>(set.bank) << 8 | set.program).u32(kBase + drumBlock / 2);
            drumBlock += 4 + 4 * static_cast<uint32_t>(set.instruments.size());
        }
        w.u16(0x8888);
        for (int p = 0; p < 128; ++p) {
            for (size_t i = 0; i < melodic.size(); ++i)
                if (melodic[i].program == p)
                    w.u16(melodic[i].bankWord).u32(kBase + instrumentOffsets[i] / 2);
            w.u16(0x8888);
        }
        size_t index = melodic.size();
        for (const DrumSet& set : drumSets) {
            uint32_t first = set.firstNote;
            w.u16(first << 8 | (first + static_cast<uint32_t>(set.instruments.size())));
            for (size_t i = 0; i < set.instruments.size(); ++i)
                w.u32(kBase + instrumentOffsets[index++] / 2);
            w.u16(0x8888);
        }

        for (size_t i = 0; i < instruments.size(); ++i) {
            const auto& splits = instruments[i]->splits;
            for (size_t s = 0; s < splits.size(); ++s) {
                bool last = s + 1 == splits.size();
                w.u8(0x80).u8(splits[s].velLow).u8(last ? 0xFF : 0x7F).u8(splits[s].velHigh | 0x80u);
                w.u16(blockOffsets[i][s] / 2);
            }
            for (size_t s = 0; s < splits.size(); ++s)
                WriteBlock(w, splits[s], static_cast<uint32_t>(s));
        }
        w.bytes(pool.data(), pool.size());
        return out;
    }

private:
    uint32_t ProgramCount(int p) const
    {
        uint32_t count = 0;
        for (const Melodic& m : melodic)
            count += m.program == p ? 1 : 0;
        return count;
    }

    void WriteBlock(ByteWriter& w, const Split& split, uint32_t salt) const
    {
        std::vector<uint8_t> block(2 * BlockWordsOf(split.flags));
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>((i * 7 + salt * 13 + 1) & 0x7F);
        block[0] = split.flags;
        const PoolSample& sample = samples[static_cast<size_t>(split.sample)];
        uint32_t first = kBase + (poolOffset + 2 * sample.word) / 2;
        uint32_t last = first + sample.frames - 1;
        uint32_t start = first * 16 | static_cast<uint32_t>(sample.hlSel) * 4;
        uint32_t loop = last * 16;
        StoreU16(&block[4], static_cast<uint16_t>(start >> 16));
        StoreU16(&block[6], static_cast<uint16_t>(start));
        StoreU16(&block[8], static_cast<uint16_t>(loop >> 16));
        StoreU16(&block[10], static_cast<uint16_t>(loop));
        StoreU16(&block[12], static_cast<uint16_t>(loop >> 16));
        StoreU16(&block[14], static_cast<uint16_t>(loop));
        block[42] = 0;
        block[43] = split.coarse;
        w.bytes(block.data(), block.size());
    }
};

// A voice record and a sample record of a data file's voice parameter section.
struct VoiceRecord {
    std::string name;
    uint8_t program = 94;
    uint8_t note = 36;
    int16_t number = 0; // 0: its position + 1
};

struct SampleRecord {
    uint16_t voice = 1;
    uint8_t slot = 0;
    uint8_t bytesPerSample = 2;
    std::string name;
    uint8_t rootKey = 60;
    uint32_t rate = 44100;
    uint32_t period = 22676;
    uint32_t dataSize = 0;
    uint8_t velLow = 0;
    uint8_t velHigh = 127;
    uint16_t volume = 100;
    uint8_t coarse = 4;
    uint8_t fine = 0;
    uint32_t pitchFraction = 0;
};

// A data file as the opener reads it: two headers it ignores, the voice
// parameter section, the sound bank and a configure section.
inline std::vector<uint8_t> MakeDatFile(const std::vector<VoiceRecord>& voices,
                                        const std::vector<SampleRecord>& samples, const std::vector<uint8_t>& bank,
                                        const std::string& configure = "[flash]\n")
{
    std::vector<uint8_t> out(256, 0);
    ByteWriter w(out);
    w.bytes("VAVUVOZARIRUZAV ", 16).text("kit", 32).bytes(".SBK", 4).u16(0);
    w.u16(static_cast<uint32_t>(voices.size())).u16(static_cast<uint32_t>(samples.size()));
    w.u32(131072).u32(131072 + static_cast<uint32_t>(bank.size())).zeros(62);
    for (size_t i = 0; i < voices.size(); ++i) {
        int number = voices[i].number ? voices[i].number : static_cast<int>(i) + 1;
        w.text(voices[i].name, 32).u16(static_cast<uint32_t>(number)).u8(voices[i].program).u8(voices[i].note).zeros(28);
    }
    for (const SampleRecord& s : samples) {
        w.u16(s.voice).u8(static_cast<uint32_t>(s.slot << 4 | s.bytesPerSample)).text(s.name, 32).u8(s.rootKey);
        w.u32(s.rate).u32(s.period).u32(s.dataSize).u8(s.velLow).u8(s.velHigh).u16(s.volume);
        w.u8(s.coarse).u8(s.fine).u32(s.pitchFraction).zeros(6);
    }
    out.resize(256 + 131072, 0);
    out.insert(out.end(), bank.begin(), bank.end());
    out.insert(out.end(), configure.begin(), configure.end());
    return out;
}

// The opener's single steps, over a voice table of the test's own.
struct OpenerSteps {
    Voices voices{};
    CDecompVoiceBin decomposer;
    DataFileOpener opener{voices, decomposer};
};

} // namespace bank_fixture
