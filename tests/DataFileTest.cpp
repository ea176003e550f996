#include "ContainerFixture.h"

#include "FixedDate.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>

using namespace container_fixture;
using namespace testing_support;

namespace {

// The configure section the example configure file gives.
std::vector<uint8_t> ExampleConfigureSection()
{
    std::vector<uint8_t> text = ReadFile(std::string(VOXBANK_SOURCE_DIR) + "/examples/app/Flash/Chip256.ini");
    std::string section;
    for (uint8_t c : text)
        if (c != '\r')
            section += static_cast<char>(c);
    if (!section.empty() && section.back() != '\n')
        section += '\n';
    return {section.begin(), section.end()};
}

// Bytes this process has read from files so far, all threads together.
uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace

TEST(DataFile, HeadersSectionHeaderAndChecksumsHoldEveryValue)
{
    InstallExampleFlash();
    const platform::LocalDate day{2014, 1, 15};
    testing_support::FixLocalDate(&day);
    auto b = std::make_unique<Builder>();
    FillKit(*b);
    const std::vector<uint8_t> bank = FakeBank(5001);
    std::vector<uint8_t> f = BuildContainer(*b, ScratchFolder() + "Rock.dat", ScratchFolder() + "Rock.dat", bank);
    testing_support::FixLocalDate(nullptr);
    ASSERT_FALSE(f.empty()) << MessageLog();
    EXPECT_TRUE(Messages().empty()) << MessageLog();

    const std::vector<uint8_t> configure = ExampleConfigureSection();
    const uint32_t configureOffset = 131072 + static_cast<uint32_t>(bank.size());
    ASSERT_EQ(f.size(), 256 + configureOffset + configure.size());

    // File header.
    EXPECT_EQ(TextAt(f, 0, 32), "Zelkor Electronics Co., Ltd.");
    EXPECT_EQ(TextAt(f, 32, 16), "User Voice");
    EXPECT_EQ(TextAt(f, 48, 16), "Ver 1.0");
    EXPECT_EQ(std::string(f.begin() + 64, f.begin() + 80), std::string("01-15-2014") + std::string(6, '\0'));
    EXPECT_EQ(SumOf(f, 80, 112), 0u) << "three empty texts and two zero words";
    EXPECT_EQ(std::string(f.begin() + 112, f.begin() + 123), "Data Number");
    EXPECT_EQ(f[123], 1);
    EXPECT_EQ(LoadU32(&f[124]), SumOf(f, 0, 124));

    // Data header.
    EXPECT_EQ(TextAt(f, 128, 32), "Rock.dat");
    EXPECT_EQ(std::string(f.begin() + 160, f.begin() + 172), std::string("A2") + std::string(10, '\0'));
    EXPECT_EQ(std::string(f.begin() + 172, f.begin() + 176), std::string("A2\0\0", 4));
    EXPECT_EQ(TextAt(f, 176, 16), "Chip256.ini");
    EXPECT_EQ(LoadU32(&f[192]), 256 + configureOffset);
    EXPECT_EQ(LoadU32(&f[196]), configure.size());
    EXPECT_EQ(LoadU32(&f[200]), ByteSum(configure.data(), static_cast<int32_t>(configure.size())));
    EXPECT_EQ(SumOf(f, 204, 240), 0u);
    EXPECT_EQ(LoadU32(&f[240]), 256u);
    EXPECT_EQ(LoadU32(&f[244]), configureOffset);
    EXPECT_EQ(LoadU32(&f[248]), SumOf(f, 256, 256 + configureOffset));
    EXPECT_EQ(LoadU32(&f[252]), SumOf(f, 128, 252) - SumOf(f, 200, 204) - SumOf(f, 248, 252));
    EXPECT_EQ(f.size(), 256 + LoadU32(&f[244]) + LoadU32(&f[196]));

    // Section header and the sections behind it.
    EXPECT_EQ(std::string(f.begin() + 256, f.begin() + 272), "VAVUVOZARIRUZAV ");
    EXPECT_EQ(TextAt(f, 272, 32), "Rock");
    EXPECT_EQ(std::string(f.begin() + 304, f.begin() + 308), ".SBK");
    EXPECT_EQ(LoadU16(&f[308]), static_cast<uint16_t>(SumOf(f, 384, f.size())));
    EXPECT_EQ(LoadU16(&f[310]), 3);
    EXPECT_EQ(LoadU16(&f[312]), 5);
    EXPECT_EQ(LoadU32(&f[314]), 131072u);
    EXPECT_EQ(LoadU32(&f[318]), configureOffset);
    EXPECT_EQ(SumOf(f, 322, 384), 0u);
    EXPECT_TRUE(std::equal(bank.begin(), bank.end(), f.begin() + 256 + 131072));
    EXPECT_TRUE(std::equal(configure.begin(), configure.end(), f.begin() + 256 + configureOffset));

    EXPECT_EQ(b->m_Layout.configureOffset, configureOffset);
    EXPECT_EQ(b->m_Layout.configureSize, configure.size());
    EXPECT_EQ(b->m_Layout.configureFile, FlashFolder() + "Chip256.ini");
    EXPECT_EQ(g_nFlashVID, 0xC2);
    EXPECT_EQ(g_nFlashPID1, 0x227E);
    EXPECT_EQ(g_nFlashPID2, 0x2222);
    EXPECT_EQ(g_nFlashPID3, 0x2201);
}

TEST(DataFile, BlockWrittenBehindHeaderRoomGivesTheSameFileAsAMovedBlock)
{
    InstallExampleFlash();
    const platform::LocalDate day{2014, 1, 15};
    testing_support::FixLocalDate(&day);
    std::vector<uint8_t> files[2];
    for (bool headerRoom : {false, true}) {
        auto b = std::make_unique<Builder>();
        FillKit(*b);
        // Larger than one copy piece, so the move runs in several pieces.
        files[headerRoom] = BuildContainer(*b, ScratchFolder() + "kit.dat", "kit.dat", FakeBank(3u << 20), headerRoom);
        ASSERT_FALSE(files[headerRoom].empty()) << MessageLog();
    }
    testing_support::FixLocalDate(nullptr);
    EXPECT_TRUE(files[0] == files[1]);
}

TEST(DataFile, NamesComeFromTheRequestedPathNotTheFileWritten)
{
    InstallExampleFlash();
    for (const char* datFile : {"D:\\kits\\Rock.dat", "/kits/Rock.dat"}) {
        auto b = std::make_unique<Builder>();
        FillKit(*b);
        std::vector<uint8_t> f = BuildContainer(*b, ScratchFolder() + ".staging-name", datFile);
        ASSERT_FALSE(f.empty()) << MessageLog();
        EXPECT_EQ(TextAt(f, 128, 32), "Rock.dat") << datFile;
        EXPECT_EQ(TextAt(f, 272, 32), "Rock") << datFile;
        EXPECT_EQ(b->m_Layout.datFile, datFile);
    }
}

TEST(DataFile, LongConfigureNameIsCutAndEmptyConfigureGivesAnEmptySection)
{
    InstallFlash("Configuration-2026", "");
    auto b = std::make_unique<Builder>();
    std::vector<uint8_t> f = BuildContainer(*b, ScratchFolder() + "kit.dat", "/v/kit.dat");
    ASSERT_FALSE(f.empty()) << MessageLog();
    EXPECT_EQ(std::string(f.begin() + 176, f.begin() + 192), "Configuration-20");
    EXPECT_EQ(LoadU32(&f[196]), 0u);
    EXPECT_EQ(LoadU32(&f[200]), 0u);
    EXPECT_EQ(LoadU32(&f[192]), 256 + LoadU32(&f[244]));
    EXPECT_EQ(f.size(), 256 + LoadU32(&f[244]));
    EXPECT_EQ(LoadU32(&f[240]), 256u) << "fields after the cut name keep their offsets";
    EXPECT_EQ(LoadU16(&f[310]), 0);
    EXPECT_EQ(LoadU16(&f[312]), 0);
}

TEST(DataFile, MissingConfigurationStopsTheBuildWithItsMessages)
{
    const struct {
        const char* name;
        bool database;
        std::string value;
        std::vector<std::string> messages;
    } cases[] = {
        {"no database",
         false,
         "",
         {"You must connect your device at least once. Then you can get the flash "
          "information and make the user voice."}},
        {"empty value",
         true,
         "",
         {"Open configure file failed: " + FlashFolder() + ".ini", "WriteConfigureFile error!"}},
        {"missing file",
         true,
         "Gone",
         {"Open configure file failed: " + FlashFolder() + "Gone.ini", "WriteConfigureFile error!"}},
    };
    for (const auto& c : cases) {
        platform::deleteFolderRecursive(FlashFolder());
        if (c.database) {
            platform::createFolder(FlashFolder());
            WriteTextFile(FlashFolder() + "database.dat", "[0xC2]\n0x227E,0x2222,0x2201=" + c.value + "\n");
        }
        ClearMessages();
        auto b = std::make_unique<Builder>();
        EXPECT_TRUE(BuildContainer(*b, ScratchFolder() + "kit.dat", "kit.dat").empty()) << c.name;
        EXPECT_EQ(MessageTexts(), c.messages) << c.name;
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages()[0].type, c.database ? 0x10u : 0x40u) << c.name;
    }
}

