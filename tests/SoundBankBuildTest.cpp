// The sample list, the sample pool and whole sound banks, from a voice table
// filled directly and WAV files generated here; the work folder and its lock.
#include "FaultSwitch.h"
#include "SoundBankBuilder.h"
#include "TestSupport.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/builder/SampleHeaders.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/soundbank/InstrumentList.h"
#include "voxbank/soundbank/SamplePool.h"
#include "voxbank/soundbank/SoundBankLayout.h"
#include "voxbank/soundbank/WorkFolderWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

using Builder = SoundBankBuilder;

std::string WorkFolder() { return AppFolder() + "TempFolder"; }
std::string LockFile() { return AppFolder() + "TempFolder.lock"; }

void FreshWorkFolder()
{
    platform::deleteFolderRecursive(WorkFolder());
    ASSERT_TRUE(platform::createFolder(WorkFolder()));
}

struct Sample {
    std::string path;
    int bits = 16;
    std::vector<uint8_t> data;
    std::vector<std::vector<uint8_t>> chunksBeforeFmt = {};
};

// Writes the WAV file and puts the sample into the slot as ReadSampleFormats
// would.
void AddSample(Builder& b, int voice, int slotIndex, const Sample& s)
{
    WavSpec wavShape;
    wavShape.bits = static_cast<uint16_t>(s.bits);
    wavShape.sampleRate = 22050;
    wavShape.data = s.data;
    wavShape.chunksBeforeFmt = s.chunksBeforeFmt;
    WriteFile(s.path, MakeWav(wavShape));
    VoiceEntry& entry = b.VoiceTable[static_cast<size_t>(voice)];
    if (!entry.szVoiceName[0])
        std::snprintf(entry.szVoiceName, sizeof entry.szVoiceName, "Voice%d", voice + 1);
    SampleSlot& slot = entry.Slots[slotIndex];
    std::strncpy(slot.szPath, s.path.c_str(), sizeof slot.szPath - 1);
    slot.nBits = s.bits;
    slot.nSampleRate = 22050;
    slot.dwDataSize = static_cast<uint32_t>(s.data.size());
    slot.nCoarseTune = -8;
    slot.nFineTune = 1;
    b.m_nTotalVoiceNo = std::max(b.m_nTotalVoiceNo, voice + 1);
}

// The steps WriteSoundBank takes before MakeSoundBank.
void MakeInstruments(Builder& b)
{
    FreshWorkFolder();
    for (int i = 0; i < b.m_nTotalVoiceNo; ++i) {
        std::vector<std::string> paths;
        for (const SampleSlot& slot : b.VoiceTable[static_cast<size_t>(i)].Slots)
            if (slot.szPath[0])
                paths.push_back(slot.szPath);
        ASSERT_EQ(b.MakeInstrumentFile(i, paths), 1) << MessageLog();
    }
    ASSERT_EQ(CreateInstrumentListFile(b.InUse(), WorkFolder() + "/Insrument.lst"), 1);
}

std::vector<uint8_t> MakeBank(Builder& b)
{
    MakeInstruments(b);
    EXPECT_EQ(MakeSoundBank(b, WorkFolder() + "/SoundBank.bin"), 1) << MessageLog();
    return ReadFile(WorkFolder() + "/SoundBank.bin");
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& from, size_t offset, size_t count)
{
    if (offset + count > from.size())
        return {};
    return std::vector<uint8_t>(from.begin() + static_cast<long>(offset),
                                from.begin() + static_cast<long>(offset + count));
}

// The three sample addresses of a parameter block, each upper word first.
std::vector<uint32_t> AddressesAt(const std::vector<uint8_t>& bank, size_t block)
{
    std::vector<uint32_t> values;
    for (size_t k = 0; k < 3; ++k)
        values.push_back(static_cast<uint32_t>(LoadU16(&bank[block + 4 + 4 * k])) << 16 |
                         LoadU16(&bank[block + 6 + 4 * k]));
    return values;
}

