// The sample memory rule: what a configure section says the flash holds, and
// how long the sound bank of a set of voices is, against real builds.
#include "ContainerFixture.h"

#include "voxbank.h"
#include "voxbank/format/SampleMemory.h"

#include <gtest/gtest.h>

using namespace testing_support;
using sample_memory::Sample;
using sample_memory::Voice;

TEST(SampleMemory, ConfigureSectionGivesFlashSizeAndBankBase)
{
    const uint64_t example = 32768ull * 1024 - 2 * 0x810000ull; // 16,646,144
    const struct {
        const char* name;
        std::string text;
        bool described;
        uint64_t sizeBytes, bankBase, room;
    } cases[] = {
        {"the example's", "[Flash]\nVendor=0xC2\nSizeKB=32768\nSectorKB=128\n\n[Bank]\nBase=0x810000\n", true,
         33554432, 0x810000, example},
        {"CRLF, other case, blanks", "[FLASH]\r\nsizekb = 32768\r\n[bank]\r\nBASE = 0X810000\r\n", true, 33554432,
         0x810000, example},
        {"hexadecimal size, decimal base", "[Flash]\nSizeKB=0x4000\n[Bank]\nBase=4194304\n", true, 16777216, 4194304,
         16777216 - 8388608},
        {"no base: the build's", "[Flash]\nSizeKB=32768\n", true, 33554432, 0x810000, example},
        {"base past the end", "[Flash]\nSizeKB=1024\n[Bank]\nBase=0x810000\n", true, 1048576, 0x810000, 0},
        {"no size", "[Flash]\nVendor=0xC2\n[Bank]\nBase=0x810000\n", false, 0, 0, 0},
        {"size in another section", "[Bank]\nSizeKB=32768\n", false, 0, 0, 0},
        {"size with trailing text", "[Flash]\nSizeKB=32768KB\n", false, 0, 0, 0},
        {"negative size", "[Flash]\nSizeKB=-1\n", false, 0, 0, 0},
        {"unreadable base", "[Flash]\nSizeKB=32768\n[Bank]\nBase=0x81zz\n", false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto flash = sample_memory::FlashOf(c.text);
        ASSERT_EQ(flash.has_value(), c.described) << c.name;
        if (!flash)
            continue;
        EXPECT_EQ(flash->sizeBytes, c.sizeBytes) << c.name;
        EXPECT_EQ(flash->bankBase, c.bankBase) << c.name;
        EXPECT_EQ(flash->BankRoom(), c.room) << c.name;
    }
}

namespace {

// Writes each sample once and builds one voice list of the voices.
uint64_t BuiltBankBytes(const std::vector<Voice>& voices)
{
    const std::string folder = ScratchFolder();
    std::string list;
    for (size_t v = 0; v < voices.size(); ++v) {
        list += "[v" + std::to_string(v) + "]\n";
        for (size_t s = 0; s < voices[v].size(); ++s) {
            const Sample& sample = voices[v][s];
            if (!FileExists(sample.path)) {
                WavSpec wav;
                wav.bits = sample.bits;
                wav.data = PatternBytes(sample.frames * sample.bits / 8, static_cast<uint32_t>(v + 1));
                WriteFile(sample.path, MakeWav(wav));
            }
            list += std::to_string(s + 1) + "=16,44100,1,100,0,127,60,0,0,0," + sample.path + "\n";
        }
    }
    WriteTextFile(folder + "kit.lst", list);
    if (!makeuservoice((folder + "kit.dat").c_str(), (folder + "kit.lst").c_str()))
        return 0;
    const std::vector<uint8_t> file = ReadFile(folder + "kit.dat");
    return LoadU32(&file[256 + 62]) - LoadU32(&file[256 + 58]);
}

} // namespace

TEST(SampleMemory, SoundBankBytesIsTheLengthOfTheBankABuildWrites)
{
    container_fixture::InstallExampleFlash();
    const std::string f = ScratchFolder();
    std::vector<Voice> manyVoices;
    for (int i = 0; i < 89; ++i)
        manyVoices.push_back({{f + "s" + std::to_string(i) + ".wav", 16, 20}});
    const struct {
        const char* name;
        std::vector<Voice> voices;
    } cases[] = {
        {"one voice", {{{f + "kick.wav", 16, 5000}}}},
        {"two slots, a sample used twice",
         {{{f + "kick.wav", 16, 5000}, {f + "snare.wav", 16, 333}}, {{f + "kick.wav", 16, 5000}}}},
        {"8-bit samples sharing words, one too long to share",
         {{{f + "hat.wav", 8, 1000}}, {{f + "rim.wav", 8, 800}}, {{f + "tom.wav", 8, 1200}},
          {{f + "cow.wav", 8, 1200}, {f + "clap.wav", 8, 999}}}},
        {"two drum sets", manyVoices},
    };
    for (const auto& c : cases) {
        const uint64_t built = BuiltBankBytes(c.voices);
        ASSERT_NE(built, 0u) << c.name << "\n" << MessageLog();
        EXPECT_EQ(sample_memory::SoundBankBytes(c.voices), built) << c.name;
    }
}
