#include "BankFixture.h"
#include "TestSupport.h"

#include "voxbank/common/LittleEndian.h"
#include "voxbank/reader/DecompVoiceBin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace testing_support;
using bank_fixture::Bank;

namespace {

struct Decomposition {
    std::unique_ptr<CDecompVoiceBin> decomposer = std::make_unique<CDecompVoiceBin>();
    std::string folder;
    std::string binPath;
    int result = 0;
};

// Writes the bank to a file in a fresh output folder and decomposes it.
Decomposition Decompose(const std::vector<uint8_t>& bin)
{
    Decomposition d;
    d.folder = ScratchFolder() + "out/";
    RunCommand("rm -rf '" + d.folder + "' && mkdir -p '" + d.folder + "'");
    d.binPath = ScratchFolder() + "SoundBank.bin";
    WriteFile(d.binPath, bin);
    d.decomposer->m_strOutFolder = d.folder;
    d.result = d.decomposer->DecompVoiceBin(d.binPath);
    return d;
}

using Damage = std::function<void(std::vector<uint8_t>&, const Bank&)>;

// Builds a bank of one drum set with one 16-bit sample per instrument,
// damages it, decomposes it and checks that the first report starts with
// firstText.
Decomposition ExpectDamageRefused(int instruments, const Damage& damage, const std::string& firstText)
{
    ClearMessages();
    Bank bank;
    bank_fixture::DrumSet set;
    for (int i = 0; i < instruments; ++i)
        set.instruments.push_back({{{bank.Add16(PatternBytes(64, static_cast<uint32_t>(2 + i)))}}});
    bank.drumSets = {set};
    std::vector<uint8_t> bin = bank.Build();
    damage(bin, bank);
    Decomposition d = Decompose(bin);
    EXPECT_EQ(d.result, 0);
    EXPECT_FALSE(Messages().empty());
    if (!Messages().empty()) {
        EXPECT_EQ(Messages()[0].text.rfind(firstText, 0), 0u) << MessageLog();
    }
    return d;
}

std::string ErrorLog()
{
    if (!FileExists(AppFolder() + "Error.txt"))
        return "<no log>";
    std::vector<uint8_t> bytes = ReadFile(AppFolder() + "Error.txt");
    return std::string(bytes.begin(), bytes.end());
}

std::string TextOfBytes(const uint8_t* field, size_t width)
{
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}

// The fields of a WAV file as the decomposer lays it out: fmt at 12, data at
// 36, smpl right after the data and its pad byte.
struct Wave {
    uint32_t riffSize, rate, byteRate, dataSize, smplSize, unityNote, loops, loopStart, loopEnd;
    uint16_t format, channels, blockAlign, bits;
    std::vector<uint8_t> data;
    uint8_t pad = 0;
};

Wave ReadWave(const std::string& path)
{
    std::vector<uint8_t> f = ReadFile(path);
    Wave w{};
    EXPECT_GE(f.size(), 44u) << path;
    if (f.size() < 44)
        return w;
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    w.riffSize = LoadU32(&f[4]);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    w.format = LoadU16(&f[20]);
    w.channels = LoadU16(&f[22]);
    w.rate = LoadU32(&f[24]);
    w.byteRate = LoadU32(&f[28]);
    w.blockAlign = LoadU16(&f[32]);
    w.bits = LoadU16(&f[34]);
    EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
    w.dataSize = LoadU32(&f[40]);
    size_t smpl = 44 + w.dataSize + (w.dataSize & 1);
    EXPECT_EQ(f.size(), smpl + 68) << path;
    if (f.size() != smpl + 68)
        return w;
    w.data.assign(f.begin() + 44, f.begin() + 44 + w.dataSize);
    if (w.dataSize & 1)
        w.pad = f[44 + w.dataSize] == 0 ? 0 : 1;
    EXPECT_EQ(std::string(f.begin() + static_cast<long>(smpl), f.begin() + static_cast<long>(smpl) + 4), "smpl");
    w.smplSize = LoadU32(&f[smpl + 4]);
    w.unityNote = LoadU32(&f[smpl + 20]);
    w.loops = LoadU32(&f[smpl + 36]);
    EXPECT_EQ(std::string(f.begin() + static_cast<long>(smpl) + 44, f.begin() + static_cast<long>(smpl) + 48), "loop");
    w.loopStart = LoadU32(&f[smpl + 52]);
    w.loopEnd = LoadU32(&f[smpl + 56]);
    return w;
}

// Name of wave record k of an instrument file.
std::string WaveRecordName(const std::vector<uint8_t>& ins, size_t k) { return TextOfBytes(&ins[140 + 150 * k], 128); }

} // namespace