std::vector<uint8_t> Constant(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

TEST(SoundBank, OneVoiceGivesThe10654ByteBank)
{
    auto b = std::make_unique<Builder>();
    std::vector<uint8_t> data = PatternBytes(10000);
    AddSample(*b, 0, 0, {ScratchFolder() + "kick.wav", 16, data});
    b->VoiceTable[0].Slots[0].nVelLow = 5;
    b->VoiceTable[0].Slots[0].nVelHi = 120;
    std::vector<uint8_t> bank = MakeBank(*b);

    ASSERT_EQ(bank.size(), 10654u);
    EXPECT_EQ(b->m_SoundBank.Compiled().insStart, 556u);
    EXPECT_EQ(b->m_SoundBank.Compiled().allInsSize, 98u);
    EXPECT_EQ(b->Table().records[0].dwInsOffset, 556u);
    EXPECT_EQ(Bytes(bank, 556, 6), (std::vector<uint8_t>{0x80, 5, 0xFF, 120 | 0x80, 0x19, 0x01}));
    EXPECT_EQ(Bytes(bank, 562 + 4, 12),
              (std::vector<uint8_t>{0x10, 0x08, 0x70, 0x14, 0x11, 0x08, 0xE0, 0x4C, 0x11, 0x08, 0xE0, 0x4C}));
    EXPECT_EQ(Bytes(bank, 654, 10000), data) << "the pool closes the bank unchanged";
    EXPECT_EQ(Bytes(bank, 284, 6), (std::vector<uint8_t>{0x5E, 0, 0x12, 0x01, 0x81, 0}));
    EXPECT_EQ(Bytes(bank, 548, 8), (std::vector<uint8_t>{0x16, 0x15, 0x16, 0x01, 0x81, 0, 0x88, 0x88}));
    EXPECT_EQ(b->Table().groupCount, 1);
}

TEST(SoundBank, ASharedSampleIsStoredOnceAndPlayedFromOnePlace)
{
    auto b = std::make_unique<Builder>();
    Sample shared{ScratchFolder() + "snare.wav", 16, PatternBytes(4000)};
    AddSample(*b, 0, 0, shared);
    AddSample(*b, 1, 0, {ScratchFolder() + "tom.wav", 16, PatternBytes(2000, 7)});
    AddSample(*b, 1, 1, shared);
    std::vector<uint8_t> bank = MakeBank(*b);
    ASSERT_EQ(b->m_SoundBank.Samples().Records().size(), 2u);
    EXPECT_EQ(b->m_SoundBank.Samples().Records()[0]->dwTempAddr, 0u);
    EXPECT_EQ(b->m_SoundBank.Samples().Records()[1]->dwTempAddr, 4000u);

    uint32_t pool = b->m_SoundBank.Compiled().insStart + b->m_SoundBank.Compiled().allInsSize;
    EXPECT_EQ(bank.size(), pool + 6000u);
    size_t voice0Block = b->Table().records[0].dwInsOffset + 6;
    size_t voice1Second = b->Table().records[1].dwInsOffset + 12 + 92;
    EXPECT_EQ(AddressesAt(bank, voice0Block), AddressesAt(bank, voice1Second));
    EXPECT_EQ(AddressesAt(bank, voice0Block)[0], (0x810000u + pool / 2) * 16);
    EXPECT_EQ(AddressesAt(bank, b->Table().records[1].dwInsOffset + 12)[0], (0x810000u + (pool + 4000) / 2) * 16);
    // Split offsets count words from the bank's first byte.
    const uint32_t voice1 = b->Table().records[1].dwInsOffset;
    EXPECT_EQ(LoadU16(&bank[voice1 + 6 + 4]), voice1 / 2 + 6 + 46);
}

TEST(SoundBank, SamplesWithOneNameInTwoFoldersAreTwoSamples)
{
    auto b = std::make_unique<Builder>();
    std::string x = ScratchFolder() + "x/", y = ScratchFolder() + "y/";
    ASSERT_TRUE(platform::createFolder(x) && platform::createFolder(y));
    AddSample(*b, 0, 0, {x + "kick.wav", 16, Constant(1000, 0x11)});
    AddSample(*b, 1, 0, {y + "kick.wav", 16, Constant(600, 0x22)});
    std::vector<uint8_t> bank = MakeBank(*b);
    ASSERT_EQ(b->m_SoundBank.Samples().Records().size(), 2u);
    uint32_t pool = b->m_SoundBank.Compiled().insStart + b->m_SoundBank.Compiled().allInsSize;
    for (int voice = 0; voice < 2; ++voice) {
        uint32_t start = AddressesAt(bank, b->Table().records[static_cast<size_t>(voice)].dwInsOffset + 6)[0];
        size_t byte = 2 * (start / 16 - 0x810000u);
        EXPECT_EQ(bank[byte], voice == 0 ? 0x11 : 0x22) << "voice " << voice << " plays its own sample";
        EXPECT_EQ(byte, pool + (voice == 0 ? 0u : 1000u));
    }
}

TEST(SoundBank, PairedEightBitSamplesCarryTheirByteSelector)
{
    auto b = std::make_unique<Builder>();
    AddSample(*b, 0, 0, {ScratchFolder() + "hat.wav", 8, Constant(1000, 0x90)});
    AddSample(*b, 1, 0, {ScratchFolder() + "rim.wav", 8, Constant(800, 0x70)});
    std::vector<uint8_t> bank = MakeBank(*b);
    uint32_t high = AddressesAt(bank, b->Table().records[0].dwInsOffset + 6)[0];
    uint32_t low = AddressesAt(bank, b->Table().records[1].dwInsOffset + 6)[0];
    EXPECT_EQ(high & 0xF, 0x8u);
    EXPECT_EQ(low & 0xF, 0x4u);
    EXPECT_EQ(high >> 4, low >> 4) << "both in the same words";
    uint32_t pool = b->m_SoundBank.Compiled().insStart + b->m_SoundBank.Compiled().allInsSize;
    ASSERT_EQ(bank.size(), pool + 2000u);
    EXPECT_EQ(LoadU16(&bank[pool]), 0x10F0) << "high byte 0x90 - 0x80, low byte 0x70 - 0x80";
    EXPECT_EQ(LoadU16(&bank[pool + 1998]), 0x1000);
}

TEST(SampleList, OneRecordPerPathInOrderOfFirstUse)
{
    auto b = std::make_unique<Builder>();
    std::string folder = ScratchFolder();
    AddSample(*b, 0, 0, {folder + "b.wav", 16, PatternBytes(400)});
    AddSample(*b, 1, 0, {folder + "a.wav", 8, PatternBytes(300)});
    AddSample(*b, 1, 1, {folder + "b.wav", 16, PatternBytes(400)});
    // An upper-case extension is the same sample file.
    AddSample(*b, 2, 0, {folder + "C.WAV", 16, PatternBytes(200)});
    MakeInstruments(*b);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(b->samples.GetSampleInfoFromInsFile(b->Table(), b->InUse(), static_cast<size_t>(i)), 1)
            << MessageLog();
    ASSERT_EQ(b->samples.Records().size(), 3u);
    struct Expected {
        const char* name;
        int bits;
        uint32_t loopEnd, size;
    } expected[] = {{"b.wav", 16, 199, 400}, {"a.wav", 8, 299, 300}, {"C.wav", 16, 99, 200}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& r = *b->samples.Records()[i];
        EXPECT_STREQ(r.szFileName, expected[i].name);
        EXPECT_EQ(r.nBits, expected[i].bits);
        EXPECT_EQ(r.dwLoopEnd, expected[i].loopEnd);
        EXPECT_EQ(r.dwDataSize, expected[i].size);
        EXPECT_EQ(r.nHLSel | r.bPaired, 0);
    }
    EXPECT_EQ(std::string(b->samples.Records()[2]->szFilePath), folder + "C.WAV");
}

TEST(SampleList, AListedSampleGrowsOnlyAsFarAsItsDataReaches)
{
    auto b = std::make_unique<Builder>();
    // 100 frames listed, 400 bytes of 16-bit data: ends up to frame 199 fit.
    for (uint32_t endFrame : {149u, 150u, 199u, 200u, 0xFFFFFFFFu, 50u}) {
        bool grows = endFrame > 99 && endFrame <= 199;
        b->Init();
        auto record = std::make_unique<SampleList::SAMPLE_INFO2>();
        record->nBits = 16;
        record->dwLoopEnd = 99;
        record->dwDataSize = 400;
        std::strcpy(record->szFilePath, "/kit/Kick.wav");
        b->samples.Insert2SampleList(std::move(record));
        EXPECT_EQ(b->samples.ModifySampleList("", "/KIT/kick.WAV", endFrame), 1);
        EXPECT_EQ(b->samples.Records()[0]->dwLoopEnd, grows ? endFrame : 99u) << endFrame;
        EXPECT_EQ(b->samples.Records()[0]->dwDataSize, grows ? (endFrame + 1) * 2 : 400u) << endFrame;
        EXPECT_EQ(b->samples.ModifySampleList("", "/kit/other.wav", endFrame), 0);
    }
}

TEST(SampleList, SamplesOutsideTheTableOrTheirFolderStopTheBuild)
{
    auto b = std::make_unique<Builder>();
    std::string folder = ScratchFolder();
    AddSample(*b, 0, 0, {folder + "kick.wav", 16, PatternBytes(100)});
    WriteFile(folder + "stray.wav", ReadFile(folder + "kick.wav"));
    int32_t bits;
    uint32_t loopStart, loopEnd, size;
    EXPECT_EQ(b->samples.GetSampleDataInfo(b->InUse(), folder + "stray.wav", bits, loopStart, loopEnd, size), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Can't find this sample file: " + folder + "stray.wav"});
    ClearMessages();
    EXPECT_EQ(b->samples.GetSampleDataInfo(b->InUse(), folder + "KICK.wav", bits, loopStart, loopEnd, size), 1);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(loopEnd, 49u);

    // The sample moves into the work folder, beside its instrument file.
    MakeInstruments(*b);
    std::string insFile = b->InstrumentPath(0);
    ASSERT_TRUE(platform::renamePath(folder + "kick.wav", WorkFolder() + "/kick.wav"));
    EXPECT_EQ(b->samples.GetSampleInfoFromInsFile(b->Table(), b->InUse(), 0), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                  "The sample file lies only in the instrument folder: " + WorkFolder() + "/kick.wav"});
    ClearMessages();
    platform::removeFile(WorkFolder() + "/kick.wav");
    EXPECT_EQ(b->samples.GetSampleInfoFromInsFile(b->Table(), b->InUse(), 0), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The sample file is not exist: " + WorkFolder() + "/kick.wav"});
    EXPECT_TRUE(b->samples.Records().empty());
}

TEST(SampleList, PathsThatDoNotFitTheirFieldsAreRefused)
{
    auto b = std::make_unique<Builder>();
    ASSERT_LT(ScratchFolder().size(), 110u) << "TMPDIR too long for this case";
    std::string deep = ScratchFolder() + std::string(120 - ScratchFolder().size(), 'd') + "/";
    ASSERT_TRUE(platform::createFolder(deep));
    AddSample(*b, 0, 0, {deep + "kick-long.wav", 16, PatternBytes(100)});
    MakeInstruments(*b);
    EXPECT_EQ(b->samples.GetSampleInfoFromInsFile(b->Table(), b->InUse(), 0), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The sample path is too long: " + deep + "kick-long.wav"});
}

// Pool tests: the records stand in the sample list as the list stage leaves them.
void ListSample(Builder& b, const Sample& s)
{
    WavSpec wavShape;
    wavShape.bits = static_cast<uint16_t>(s.bits);
    wavShape.data = s.data;
    wavShape.chunksBeforeFmt = s.chunksBeforeFmt;
    WriteFile(s.path, MakeWav(wavShape));
    auto record = std::make_unique<SampleList::SAMPLE_INFO2>();
    record->nBits = s.bits;
    record->dwDataSize = static_cast<uint32_t>(s.data.size());
    record->dwLoopEnd = record->dwDataSize / static_cast<uint32_t>(s.bits / 8) - 1;
    std::strncpy(record->szFilePath, s.path.c_str(), sizeof record->szFilePath - 1);
    std::string name = s.path.substr(s.path.rfind('/') + 1);
    std::strncpy(record->szFileName, name.c_str(), sizeof record->szFileName - 1);
    b.samples.Insert2SampleList(std::move(record));
}

TEST(SamplePool, LayoutOfSixteenAndEightBitSamples)
{
    struct Placed {
        uint32_t address;
        int hl;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, size_t>> samples; // bits, data bytes
        size_t poolSize;
        std::vector<Placed> placed;
    };
    std::vector<Case> cases{
        {"one 16-bit", {{16, 10000}}, 10000, {{0, 0}}},
        {"A 1000 then B 800 share words", {{8, 1000}, {8, 800}}, 2000, {{0, 2}, {0, 1}}},
        {"A 800 is too short for B 1000", {{8, 800}, {8, 1000}}, 3600, {{0, 2}, {1600, 2}}},
        {"16-bit between 8-bit", {{8, 500}, {16, 600}, {8, 400}}, 1600, {{0, 2}, {1000, 0}, {0, 1}}},
        {"a partner takes one sample", {{8, 1000}, {8, 800}, {8, 900}}, 3800, {{0, 2}, {0, 1}, {2000, 2}}},
    };
    for (const Case& c : cases) {
        auto b = std::make_unique<Builder>();
        FreshWorkFolder();
        std::vector<std::vector<uint8_t>> data;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            data.push_back(PatternBytes(c.samples[i].second, static_cast<uint32_t>(i + 3)));
            ListSample(*b, {ScratchFolder() + "s" + std::to_string(i) + ".wav", c.samples[i].first, data.back()});
        }
        ASSERT_EQ(WriteTempSampleFile(b->samples), 1) << c.what << MessageLog();
        std::vector<uint8_t> pool = ReadFile(WorkFolder() + "/TempSample.data");
        ASSERT_EQ(pool.size(), c.poolSize) << c.what;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            const auto& r = *b->samples.Records()[i];
            EXPECT_EQ(r.dwTempAddr, c.placed[i].address) << c.what << " sample " << i;
            EXPECT_EQ(r.nHLSel, c.placed[i].hl) << c.what << " sample " << i;
            EXPECT_EQ(b->samples.FindSampleAddrInTempSampleFile(r.szFilePath), c.placed[i].address);
            EXPECT_EQ(b->samples.FindSampleHLInTempSampleFile(r.szFilePath), c.placed[i].hl);
            // Every frame of the sample sits in its word and byte.
            for (size_t k = 0; k < data[i].size(); k += r.nBits / 8) {
                size_t at = r.dwTempAddr + (r.nBits == 16 ? k : 2 * k);
                uint8_t expected = r.nBits == 16 ? data[i][k] : static_cast<uint8_t>(data[i][k] - 0x80);
                ASSERT_EQ(pool[at + (r.nHLSel == 2 ? 1 : 0)], expected) << c.what << " sample " << i << " frame " << k;
            }
        }
        EXPECT_EQ(b->samples.FindSampleAddrInTempSampleFile("/nowhere/s0.wav"), -1);
        EXPECT_EQ(b->samples.FindSampleHLInTempSampleFile("/nowhere/s0.wav"), -1);
        if (c.placed.size() == 2 && c.placed[1].hl == 1) {
            for (size_t k = 800; k < 1000; ++k)
                ASSERT_EQ(pool[2 * k], 0) << "low bytes past the paired sample stay 0";
        }
    }
}

// Long lists of 8-bit samples against a first fit made here: each 8-bit
// sample goes under the first earlier unpaired high-byte run at least its
// size, else it makes a run of its own; a second plan of the list, and a
// plan after the list grew, place every sample the same way.
TEST(SamplePool, EightBitSamplesPairWithTheFirstOpenRunThatHoldsThem)
{
    struct Place {
        uint32_t address;
        int hl;
        bool operator==(const Place&) const = default;
    };
    auto firstFit = [](const std::vector<std::pair<int, uint32_t>>& samples) {
        std::vector<Place> places;
        std::vector<std::pair<size_t, bool>> byteRuns; // sample, paired
        uint32_t length = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const int bits = samples[i].first;
            const uint32_t bytes = samples[i].second;
            if (bits == 8) {
                auto open = std::find_if(byteRuns.begin(), byteRuns.end(), [&](const auto& run) {
                    return !run.second && samples[run.first].second >= bytes;
                });
                if (open != byteRuns.end()) {
                    open->second = true;
                    places.push_back({places[open->first].address, 1});
                    continue;
                }
                byteRuns.push_back({i, false});
            }
            places.push_back({length, bits == 8 ? 2 : 0});
            length += bits == 8 ? 2 * bytes : bytes;
        }
        return places;
    };
    auto lcg = [seed = 22u]() mutable { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<std::pair<int, uint32_t>> mixed, growing, shrinking, equal;
    for (uint32_t i = 0; i < 700; ++i) {
        mixed.push_back({lcg() % 5 == 0 ? 16 : 8, 2 * (1 + lcg() % 400)});
        growing.push_back({8, 10 + i});
        shrinking.push_back({8, 5000 - i});
        equal.push_back({8, 64});
    }
    const std::pair<const char*, std::vector<std::pair<int, uint32_t>>> cases[] = {
        {"mixed sizes and bits", mixed},
        {"each longer than the last: no pairs", growing},
        {"each shorter than the last", shrinking},
        {"all of one size", equal},
    };
    // Named, not bound: clang 14 captures no structured binding in a lambda.
    for (const auto& testCase : cases) {
        const char* const what = testCase.first;
        const std::vector<std::pair<int, uint32_t>>& samples = testCase.second;
        SCOPED_TRACE(what);
        SampleList list;
        auto add = [&](size_t i) {
            auto record = std::make_unique<SampleList::SAMPLE_INFO2>();
            std::memset(record.get(), 0, sizeof *record);
            record->nBits = samples[i].first;
            record->dwDataSize = samples[i].second;
            record->dwLoopEnd = samples[i].second / static_cast<uint32_t>(samples[i].first / 8) - 1;
            std::snprintf(record->szFilePath, sizeof record->szFilePath, "/kit/s%zu.wav", i);
            list.Insert2SampleList(std::move(record));
        };
        auto places = [&] {
            std::vector<Place> got;
            for (const auto& record : list.Records())
                got.push_back({record->dwTempAddr, record->nHLSel});
            return got;
        };
        for (size_t i = 0; i + 1 < samples.size(); ++i)
            add(i);
        const std::vector<std::pair<int, uint32_t>> allButLast(samples.begin(), samples.end() - 1);
        ASSERT_EQ(list.PlanSamplePool().refused, PoolRun::kNone);
        EXPECT_TRUE(places() == firstFit(allButLast));
        list.PlanSamplePool();
        EXPECT_TRUE(places() == firstFit(allButLast)) << "planned again";
        add(samples.size() - 1);
        list.PlanSamplePool();
        EXPECT_TRUE(places() == firstFit(samples)) << "after the list grew";
    }
}

TEST(SamplePool, EightBitDataBecomesSigned)
{
    auto b = std::make_unique<Builder>();
    FreshWorkFolder();
    ListSample(*b, {ScratchFolder() + "s.wav", 8, {0x80, 0xFF, 0x00}});
    ASSERT_EQ(WriteTempSampleFile(b->samples), 1) << MessageLog();
    EXPECT_EQ(ReadFile(WorkFolder() + "/TempSample.data"), (std::vector<uint8_t>{0, 0, 0, 0x7F, 0, 0x80}));
}

TEST(SamplePool, SampleDataIsTakenFromTheDataChunk)
{
    auto b = std::make_unique<Builder>();
    FreshWorkFolder();
    // A comment chunk whose text holds "data" at an even offset of the file.
    std::vector<uint8_t> comment{'x', 'x', 'd', 'a', 't', 'a', 1, 0, 0, 0, 9, 9};
    ListSample(*b, {ScratchFolder() + "s.wav", 16, Constant(8, 0x42), {MakeChunk("LIST", comment)}});
    std::vector<uint8_t> wav = ReadFile(ScratchFolder() + "s.wav");
    ASSERT_EQ(std::string(wav.begin() + 22, wav.begin() + 26), "data");
    ASSERT_EQ(WriteTempSampleFile(b->samples), 1) << MessageLog();
    EXPECT_EQ(ReadFile(WorkFolder() + "/TempSample.data"), Constant(8, 0x42));
}

// The reader accepts a RIFF form that does not open the file; the pool
// must find the same samples in it.
TEST(SamplePool, SampleDataIsFoundWhereTheReaderFindsIt)
{
    auto b = std::make_unique<Builder>();
    FreshWorkFolder();
    const std::string path = ScratchFolder() + "s.wav";
    ListSample(*b, {path, 16, Constant(8, 0x42)});
    WavSpec wavShape;
    wavShape.data = Constant(8, 0x42);
    std::vector<uint8_t> file = MakeChunk("JUNK", {1, 2, 3, 4});
    std::vector<uint8_t> form = MakeWav(wavShape);
    file.insert(file.end(), form.begin(), form.end());
    WriteFile(path, file);
    platform::wav::WavInfoReader reader;
    ASSERT_TRUE(reader.open(path)) << MessageLog();
    ASSERT_EQ(WriteTempSampleFile(b->samples), 1) << MessageLog();
    EXPECT_EQ(ReadFile(WorkFolder() + "/TempSample.data"), Constant(8, 0x42));
}

TEST(SamplePool, WavFilesWithoutTheirDataAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string message;
    };
    std::string path = ScratchFolder() + "s.wav";
    WavSpec wavShape;
    wavShape.data = Constant(100, 1);
    std::vector<uint8_t> whole = MakeWav(wavShape);
    std::vector<uint8_t> noData(whole.begin(), whole.begin() + 36); // RIFF, WAVE and fmt only
    StoreU32(noData.data() + 4, 28);
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 40);
    std::vector<Case> cases{
        {"no data chunk", noData, "Can't find the sample data in this file: " + path},
        {"data cut short", cut, "The sample data is shorter than its header says: " + path},
        {"missing file", {}, "Open sample file failed: " + path},
    };
    for (const Case& c : cases) {
        auto b = std::make_unique<Builder>();
        ClearMessages();
        FreshWorkFolder();
        ListSample(*b, {path, 16, Constant(100, 1)});
        if (c.file.empty())
            platform::removeFile(path);
        else
            WriteFile(path, c.file);
        EXPECT_EQ(WriteTempSampleFile(b->samples), 0) << c.what;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message}) << c.what;
    }
}

