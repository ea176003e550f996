// The open against what a careless user or a second process may do: a
// read-only data file, another open or build in the same folder, and a
// crafted bank that would make the decomposer's walks quadratic.
#include "BankFixture.h"
#include "TestSupport.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/reader/DecompVoiceBin.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace testing_support;
using bank_fixture::SampleRecord;
using bank_fixture::VoiceRecord;

namespace {

// One voice with one 16-bit sample on program 94, note 21.
std::string WriteSmallDatFile()
{
    bank_fixture::Bank bank;
    int kick = bank.Add16(PatternBytes(200, 1));
    bank_fixture::DrumSet set;
    set.firstNote = 21;
    set.instruments = {{{{kick}}}};
    bank.drumSets = {set};
    SampleRecord record;
    record.name = "Kick";
    std::string path = ScratchFolder() + "Small.dat";
    WriteFile(path, bank_fixture::MakeDatFile({{"Kick", 94, 21}}, {record}, bank.Build()));
    return path;
}

} // namespace

// An immutable file refuses writing even to root, as a read-only mount does.
TEST(OpenHardening, ReadOnlyDataFileOpens)
{
    const std::string dat = WriteSmallDatFile();
    if (RunCommand("chattr +i '" + dat + "' 2>/dev/null") != 0)
        GTEST_SKIP() << "no immutable files here";
    auto opener = std::make_unique<CMakeUserVoice>();
    const int opened = opener->OpenDatFile(dat);
    RunCommand("chattr -i '" + dat + "'");
    EXPECT_EQ(opened, 1) << MessageLog();
    EXPECT_TRUE(FileExists(AppFolder() + "Samples/kick.wav"));
}

// An open while another open or a build holds the application folder stops
// at once and leaves the other's files alone.
TEST(OpenHardening, AnOpenWaitsForNoOneAndDisturbsNothing)
{
    const std::string dat = WriteSmallDatFile();
    auto first = std::make_unique<CMakeUserVoice>();
    ASSERT_EQ(first->OpenDatFile(dat), 1) << MessageLog();
    const std::vector<uint8_t> before = ReadFile(AppFolder() + "Samples/kick.wav");
    ClearMessages();
    {
        platform::FileLock held;
        ASSERT_EQ(held.tryLock(soundbank::LockFile()), platform::FileLock::Result::Locked);
        auto second = std::make_unique<CMakeUserVoice>();
        EXPECT_EQ(second->OpenDatFile(dat), 0);
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{"Another open or build is using the application folder: " + AppFolder()});
        EXPECT_EQ(ReadFile(AppFolder() + "Samples/kick.wav"), before);
        EXPECT_FALSE(FileExists(AppFolder() + ".Samples.partial"));
    }
    EXPECT_FALSE(FileExists(soundbank::LockFile())) << "the open gives the lock up";
    auto third = std::make_unique<CMakeUserVoice>();
    EXPECT_EQ(third->OpenDatFile(dat), 1) << MessageLog();
    EXPECT_FALSE(FileExists(soundbank::LockFile()));
}

// A bin whose drum-set directory names one empty block `entries` times; the
// block's tail runs `tailWords` words to its end mark. Scanning that tail
// once per entry would take entries * tailWords steps.
std::vector<uint8_t> BinNamingOneBlockOften(uint32_t entries, uint32_t tailWords)
{
    using namespace soundbank_format;
    const size_t directoryEnd = kDirectory + kEntrySize * entries; // byte of its end mark
    const size_t listByte = directoryEnd + 2;                      // the one (empty) program list
    const size_t blockByte = listByte + 2;
    std::vector<uint8_t> bin(blockByte + 2 + 2 * size_t{tailWords} + 2, 0);
    const auto listWord = static_cast<uint16_t>(listByte / 2);
    StoreU16(&bin[0], static_cast<uint16_t>(listWord + 1));
    for (size_t p = 0; p < 128; ++p)
        StoreU16(&bin[kProgramIndex + 2 * p], listWord);
    for (uint32_t e = 0; e < entries; ++e) {
        StoreU16(&bin[kDirectory + kEntrySize * e], 94);
        StoreU32(&bin[kDirectory + kEntrySize * e + kEntryAddress], static_cast<uint32_t>(0x810000 + blockByte / 2));
    }
    StoreU16(&bin[directoryEnd], kEndMark);
    StoreU16(&bin[listByte], kEndMark);
    StoreU16(&bin[blockByte], 0x2424); // notes 36 to 36: none
    StoreU16(&bin[bin.size() - 2], kEndMark);
    return bin;
}

TEST(OpenHardening, RepeatedDirectoryEntriesTakeLinearTime)
{
    // 20000 entries over an 800 KB tail: 8e9 steps when each entry rescans
    // the tail, a few hundred thousand when each byte is scanned once.
    const std::string path = ScratchFolder() + "Repeated.bin";
    WriteFile(path, BinNamingOneBlockOften(20000, 400000));
    const std::string out = ScratchFolder() + "out/";
    ASSERT_TRUE(platform::createFolder(out));
    CDecompVoiceBin decomposer;
    decomposer.m_strOutFolder = out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(decomposer.DecompVoiceBin(path), 1) << MessageLog();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
}