TEST(Decomposer, EmptyBankGivesNoFilesAndNoLog)
{
    Bank bank;
    Decomposition d = Decompose(bank.Build());
    EXPECT_EQ(d.result, 1) << MessageLog();
    EXPECT_TRUE(Messages().empty()) << MessageLog();
    EXPECT_TRUE(ListFolder(d.folder).empty());
    EXPECT_FALSE(FileExists(AppFolder() + "Error.txt"));
}

TEST(Decomposer, DrumSetGivesInstrumentFilesAndWaveFiles)
{
    Bank bank;
    std::vector<uint8_t> kick = PatternBytes(1000, 7), snare = PatternBytes(600, 9);
    int a = bank.Add16(kick), b = bank.Add16(snare);
    bank_fixture::DrumSet set;
    set.instruments = {{{{a, 10, 100}}}, {{{b, 0, 127}}}};
    bank.drumSets = {set};
    std::vector<uint8_t> bin = bank.Build();
    Decomposition d = Decompose(bin);
    ASSERT_EQ(d.result, 1) << MessageLog();
    EXPECT_TRUE(Messages().empty()) << MessageLog();
    EXPECT_FALSE(FileExists(AppFolder() + "Error.txt"));
    EXPECT_EQ(ListFolder(d.folder), (std::vector<std::string>{"D_P94B0_36.a2i", "D_P94B0_36_C2_0.wav", "D_P94B0_37.a2i",
                                                              "D_P94B0_37_C#2_0.wav"}));

    Wave w = ReadWave(d.folder + "D_P94B0_36_C2_0.wav");
    EXPECT_EQ(w.riffSize, 1000u + 104);
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.byteRate, 88200u);
    EXPECT_EQ(w.blockAlign, 2);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.data, kick);
    EXPECT_EQ(w.smplSize, 60u);
    EXPECT_EQ(w.unityNote, 36u); // a drum-set sample plays at its key
    EXPECT_EQ(w.loops, 1u);
    EXPECT_EQ(w.loopStart, 499u);
    EXPECT_EQ(w.loopEnd, 499u);
    EXPECT_EQ(ReadWave(d.folder + "D_P94B0_37_C#2_0.wav").data, snare);

    std::vector<uint8_t> ins = ReadFile(d.folder + "D_P94B0_36.a2i");
    ASSERT_EQ(ins.size(), 140u + 150 + 4 + 6 + 92);
    EXPECT_EQ(std::string(ins.begin(), ins.begin() + 10), "A3PHZELKOR");
    EXPECT_EQ(TextOfBytes(&ins[10], 128), d.folder);
    EXPECT_EQ(LoadU16(&ins[138]), 1);
    EXPECT_EQ(WaveRecordName(ins, 0), "D_P94B0_36_C2_0");
    EXPECT_EQ(std::string(ins.begin() + 268, ins.begin() + 271), "wav");
    EXPECT_EQ(ins[271], 2);
    EXPECT_EQ(LoadU32(&ins[272]), 0u);
    EXPECT_EQ(LoadU32(&ins[276]), 499u);
    EXPECT_EQ(LoadU32(&ins[280]), 499u);
    EXPECT_EQ(LoadU32(&ins[286]), 44100u);
    EXPECT_EQ(std::string(ins.begin() + 290, ins.begin() + 294), "A2PP");
    // Split record as in the bank, its block offset counted from the split table.
    EXPECT_EQ(std::vector<uint8_t>(ins.begin() + 294, ins.begin() + 300),
              (std::vector<uint8_t>{0x80, 10, 0xFF, 100 | 0x80, 3, 0}));
    uint32_t block = bank.blockOffsets[0][0];
    EXPECT_EQ(std::vector<uint8_t>(ins.begin() + 300, ins.end()),
              std::vector<uint8_t>(bin.begin() + block, bin.begin() + block + 92));
}