TEST(SamplePool, ASampleWhoseFormatChangedSinceItWasListedIsRefused)
{
    const std::string path = ScratchFolder() + "s.wav";
    const struct {
        const char* what;
        uint16_t bits;
        uint16_t channels;
    } cases[] = {
        {"16 bits became 8", 8, 1},
        {"mono became stereo", 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = std::make_unique<Builder>();
        ClearMessages();
        FreshWorkFolder();
        ListSample(*b, {path, 16, Constant(100, 1)});
        WavSpec changed;
        changed.bits = c.bits;
        changed.channels = c.channels;
        changed.data = Constant(400, 1);
        WriteFile(path, MakeWav(changed));
        EXPECT_EQ(WriteTempSampleFile(b->samples), 0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The sample file changed during the build: " + path});
    }
}

// The pool takes what the format stage read of a file while the file keeps
// the stamp it had then: a sample that lies whole in those bytes is not
// opened again, a longer one once, for the rest. A file changed since is
// read afresh, so that its change is met as it would be without them.
TEST(SamplePool, TheFormatStagesHeadersServeOnlyWhileTheFileIsUnchanged)
{
    const std::string path = ScratchFolder() + "s.wav";
    const std::vector<uint8_t> other = PatternBytes(200, 9);
    auto replaceWith = [&path](const std::vector<uint8_t>& data) {
        WavSpec wavShape;
        wavShape.data = data;
        WriteFile(path + ".new", MakeWav(wavShape));
        ASSERT_TRUE(platform::renamePath(path + ".new", path));
    };
    auto rewriteAsEightBits = [&path] {
        WavSpec wavShape;
        wavShape.bits = 8;
        wavShape.data = Constant(400, 1);
        WriteFile(path, MakeWav(wavShape));
    };
    const struct {
        const char* what;
        size_t bytes;
        std::function<void()> change;
        uint64_t opens;
        std::string message; // empty when the pool is written
    } cases[] = {
        {"short, unchanged", 200, [] {}, 0, ""},
        {"long, unchanged", 20000, [] {}, 1, ""},
        {"short, rewritten as 8 bits", 200, rewriteAsEightBits, 1, "The sample file changed during the build: " + path},
        {"long, rewritten as 8 bits", 20000, rewriteAsEightBits, 1,
         "The sample file changed during the build: " + path},
        {"short, replaced by one of the same length", 200, [&] { replaceWith(other); }, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = std::make_unique<Builder>();
        ClearMessages();
        const std::vector<uint8_t> data = PatternBytes(c.bytes, 3);
        ListSample(*b, {path, 16, data});
        std::strncpy(b->VoiceTable[0].Slots[0].szPath, path.c_str(), sizeof b->VoiceTable[0].Slots[0].szPath - 1);
        SampleHeaders headers;
        headers.read(b->VoiceTable, 1);
        ASSERT_NE(headers.heads().find(path), nullptr);
        c.change();
        const std::vector<uint8_t> stored = ReadFile(path);

        platform::BinaryFile pool;
        ASSERT_TRUE(pool.open(ScratchFolder() + "pool.bin", platform::BinaryFile::Mode::CreateReadWrite));
        const PoolPlan plan = b->samples.PlanSamplePool();
        uint32_t sum = 0;
        platform::fault::startCounting(platform::fault::Open);
        const int written = WriteSamplePool(b->samples, plan, BankTarget{pool, 0, "write failed"}, sum,
                                            &headers.heads());
        platform::fault::stop();
        EXPECT_EQ(platform::fault::calls(), c.opens);
        EXPECT_EQ(written, c.message.empty() ? 1 : 0);
        EXPECT_EQ(MessageTexts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (c.message.empty()) {
            EXPECT_EQ(ReadFile(ScratchFolder() + "pool.bin"), Bytes(stored, stored.size() - c.bytes, c.bytes))
                << "the pool holds what the file holds now";
        }
    }
}

// A sample that several slots name is read once by the header stage, and
// every slot's check gets its bytes.
TEST(SampleHeaders, AFileNamedBySeveralSlotsIsReadOnce)
{
    auto b = std::make_unique<Builder>();
    const Sample shared{ScratchFolder() + "snare.wav", 16, PatternBytes(300)};
    AddSample(*b, 0, 0, shared);
    AddSample(*b, 1, 0, {ScratchFolder() + "tom.wav", 16, PatternBytes(200, 5)});
    AddSample(*b, 1, 1, shared);
    SampleHeaders headers;
    platform::fault::startCounting(platform::fault::Open);
    headers.read(b->VoiceTable, b->m_nTotalVoiceNo);
    platform::fault::stop();
    EXPECT_EQ(platform::fault::calls(), 2u);
    const std::vector<uint8_t> file = ReadFile(shared.path);
    for (size_t slot : {0u, 2u}) {
        std::unique_ptr<platform::ByteSource> source = headers.sourceOf(slot);
        ASSERT_TRUE(source) << slot;
        std::vector<uint8_t> bytes(file.size());
        ASSERT_EQ(source->readAt(0, bytes.data(), bytes.size()), bytes.size());
        EXPECT_EQ(bytes, file) << slot;
    }
    EXPECT_FALSE(headers.sourceOf(3)) << "there are three slots";
}

TEST(InstrumentLayout, DamagedInstrumentFilesAreRefused)
{
    using Mutation = void (*)(std::vector<uint8_t>&);
    struct Case {
        const char* what;
        Mutation mutate;
        instrument::LayoutResult result;
    };
    std::vector<Case> cases{
        {"as written", [](std::vector<uint8_t>&) {}, instrument::LayoutResult::Ok},
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, instrument::LayoutResult::Damaged},
        {"no splits", [](std::vector<uint8_t>& f) { StoreU16(&f[138], 0); }, instrument::LayoutResult::NoSplits},
        {"cut short", [](std::vector<uint8_t>& f) { f.resize(f.size() - 2); }, instrument::LayoutResult::Damaged},
        {"block inside the split table", [](std::vector<uint8_t>& f) { StoreU16(&f[294 + 4], 1); },
         instrument::LayoutResult::Damaged},
        {"block flags larger than the file", [](std::vector<uint8_t>& f) { f[300] = 0x7F; },
         instrument::LayoutResult::Damaged},
    };
    auto b = std::make_unique<Builder>();
    AddSample(*b, 0, 0, {ScratchFolder() + "kick.wav", 16, PatternBytes(100)});
    MakeInstruments(*b);
    const std::vector<uint8_t> written = ReadFile(b->InstrumentPath(0));
    ASSERT_EQ(written.size(), 392u);
    for (const Case& c : cases) {
        std::vector<uint8_t> file = written;
        c.mutate(file);
        instrument::Layout layout;
        EXPECT_EQ(instrument::ParseLayout(file, layout), c.result) << c.what;
    }
}

TEST(SoundBank, TheLaterStagesUseTheInstrumentAsWritten)
{
    auto b = std::make_unique<Builder>();
    AddSample(*b, 0, 0, {ScratchFolder() + "kick.wav", 16, PatternBytes(100)});
    MakeInstruments(*b);
    std::string insFile = b->InstrumentPath(0);
    ASSERT_EQ(b->Table().images.size(), 1u);
    EXPECT_EQ(b->Table().images[0].bytes, ReadFile(insFile));
    // The file in the work folder is not read again.
    WriteFile(insFile, {});
    ASSERT_EQ(b->samples.GetSampleInfoFromInsFile(b->Table(), b->InUse(), 0), 1) << MessageLog();
    ASSERT_EQ(WriteTempSampleFile(b->samples), 1) << MessageLog();
    std::strcpy(b->Table().records[0].szInsFilePath, insFile.c_str());
    b->Table().drumsetCount = 1;
    EXPECT_EQ(b->Table().GetAllInsFileSize(), 98);

    // A loop that ends past the sample's stored words is refused.
    StoreU32(&b->Table().images[0].bytes[280], 50);
    platform::BinaryFile bank;
    ASSERT_TRUE(bank.open(WorkFolder() + "/SoundBank.bin", platform::BinaryFile::Mode::CreateReadWrite));
    EXPECT_EQ(SoundBankLayout(b->Table(), b->samples, 0, 0).WriteOneInsFile(bank, "", 0, 0), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The instrument file is damaged: " + insFile});
    EXPECT_EQ(bank.length(), 0u);

    ClearMessages();
    b->Table().drumsetCount = 2;
    EXPECT_EQ(b->Table().GetAllInsFileSize(), -1) << "no instrument was made for record 1";
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The instrument file is not exist: "});
}

TEST(SoundBank, ATemplateWhoseFlagsGiveAnotherBlockSizeMakesNoInstrument)
{
    // Blocks are written at the template's size; flags that say otherwise
    // would have the instrument read every block after the first misplaced.
    auto b = std::make_unique<Builder>();
    AddSample(*b, 0, 0, {ScratchFolder() + "kick.wav", 16, PatternBytes(100)});
    b->m_ParamTemplate[0] = 0x15;
    FreshWorkFolder();
    EXPECT_EQ(b->MakeInstrumentFile(0, {ScratchFolder() + "kick.wav"}), 0);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].rfind("The instrument file is damaged: ", 0), 0u) << MessageLog();
    EXPECT_TRUE(b->Table().images.empty() || b->Table().images[0].bytes.empty());
}

// The work files are written by several threads at once, yet the failure
// named is that of the first file in voice order, the list's only when every
// instrument file was made; the folder goes either way. A name blocked by a
// folder cannot be created; an old file under a name is rewritten.
TEST(WorkFiles, TheFirstFailingFileInVoiceOrderIsNamedWhateverTheThreads)
{
    const struct {
        const char* what;
        std::vector<size_t> blocked; // instrument indexes; 40 is the list
        std::string message;
    } cases[] = {
        {"two instruments", {31, 7}, "Create instrument file failed: v07"},
        {"the last instrument", {39}, "Create instrument file failed: v39"},
        {"the list alone", {40}, "Create soundbank list file failed."},
        {"an instrument and the list", {40, 12}, "Create instrument file failed: v12"},
    };
    for (const char* threads : {"1", "4", "7"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + threads + " threads");
            ThreadSetting setting(threads);
            const std::string folder = ScratchFolder() + "work/";
            ASSERT_TRUE(platform::createFolder(folder));
            std::vector<InstrumentImage> images(40);
            for (size_t i = 0; i < images.size(); ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "v%02zu.a2i", i);
                images[i].path = folder + name;
                images[i].bytes = PatternBytes(300, static_cast<uint32_t>(i));
            }
            const std::string list = folder + "Insrument.lst";
            for (size_t i : c.blocked)
                ASSERT_TRUE(platform::createFolder(i < images.size() ? images[i].path : list));
            WorkFolderWriter writer(images, list, "list text", folder);
            EXPECT_FALSE(writer.run());
            EXPECT_EQ(writer.failureMessage(), c.message);
            EXPECT_FALSE(FileExists(folder));
        }
    }

    const std::string path = ScratchFolder() + "old.a2i";
    WriteFile(path, PatternBytes(5000, 1));
    EXPECT_EQ(WriteWorkFile(path, PatternBytes(300, 2)), WorkFileResult::Written);
    EXPECT_EQ(ReadFile(path), PatternBytes(300, 2));
}