// What a build can know is wrong before it reads a sample stops it before
// the first sample byte; where two such failures meet, the one a build
// meets first in its order is the one reported.
TEST(DataFile, BuildThatCannotEndReadsNoSample)
{
    const std::string folder = ScratchFolder();
    constexpr uint32_t kSampleBytes = 8u << 20;
    const std::string kick = folder + "kick.wav";
    ASSERT_TRUE(WriteSparseWav(kick, 1, 16, kSampleBytes));
    const std::string kickLine = "1=16,44100,1,100,0,127,60,0,0,0," + kick + "\n";
    const std::string noDevice =
        "You must connect your device at least once. Then you can get the flash information and make the user voice.";
    const std::string openFailed = "Open configure file failed: " + FlashFolder() + "Gone.ini";

    const struct {
        const char* name;
        const char* database; // null: no Flash folder
        std::string list;
        std::vector<std::string> messages;
    } cases[] = {
        {"no flash database", nullptr, "[Kick]\n" + kickLine, {noDevice}},
        {"configure file missing", "Gone", "[Kick]\n" + kickLine, {openFailed, "WriteConfigureFile error!"}},
        {"and a missing sample",
         nullptr,
         "[Kick]\n" + kickLine + "[Snare]\n1=16,44100,1,100,0,127,60,0,0,0," + folder + "gone.wav\n",
         {"The sample file is not exist: " + folder + "gone.wav"}},
        {"and a voice without samples",
         "Gone",
         "[Kick]\n" + kickLine + "[Empty]\n",
         {"Not find samples in this instrument: Empty", "WriteSoundBank error"}},
    };
    for (const auto& c : cases) {
        platform::deleteFolderRecursive(FlashFolder());
        if (c.database) {
            InstallExampleFlash();
            WriteTextFile(FlashFolder() + "database.dat",
                          std::string("[0xC2]\n0x227E,0x2222,0x2201=") + c.database + "\n");
        }
        WriteTextFile(folder + "kit.lst", c.list);
        ClearMessages();
        const uint64_t before = BytesReadSoFar();
        EXPECT_EQ(makeuservoice((folder + "kit.dat").c_str(), (folder + "kit.lst").c_str()), 0) << c.name;
        EXPECT_LT(BytesReadSoFar() - before, kSampleBytes / 8) << c.name << ": samples read";
        EXPECT_EQ(MessageTexts(), c.messages) << c.name;
        EXPECT_FALSE(FileExists(folder + "kit.dat")) << c.name;
    }
    InstallExampleFlash();
    WriteTextFile(folder + "kit.lst", cases[0].list);
    const uint64_t before = BytesReadSoFar();
    EXPECT_EQ(makeuservoice((folder + "kit.dat").c_str(), (folder + "kit.lst").c_str()), 1) << MessageLog();
    EXPECT_GE(BytesReadSoFar() - before, uint64_t{kSampleBytes}) << "a build that ends reads its samples";
    platform::deleteFolderRecursive(FlashFolder());
}