TEST(Decomposer, SharedSampleIsWrittenOnceAndNamedByEverySplit)
{
    Bank bank;
    int shared = bank.Add16(PatternBytes(200, 3));
    int other = bank.Add16(PatternBytes(100, 4));
    bank_fixture::DrumSet set;
    set.firstNote = 40;
    set.instruments = {{{{shared, 0, 63}, {other, 64, 127}}}, {{{shared}}}};
    bank.drumSets = {set};
    Decomposition d = Decompose(bank.Build());
    ASSERT_EQ(d.result, 1) << MessageLog();
    EXPECT_EQ(ListFolder(d.folder), (std::vector<std::string>{"D_P94B0_40.a2i", "D_P94B0_40_E2_0.wav",
                                                              "D_P94B0_40_E2_1.wav", "D_P94B0_41.a2i"}));
    std::vector<uint8_t> second = ReadFile(d.folder + "D_P94B0_41.a2i");
    ASSERT_GE(second.size(), 290u);
    EXPECT_EQ(WaveRecordName(second, 0), "D_P94B0_40_E2_0");
    std::vector<uint8_t> first = ReadFile(d.folder + "D_P94B0_40.a2i");
    ASSERT_GE(first.size(), 440u);
    EXPECT_EQ(WaveRecordName(first, 1), "D_P94B0_40_E2_1");
    // Second split table entry: offset 3 x 2 splits + 46 words of the first block.
    EXPECT_EQ(LoadU16(&first[444 + 6 + 4]), 6 + 46);
    EXPECT_EQ(d.decomposer->SampleOfDrumSplit(94, 41, 0), "D_P94B0_40_E2_0");
    EXPECT_EQ(d.decomposer->SampleOfDrumSplit(94, 40, 1), "D_P94B0_40_E2_1");
    EXPECT_EQ(d.decomposer->SampleOfDrumSplit(94, 41, 1), "");
}

TEST(Decomposer, EightBitPairGivesTwoFilesAndIsNormalisedInPlace)
{
    Bank bank;
    std::vector<uint8_t> low = {1, 2, 3, 4, 5}, high = {0x81, 0x82, 0x83, 0x84};
    auto [lowId, highId] = bank.AddPair8(low, high);
    bank_fixture::DrumSet set;
    set.instruments = {{{{lowId}}}, {{{highId}}}};
    bank.drumSets = {set};
    std::vector<uint8_t> bin = bank.Build();
    // Stray bits below the selector, which the instrument expects clear.
    uint32_t block = bank.blockOffsets[0][0];
    bin[block + 6] |= 3;
    Decomposition d = Decompose(bin);
    ASSERT_EQ(d.result, 1) << MessageLog();

    Wave lowWave = ReadWave(d.folder + "D_P94B0_36_C2_0.wav");
    EXPECT_EQ(lowWave.data, low);
    EXPECT_EQ(lowWave.dataSize, 5u);
    EXPECT_EQ(lowWave.pad, 0);
    EXPECT_EQ(lowWave.riffSize, 6u + 104);
    EXPECT_EQ(lowWave.bits, 8);
    EXPECT_EQ(lowWave.blockAlign, 1);
    EXPECT_EQ(lowWave.byteRate, 44100u);
    EXPECT_EQ(lowWave.loopEnd, 4u);
    // The high-byte file reads up to its own loop end: four frames.
    Wave highWave = ReadWave(d.folder + "D_P94B0_37_C#2_0.wav");
    EXPECT_EQ(highWave.data, high);
    EXPECT_EQ(highWave.riffSize, 4u + 104);

    std::vector<uint8_t> after = ReadFile(d.binPath);
    ASSERT_EQ(after.size(), bin.size());
    EXPECT_EQ(after[block + 6] & 0x0F, 0x04); // selector 1 kept, bits 0 and 1 cleared
    bin[block + 6] &= static_cast<uint8_t>(~3);
    EXPECT_EQ(after, bin);
    std::vector<uint8_t> ins = ReadFile(d.folder + "D_P94B0_36.a2i");
    ASSERT_GE(ins.size(), 300u + 92);
    EXPECT_EQ(ins[271], 1);
    EXPECT_EQ(ins[300 + 6] & 3, 0);
}

TEST(Decomposer, MelodicNamesAndRootKeysFromTheCoarseTune)
{
    Bank bank;
    int a = bank.Add16(PatternBytes(40, 1)), b = bank.Add16(PatternBytes(40, 2)), c = bank.Add16(PatternBytes(40, 5));
    bank_fixture::Melodic piano;
    piano.instrument.splits = {{a, 0, 63, 0x14, 0x00}, {b, 64, 127, 0x14, 0xFF}};
    bank_fixture::Melodic organ;
    organ.program = 5;
    organ.bankWord = 0x0203;
    organ.instrument.splits = {{c, 0, 127, 0x14, 0x04}};
    bank.melodic = {piano, organ};
    Decomposition d = Decompose(bank.Build());
    ASSERT_EQ(d.result, 1) << MessageLog();
    EXPECT_EQ(ListFolder(d.folder), (std::vector<std::string>{"P0B0-0.a2i", "P0B0-0_E4_0.wav", "P0B0-0_F4_1.wav",
                                                              "P5B2-3.a2i", "P5B2-3_C4_0.wav"}));
    EXPECT_EQ(ReadWave(d.folder + "P0B0-0_E4_0.wav").unityNote, 64u);
    EXPECT_EQ(ReadWave(d.folder + "P0B0-0_F4_1.wav").unityNote, 65u);
    EXPECT_EQ(ReadWave(d.folder + "P5B2-3_C4_0.wav").unityNote, 60u);
}