class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddSample(*b, 0, 0, {ScratchFolder() + "kick.wav", 16, PatternBytes(10000)});
        ASSERT_TRUE(dat.open(ScratchFolder() + "out.dat", platform::BinaryFile::Mode::CreateReadWrite));
        dat.writeZeros(10);
    }
    void ExpectNoWorkFiles()
    {
        EXPECT_FALSE(FileExists(WorkFolder()));
        EXPECT_FALSE(FileExists(LockFile()));
    }
    std::unique_ptr<Builder> b = std::make_unique<Builder>();
    platform::BinaryFile dat;
};

TEST_F(WorkFolderTest, ABuildAppendsTheBankAndLeavesNothingBehind)
{
    FreshWorkFolder();
    WriteTextFile(WorkFolder() + "/left-over.txt", "from an interrupted build");
    ASSERT_EQ(b->WriteSoundBank(dat), 1) << MessageLog();
    EXPECT_EQ(dat.position(), 10u + 10654);
    ExpectNoWorkFiles();
    dat.close();
    std::vector<uint8_t> file = ReadFile(ScratchFolder() + "out.dat");
    ASSERT_EQ(file.size(), 10u + 10654);
    EXPECT_EQ(Bytes(file, 10 + 556, 6), (std::vector<uint8_t>{0x80, 0, 0xFF, 0xFF, 0x19, 0x01}));
    EXPECT_EQ(Bytes(file, 10 + 654, 10000), PatternBytes(10000));
}