TEST(DataFile, HeaderStepRefusesABlockThatDisagreesWithItsOffsets)
{
    auto b = std::make_unique<Builder>();
    platform::BinaryFile file;
    ASSERT_TRUE(file.open(ScratchFolder() + "block.bin", platform::BinaryFile::Mode::CreateReadWrite));
    ASSERT_TRUE(file.writeZeros(1000));
    b->m_Layout.configureOffset = 900;
    b->m_Layout.configureSize = 200; // would read past the block
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(WriteDataFileHeaders(file, b->m_Layout), 0);
    EXPECT_EQ(file.length(), 1000u) << "nothing written";
}

// A build that fails after the data file was begun leaves the previous file
// byte for byte and no other file beside it.
TEST(DataFile, FailedBuildKeepsThePreviousFileAndLeavesNoPartialFile)
{
    const std::string folder = ScratchFolder();
    WavSpec wav;
    wav.data = PatternBytes(2000);
    WriteFile(folder + "kick.wav", MakeWav(wav));
    const std::vector<uint8_t> previous = PatternBytes(3000, 99);
    WriteFile(folder + "kit.dat", previous);
    platform::createFolder(folder + "folder.dat");
    const std::vector<std::string> before = ListFolder(folder);

    // Without a flash database even a build that gets through the sound
    // bank fails, at the configure lookup.
    for (const char* target : {"kit.dat", "folder.dat"}) {
        ClearMessages();
        auto b = std::make_unique<Builder>();
        NameVoice(*b, 0, "Kick");
        UseSlot(*b, 0, 0, folder + "kick.wav", 16);
        EXPECT_EQ(b->WriteDataFile(folder + target), 0) << target;
        EXPECT_EQ(ListFolder(folder), before) << target << "\n" << MessageLog();
    }
    EXPECT_EQ(ReadFile(folder + "kit.dat"), previous);
    EXPECT_TRUE(platform::isDirectory(folder + "folder.dat"));
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"Create user voice file failed\n" + folder + "folder.dat: Is a directory"})
        << "a folder is no target";

    // A list that cannot be read stops before any file is begun.
    ClearMessages();
    WriteTextFile(folder + "empty.lst", "");
    EXPECT_EQ(makeuservoice((folder + "kit.dat").c_str(), (folder + "empty.lst").c_str()), 0);
    EXPECT_EQ(ReadFile(folder + "kit.dat"), previous);
}