TEST(Decomposer, AtMost512Splits)
{
    for (int splits : {512, 513}) {
        ClearMessages();
        Bank bank;
        int sample = bank.Add16(PatternBytes(20, 1));
        bank_fixture::DrumSet set;
        set.instruments.resize(1);
        set.instruments[0].splits.assign(static_cast<size_t>(splits), bank_fixture::Split{sample});
        bank.drumSets = {set};
        Decomposition d = Decompose(bank.Build());
        if (splits == 512) {
            EXPECT_EQ(d.result, 1) << MessageLog();
            std::vector<uint8_t> ins = ReadFile(d.folder + "D_P94B0_36.a2i");
            ASSERT_GE(ins.size(), 140u);
            EXPECT_EQ(LoadU16(&ins[138]), 512);
        } else {
            EXPECT_EQ(d.result, 0);
            ASSERT_FALSE(Messages().empty());
            EXPECT_EQ(Messages()[0].text, "The split number is out of 512, maybe the start address is not right ");
            EXPECT_EQ(Messages()[0].caption, "Error");
        }
    }
}

TEST(Decomposer, ReportsAtEveryLevelAndKeepsTheLog)
{
    for (bool drum : {false, true}) {
        SCOPED_TRACE(drum ? "drum set" : "melodic");
        ClearMessages();
        Bank bank;
        int sample = bank.Add16(PatternBytes(20, 1));
        if (drum) {
            bank_fixture::DrumSet set;
            set.instruments = {{{{sample}}}};
            bank.drumSets = {set};
        } else {
            bank.melodic.resize(1);
            bank.melodic[0].instrument.splits = {{sample}};
        }
        std::vector<uint8_t> bin = bank.Build();
        bin[bank.blockOffsets[0][0] + 6] |= 0x0C;
        Decomposition d = Decompose(bin);
        EXPECT_EQ(d.result, 0);
        std::string log;
        for (const Message& m : Messages()) {
            EXPECT_EQ(m.caption, "Error");
            EXPECT_EQ(m.type, 0x10u);
            log += m.text + "\n";
        }
        EXPECT_EQ(ErrorLog(), log);

        // The split's address is its block's word index plus the
        // instrument's device address.
        uint32_t insAddress = bank_fixture::kBase + bank.instrumentOffsets[0] / 2;
        char pick[160], read[160];
        std::snprintf(pick, sizeof pick, "Pick sample failed: Addr-%x, Pro-%d, Bank(0-0)",
                      bank.blockOffsets[0][0] / 2 + insAddress, drum ? 94 : 0);
        std::snprintf(read, sizeof read, "Read voice param failed: Addr - %x, Pro - 0, BANK(0-0)", insAddress);
        std::vector<std::string> expected;
        if (drum)
            expected = {"Invalid HL Sel: Pro - 94, Var - 0, SplitNo - 0", "Generate wave file failed: Pro-94, Var-0",
                        pick};
        else
            expected = {"Invalid HL Sel: Pro - 0, Var - 0, SplitNo - 0", "Generate wave file failed: Pro-0, Var-0",
                        pick, read, "Error occured in the 0 instrument table "};
        EXPECT_EQ(MessageTexts(), expected);
    }
}