TEST_F(WorkFolderTest, AFailedBuildAppendsNothingAndLeavesNothingBehind)
{
    std::strcpy(b->VoiceTable[1].szVoiceName, "Empty");
    b->m_nTotalVoiceNo = 2;
    EXPECT_EQ(b->WriteSoundBank(dat), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Not find samples in this instrument: Empty"});
    EXPECT_EQ(dat.length(), 10u);
    ExpectNoWorkFiles();

    ClearMessages();
    b->m_nTotalVoiceNo = 1;
    platform::removeFile(ScratchFolder() + "kick.wav");
    EXPECT_EQ(b->WriteSoundBank(dat), 0);
    EXPECT_EQ(MessageTexts().size(), 1u) << MessageLog();
    EXPECT_EQ(dat.length(), 10u);
    ExpectNoWorkFiles();
}

TEST_F(WorkFolderTest, AWorkFolderThatIsALinkIsNeitherFollowedNorRemoved)
{
    std::string elsewhere = ScratchFolder() + "elsewhere";
    ASSERT_TRUE(platform::createFolder(elsewhere));
    WriteTextFile(elsewhere + "/keep.txt", "not the build's");
    ASSERT_EQ(symlink(elsewhere.c_str(), WorkFolder().c_str()), 0);
    EXPECT_EQ(b->WriteSoundBank(dat), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Create the work folder failed: " + WorkFolder()});
    std::vector<uint8_t> kept = ReadFile(elsewhere + "/keep.txt");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not the build's");
    EXPECT_TRUE(FileExists(WorkFolder())) << "the link stays";
    unlink(WorkFolder().c_str());
    EXPECT_FALSE(FileExists(elsewhere + "/Kick.a2i"));
    EXPECT_FALSE(FileExists(LockFile()));
    EXPECT_EQ(dat.length(), 10u);
}

TEST_F(WorkFolderTest, ASecondBuildStopsAtOnceAndDisturbsNothing)
{
    FreshWorkFolder();
    WriteTextFile(WorkFolder() + "/first-build.txt", "busy");
    {
        platform::FileLock held;
        ASSERT_EQ(held.tryLock(LockFile()), platform::FileLock::Result::Locked);
        platform::FileLock second;
        EXPECT_EQ(second.tryLock(LockFile()), platform::FileLock::Result::Busy);

        EXPECT_EQ(b->WriteSoundBank(dat), 0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Another build is using the work folder: " + WorkFolder()});
        EXPECT_TRUE(FileExists(WorkFolder() + "/first-build.txt"));
        EXPECT_TRUE(FileExists(LockFile()));
        EXPECT_EQ(dat.length(), 10u);
    }
    EXPECT_FALSE(FileExists(LockFile())) << "the holder removes the lock file";
    ASSERT_EQ(b->WriteSoundBank(dat), 1) << MessageLog();
    ExpectNoWorkFiles();
}

TEST_F(WorkFolderTest, ABuildInAnotherProcessHoldsTheFolder)
{
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::FileLock lock;
        char byte = lock.tryLock(LockFile()) == platform::FileLock::Result::Locked ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        (void)!read(done[0], &byte, 1);
        lock.unlock();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_EQ(b->WriteSoundBank(dat), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Another build is using the work folder: " + WorkFolder()});
    (void)!write(done[1], &byte, 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(b->WriteSoundBank(dat), 1) << MessageLog();
    ExpectNoWorkFiles();
}

} // namespace