// Each step of a build that fails shows its message in its own kind of box:
// the step's own report first, then the build's follow-up where it has one.
TEST(DataFile, EachFailedBuildStepShowsItsMessagesInTheirBoxes)
{
    const std::string folder = ScratchFolder();
    WavSpec wav;
    wav.data = PatternBytes(2000);
    WriteFile(folder + "kick.wav", MakeWav(wav));
    const std::string kick = "1=16,44100,1,100,0,127,60,0,22675,0," + folder + "kick.wav\n";
    const std::string configureMissing = "Open configure file failed: " + FlashFolder() + "Gone.ini";
    const std::string dat = folder + "kit.dat";
    using Boxes = std::vector<std::pair<std::string, unsigned>>;

    const struct {
        const char* name;
        std::string list; // empty: no list file
        std::string target;
        const char* database; // null: no Flash folder
        Boxes boxes;
    } cases[] = {
        {"no voice list", "", dat, "Chip256", {{"Can't find the LST file", 0x10}}},
        {"list the reader refuses",
         "[Kick]\n1=16\n",
         dat,
         "Chip256",
         {{"Invalid temp list file format.", 0x40}, {"ReadLstFile error", 0}}},
        {"data file cannot be made",
         "[Kick]\n" + kick,
         folder + "missing/kit.dat",
         "Chip256",
         {{"Create user voice file failed\n" + folder + "missing/kit.dat: No such file or directory", 0x10}}},
        {"sound bank fails",
         "[Kick]\n" + kick + "[Empty]\n",
         dat,
         "Chip256",
         {{"Not find samples in this instrument: Empty", 0x10}, {"WriteSoundBank error", 0}}},
        {"no flash database",
         "[Kick]\n" + kick,
         dat,
         nullptr,
         {{"You must connect your device at least once. Then you can get the flash information and make the user "
           "voice.",
           0x40}}},
        {"configure file missing",
         "[Kick]\n" + kick,
         dat,
         "Gone",
         {{configureMissing, 0x10}, {"WriteConfigureFile error!", 0}}},
        {"builds", "[Kick]\n" + kick, dat, "Chip256", {}},
    };
    for (const auto& c : cases) {
        platform::deleteFolderRecursive(FlashFolder());
        if (c.database) {
            InstallExampleFlash();
            WriteTextFile(FlashFolder() + "database.dat",
                          std::string("[0xC2]\n0x227E,0x2222,0x2201=") + c.database + "\n");
        }
        const std::string list = folder + (c.list.empty() ? "missing.lst" : "kit.lst");
        if (!c.list.empty())
            WriteTextFile(list, c.list);
        ClearMessages();
        EXPECT_EQ(makeuservoice(c.target.c_str(), list.c_str()), c.boxes.empty() ? 1 : 0) << c.name;
        Boxes shown;
        for (const Message& m : Messages())
            shown.emplace_back(m.text, m.type);
        EXPECT_EQ(shown, c.boxes) << c.name;
        platform::removeFile(list);
    }

    // Counts that disagree with the table stop the section writer.
    ClearMessages();
    InstallExampleFlash();
    auto b = std::make_unique<Builder>();
    NameVoice(*b, 0, "Kick");
    UseSlot(*b, 0, 0, folder + "kick.wav", 16);
    ++b->m_nTotalSampleNo;
    EXPECT_EQ(b->WriteDataFile(dat), 0);
    ASSERT_EQ(Messages().size(), 1u) << MessageLog();
    EXPECT_EQ(Messages()[0].text, "WriteVoiceParams error");
    EXPECT_EQ(Messages()[0].type, 0u);
}