// Damaged banks: each is refused with its message, nothing read outside the
// bin (the sanitizer build runs this too).
TEST(Decomposer, DamagedBanksAreRefused)
{
    struct Case {
        const char* name;
        Damage damage;
        std::string firstText;
    };
    auto setWord = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { StoreU16(&b[at], v); };
    auto setDword = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { StoreU32(&b[at], v); };
    const Case cases[] = {
        {"shorter than the program index", [](auto& b, auto&) { b.resize(200); }, "Invalid voice bin file! "},
        {"table length past the end", [&](auto& b, auto&) { setWord(b, 0, 0xFFFF); }, "Invalid voice bin file! "},
        {"table length 0", [&](auto& b, auto&) { setWord(b, 0, 0); }, "Invalid voice bin file! "},
        {"directory end mark gone", [&](auto& b, auto&) { setWord(b, 284 + 6, 0x1234); }, "Invalid voice bin file! "},
        {"program list past the end", [&](auto& b, auto&) { setWord(b, 28 + 2 * 5, 0xFFF0); },
         "Program list outside the voice bin: Pro - 5"},
        {"drum-set block past the end", [&](auto& b, auto&) { setDword(b, 286, 0x81FFFF); },
         "Drumset block outside the voice bin: Addr-81ffff"},
        {"drum-set block below the base", [&](auto& b, auto&) { setDword(b, 286, 0x10); },
         "Drumset block outside the voice bin: Addr-10"},
        {"drum-set note range reversed", [&](auto& b, const Bank& k) { setWord(b, k.drumBlockOffsets[0], 0x2524); },
         "Invalid note range in drumset block: Addr-81"},
        {"instrument past the end", [&](auto& b, const Bank& k) { setDword(b, k.drumBlockOffsets[0] + 2, 0x820000); },
         "Instrument outside the voice bin: Addr-820000"},
        {"split table runs past the end",
         [&](auto& b, const Bank& k) {
             setDword(b, k.drumBlockOffsets[0] + 2, bank_fixture::kBase + static_cast<uint32_t>(b.size() - 4) / 2);
         },
         "Instrument outside the voice bin: Addr-"},
        {"parameter block past the end",
         [&](auto& b, const Bank& k) { setWord(b, k.instrumentOffsets[0] + 4, 0xFFFF); },
         "Parameter block outside the voice bin: Addr-ffff"},
        {"sample past the end",
         [&](auto& b, const Bank& k) {
             for (int at : {4, 8, 12})
                 setWord(b, k.blockOffsets[0][0] + static_cast<size_t>(at), 0x0FFF);
         },
         "Sample data outside the voice bin: Pro-94, Var-0, SplitNo-0"},
        {"sample start below the base", [&](auto& b, const Bank& k) { setWord(b, k.blockOffsets[0][0] + 4, 0); },
         "Address Error: LoopStart < Start: Pro-94, Var-0"},
        {"loop end before loop start",
         [&](auto& b, const Bank& k) {
             size_t block = k.blockOffsets[0][0];
             std::copy(b.begin() + static_cast<long>(block) + 4, b.begin() + static_cast<long>(block) + 8,
                       b.begin() + static_cast<long>(block) + 12);
         },
         "Address Error: LoopEnd < LoopStart: Pro-94, Var-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectDamageRefused(1, c.damage, c.firstText);
        EXPECT_TRUE(FileExists(AppFolder() + "Error.txt"));
    }
}

TEST(Decomposer, MissingBinIsReportedWithoutLog)
{
    std::remove((AppFolder() + "Error.txt").c_str());
    auto decomposer = std::make_unique<CDecompVoiceBin>();
    decomposer->m_strOutFolder = ScratchFolder();
    EXPECT_EQ(decomposer->DecompVoiceBin(ScratchFolder() + "none.bin"), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"File is not exist! "});
    EXPECT_FALSE(FileExists(AppFolder() + "Error.txt"));
}

// A small damaged bin could name one instrument or one stretch of sample data
// from thousands of list entries and have it written out again for each: 128
// program lists naming one instrument of 512 splits kept a 120 KB bin writing
// for hours (an input made while fuzzing the decomposer). Every byte of split
// records and sample data is now written out once; a second use is refused.
TEST(Decomposer, SplitRecordsAndSampleDataAreWrittenOutOnce)
{
    struct Case {
        const char* name;
        Damage damage;
        std::string firstText;
    };
    const Case cases[] = {
        {"second note names the first note's instrument",
         [](auto& b, const Bank& k) {
             StoreU32(&b[k.drumBlockOffsets[0] + 6], bank_fixture::kBase + k.instrumentOffsets[0] / 2);
         },
         "Instrument shares split records with another: Addr-"},
        {"second sample starts inside the first",
         [](auto& b, const Bank& k) {
             size_t first = k.blockOffsets[0][0], second = k.blockOffsets[1][0];
             StoreU16(&b[second + 4], LoadU16(&b[first + 4]));
             StoreU16(&b[second + 6], static_cast<uint16_t>(LoadU16(&b[first + 6]) + 16));
         },
         "Sample data shared with another sample: Pro-94, Var-0, SplitNo-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectDamageRefused(2, c.damage, c.firstText);
    }
}
