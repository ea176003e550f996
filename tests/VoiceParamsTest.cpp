#include "ContainerFixture.h"

#include "voxbank/common/FixedText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace container_fixture;
using namespace testing_support;

namespace {

struct Section {
    int result = 0;
    uint64_t position = 0;
    std::vector<uint8_t> bytes;
};

Section WriteSection(Builder& b, const std::string& datFile = "/kits/Rock.dat")
{
    Section s;
    std::string path = ScratchFolder() + "section.bin";
    {
        platform::BinaryFile file;
        EXPECT_TRUE(file.open(path, platform::BinaryFile::Mode::CreateReadWrite));
        s.result = WriteVoiceParamSection(file, datFile, b.VoiceTable, b.m_nTotalVoiceNo, b.m_nTotalSampleNo);
        s.position = file.position();
    }
    s.bytes = ReadFile(path);
    return s;
}

bool AllZero(const std::vector<uint8_t>& bytes, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(VoiceParams, EmptyTableIsHeaderAndPadding)
{
    auto b = std::make_unique<Builder>();
    Section s = WriteSection(*b);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.position, 131072u);
    ASSERT_EQ(s.bytes.size(), 131072u);
    EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.begin() + 16), "VAVUVOZARIRUZAV ");
    EXPECT_EQ(TextAt(s.bytes, 16, 32), "Rock");
    EXPECT_EQ(std::string(s.bytes.begin() + 48, s.bytes.begin() + 52), ".SBK");
    EXPECT_TRUE(AllZero(s.bytes, 52, 131072)) << "placeholders, counts 0 and padding";
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(VoiceParams, TitleIsTheFileNameWithoutFolderAndExtension)
{
    const struct {
        const char* datFile;
        std::string title;
    } cases[] = {
        {"D:\\kits\\Rock.dat", "Rock"},
        {"/kits/Rock.dat", "Rock"},
        {"Rock.dat", "Rock"},
        {"/a.b/file", "file"},
        {"/kits/Rock.live.dat", "Rock.live"},
        {"/kits/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.dat", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
    };
    for (const auto& c : cases) {
        auto b = std::make_unique<Builder>();
        Section s = WriteSection(*b, c.datFile);
        ASSERT_EQ(s.bytes.size(), 131072u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s.bytes[16]), 32),
                  c.title + std::string(32 - c.title.size(), '\0'))
            << c.datFile;
        EXPECT_EQ(std::string(s.bytes.begin() + 48, s.bytes.begin() + 52), ".SBK") << c.datFile;
    }
}

TEST(VoiceParams, VoiceRecordsTakeProgramAndNoteFromTheirPosition)
{
    auto b = std::make_unique<Builder>();
    for (int i = 0; i < kMaxVoices; ++i) {
        NameVoice(*b, i, "Voice" + std::to_string(i));
        b->VoiceTable[static_cast<size_t>(i)].nProgramNo = 3; // not what gets written
        b->VoiceTable[static_cast<size_t>(i)].nNoteNo = 200;
    }
    NameVoice(*b, 7, "ThirtyTwoCharactersExactlyHere!!");
    Section s = WriteSection(*b);
    ASSERT_EQ(s.result, 1);
    ASSERT_EQ(s.bytes.size(), 131072u);
    EXPECT_EQ(LoadU16(&s.bytes[54]), 528);
    EXPECT_EQ(LoadU16(&s.bytes[56]), 0);
    for (int i = 0; i < kMaxVoices; ++i) {
        const uint8_t* r = &s.bytes[128 + 64 * static_cast<size_t>(i)];
        ASSERT_EQ(TextAt(s.bytes, 128 + 64 * static_cast<size_t>(i), 32),
                  TextOf(b->VoiceTable[static_cast<size_t>(i)].szVoiceName))
            << i;
        ASSERT_EQ(LoadU16(r + 32), i + 1) << i;
        ASSERT_EQ(r[34], 94 + i / 88) << i;
        ASSERT_EQ(r[35], 21 + i % 88) << i;
        ASSERT_TRUE(std::all_of(r + 36, r + 64, [](uint8_t v) { return v == 0; })) << i;
    }
    const uint8_t* last = &s.bytes[128 + 64 * 87];
    EXPECT_EQ(last[34], 94);
    EXPECT_EQ(last[35], 108);
    EXPECT_EQ(last[64 + 34], 95) << "the 89th voice opens program 95";
    EXPECT_EQ(last[64 + 35], 21);
    EXPECT_EQ(s.bytes[128 + 64 * 527 + 34], 99);
    EXPECT_EQ(s.bytes[128 + 64 * 527 + 35], 108);
    EXPECT_EQ(std::memcmp(&s.bytes[128 + 64 * 7], "ThirtyTwoCharactersExactlyHere!!", 32), 0);
    EXPECT_EQ(LoadU16(&s.bytes[128 + 64 * 7 + 32]), 8) << "a full name has no terminator";
    EXPECT_TRUE(AllZero(s.bytes, 128 + 64 * 528, 131072));
}