TEST(DataFile, AfterABuildEachVoiceNamesItsInstrumentAndEachGroupStartItsGroup)
{
    InstallExampleFlash();
    const std::string folder = ScratchFolder();
    WavSpec wav;
    wav.data = PatternBytes(400);
    auto b = std::make_unique<Builder>();
    for (int i = 0; i < 89; ++i) {
        const std::string path = folder + "s" + std::to_string(i) + ".wav";
        WriteFile(path, MakeWav(wav));
        NameVoice(*b, i, "v" + std::to_string(i));
        UseSlot(*b, i, 0, path, 16);
    }
    ASSERT_EQ(b->WriteDataFile(folder + "kit.dat"), 1) << MessageLog();
    EXPECT_EQ(std::string(b->VoiceTable[1].szInsFilePath), soundbank::WorkFolder() + "/v1.a2i");
    EXPECT_EQ(std::string(b->VoiceTable[0].szGroupName), "Group1");
    EXPECT_EQ(b->VoiceTable[1].szGroupName[0], 0);
    EXPECT_EQ(std::string(b->VoiceTable[88].szGroupName), "Group2");
    EXPECT_EQ(b->VoiceTable[88].nProgramNo, 95);
    EXPECT_EQ(b->VoiceTable[87].nProgramNo, 94);
}