TEST(VoiceParams, SampleRecordsFollowTheVoicesInSlotOrder)
{
    auto b = std::make_unique<Builder>();
    NameVoice(*b, 0, "Kick");
    SampleSlot& kick = UseSlot(*b, 0, 0, "C:\\Samples\\Kick.Hard.wav", 16);
    kick.nRootKey = 36;
    kick.nSampleRate = 44100;
    kick.dwSamplePeriod = 0x11223344;
    kick.dwDataSize = 0x55667788;
    kick.nVelLow = 10;
    kick.nVelHi = 90;
    kick.nVolume = 0x1234;
    kick.nCoarseTune = 4;
    kick.nFineTune = 0xF6;
    kick.dwPitchFraction = 0x80000000;
    UseSlot(*b, 0, 1, "/s/kick-soft.wav", 16);
    NameVoice(*b, 1, "Right only");
    UseSlot(*b, 1, 1, "/s/snare-R.wav", 16);
    NameVoice(*b, 2, "Hat");
    UseSlot(*b, 2, 0, "/s/hat.wav", 8);
    NameVoice(*b, 3, "Long");
    UseSlot(*b, 3, 0, "/s/a_sample_name_of_forty_characters_long.wav", 24);

    Section s = WriteSection(*b);
    ASSERT_EQ(s.result, 1);
    ASSERT_EQ(s.bytes.size(), 131072u);
    EXPECT_EQ(LoadU16(&s.bytes[54]), 4);
    EXPECT_EQ(LoadU16(&s.bytes[56]), 5);

    const size_t first = 128 + 64 * 4;
    const struct {
        int voiceNo;
        uint8_t layout;
        std::string name;
    } records[] = {
        {1, 0x02, "Kick.Hard"},
        {1, 0x12, "kick-soft"},
        {2, 0x12, "snare-R"},
        {3, 0x01, "hat"},
        {4, 0x03, "a_sample_name_of_forty_character"},
    };
    for (size_t i = 0; i < std::size(records); ++i) {
        const uint8_t* r = &s.bytes[first + 64 * i];
        EXPECT_EQ(LoadU16(r), records[i].voiceNo) << i;
        EXPECT_EQ(r[2], records[i].layout) << i;
        EXPECT_EQ(TextAt(s.bytes, first + 64 * i + 3, 32), records[i].name) << i;
        EXPECT_TRUE(std::all_of(r + 58, r + 64, [](uint8_t v) { return v == 0; })) << i;
    }
    const uint8_t* r = &s.bytes[first];
    EXPECT_EQ(r[35], 36);
    EXPECT_EQ(LoadU32(r + 36), 44100u);
    EXPECT_EQ(LoadU32(r + 40), 0x11223344u);
    EXPECT_EQ(LoadU32(r + 44), 0x55667788u);
    EXPECT_EQ(r[48], 10);
    EXPECT_EQ(r[49], 90);
    EXPECT_EQ(LoadU16(r + 50), 0x1234);
    EXPECT_EQ(r[52], 4);
    EXPECT_EQ(r[53], 0xF6);
    EXPECT_EQ(LoadU32(r + 54), 0x80000000u);
    EXPECT_TRUE(AllZero(s.bytes, first + 64 * 5, 131072));
}

TEST(VoiceParams, RefusesCountsThatDisagreeWithTheTable)
{
    // A count beside the records it names would make a reader take padding
    // for samples, or drop samples.
    auto tooMany = std::make_unique<Builder>();
    FillKit(*tooMany);
    ++tooMany->m_nTotalSampleNo;
    auto tooFew = std::make_unique<Builder>();
    FillKit(*tooFew);
    --tooFew->m_nTotalSampleNo;
    auto pastTable = std::make_unique<Builder>();
    pastTable->m_nTotalVoiceNo = kMaxVoices + 1;
    for (Builder* b : {tooMany.get(), tooFew.get(), pastTable.get()})
        EXPECT_EQ(WriteSection(*b).result, 0);

    auto kit = std::make_unique<Builder>();
    FillKit(*kit);
    EXPECT_EQ(WriteSection(*kit).result, 1);
}
