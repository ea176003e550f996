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
        {"the example's", "[Flash]\nVendor=0xC2\nSizeKB=32768\nSectorKB=128\n\n[Bank]\nBase=0x810000\n", true, 33554432,
         0x810000, example},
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
         {{{f + "hat.wav", 8, 1000}},
          {{f + "rim.wav", 8, 800}},
          {{f + "tom.wav", 8, 1200}},
          {{f + "cow.wav", 8, 1200}, {f + "clap.wav", 8, 999}}}},
        {"two drum sets", manyVoices},
    };
    for (const auto& c : cases) {
        const uint64_t built = BuiltBankBytes(c.voices);
        ASSERT_NE(built, 0u) << c.name << "\n" << MessageLog();
        EXPECT_EQ(sample_memory::SoundBankBytes(c.voices), built) << c.name;
    }
}

namespace {

// One voice per sample, each a 16-bit file of that many frames.
std::string ListOfSamples(const std::vector<std::pair<std::string, uint32_t>>& samples)
{
    std::string list;
    int v = 0;
    for (const auto& [path, frames] : samples) {
        if (!FileExists(path)) {
            WavSpec wav;
            wav.data = PatternBytes(frames * 2);
            WriteFile(path, MakeWav(wav));
        }
        list += "[v" + std::to_string(v++) + "]\n1=16,44100,1,100,0,127,60,0,0,0," + path + "\n";
    }
    return list;
}

} // namespace

TEST(SampleMemory, BuildRefusesABankThatDoesNotFitAndNamesItsLargestSamples)
{
    // 16,516 KB leave 4,096 bytes above the base; one voice's table and
    // instrument take 654 of them, so 1,721 frames fit exactly.
    container_fixture::InstallFlash("Small", "[Flash]\nSizeKB=16516\n[Bank]\nBase=0x810000\n");
    const std::string f = ScratchFolder();
    const struct {
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> samples;
        std::string message; // empty: builds
    } cases[] = {
        {"exactly full", {{f + "full.wav", 1721}}, ""},
        {"one word more",
         {{f + "over.wav", 1722}},
         "The sound bank does not fit the sample memory: it needs 4098 bytes, the flash has 4096 bytes above the bank "
         "base (Small.ini).\nThe largest samples:\n  " +
             f + "over.wav: 3444 bytes"},
        {"three of four named, largest first",
         {{f + "a.wav", 100}, {f + "b.wav", 900}, {f + "c.wav", 300}, {f + "d.wav", 500}},
         "The largest samples:\n  " + f + "b.wav: 1800 bytes\n  " + f + "d.wav: 1000 bytes\n  " + f +
             "c.wav: 600 bytes"},
    };
    for (const auto& c : cases) {
        WriteTextFile(f + "kit.lst", ListOfSamples(c.samples));
        platform::removeFile(f + "kit.dat");
        ClearMessages();
        const int built = makeuservoice((f + "kit.dat").c_str(), (f + "kit.lst").c_str());
        if (c.message.empty()) {
            EXPECT_EQ(built, 1) << c.name << "\n" << MessageLog();
            EXPECT_TRUE(Messages().empty()) << c.name << "\n" << MessageLog();
            continue;
        }
        EXPECT_EQ(built, 0) << c.name;
        ASSERT_EQ(Messages().size(), 1u) << c.name << "\n" << MessageLog();
        EXPECT_NE(Messages()[0].text.find(c.message), std::string::npos) << c.name << "\n" << Messages()[0].text;
        EXPECT_EQ(Messages()[0].type, 0x10u);
        EXPECT_FALSE(FileExists(f + "kit.dat")) << c.name;
        EXPECT_FALSE(FileExists(AppFolder() + "TempFolder")) << c.name;
    }
}

TEST(SampleMemory, AKitOfManyMegabytesIsRefusedBeforeItsSamplesAreRead)
{
    // The example flash leaves 16,646,144 bytes; two 10 MB samples need more.
    // The files are holes, so reading them would show as time, not as bytes.
    container_fixture::InstallExampleFlash();
    const std::string f = ScratchFolder();
    ASSERT_TRUE(WriteSparseWav(f + "long1.wav", 1, 16, 10'000'000));
    ASSERT_TRUE(WriteSparseWav(f + "long2.wav", 1, 16, 10'000'000));
    WriteTextFile(f + "kit.lst", ListOfSamples({{f + "long1.wav", 0}, {f + "long2.wav", 0}}));
    ClearMessages();
    EXPECT_EQ(makeuservoice((f + "kit.dat").c_str(), (f + "kit.lst").c_str()), 0);
    ASSERT_EQ(Messages().size(), 1u) << MessageLog();
    EXPECT_NE(Messages()[0].text.find("it needs 20000756 bytes (19.1 MiB)"), std::string::npos) << Messages()[0].text;
    EXPECT_NE(Messages()[0].text.find("the flash has 16646144 bytes (15.9 MiB) above the bank base (Chip256.ini)"),
              std::string::npos)
        << Messages()[0].text;
    EXPECT_FALSE(FileExists(f + "kit.dat"));
}

TEST(SampleMemory, AConfigureFileWithoutASizeBuildsWithOneWarning)
{
    container_fixture::InstallFlash("Plain", "[Flash]\nVendor=0xC2\n");
    const std::string f = ScratchFolder();
    WriteTextFile(f + "kit.lst", ListOfSamples({{f + "a.wav", 100}, {f + "b.wav", 200}}));
    ClearMessages();
    EXPECT_EQ(makeuservoice((f + "kit.dat").c_str(), (f + "kit.lst").c_str()), 1) << MessageLog();
    ASSERT_EQ(Messages().size(), 1u) << MessageLog();
    EXPECT_EQ(Messages()[0].text, "The configure file gives no flash size, so the sound bank could not be checked "
                                  "against the sample memory: " +
                                      container_fixture::FlashFolder() + "Plain.ini");
    EXPECT_EQ(Messages()[0].type, 0x30u);
}

namespace {

void Keep(void* user, const char* text) { *static_cast<std::string*>(user) += text; }

std::string InspectJson(const std::string& datFile, int& consistent)
{
    std::string json;
    consistent = voxbankInspectDatFile(datFile.c_str(), 1, Keep, &json);
    return json;
}

} // namespace

TEST(SampleMemory, CheckAndInspectJudgeAStoredBankByItsOwnConfigureSection)
{
    // Built for a flash of 61,516 KB; then the size's digits are put in
    // another order (16,516 KB: 4,096 bytes above the base), which keeps
    // every byte sum, as a file made by another tool might be.
    container_fixture::InstallFlash("Roomy", "[Flash]\nSizeKB=61516\n[Bank]\nBase=0x810000\n");
    const std::string f = ScratchFolder();
    WriteTextFile(f + "kit.lst", ListOfSamples({{f + "kick.wav", 5000}}));
    ASSERT_EQ(makeuservoice((f + "kit.dat").c_str(), (f + "kit.lst").c_str()), 1) << MessageLog();

    ClearMessages();
    EXPECT_EQ(makeUserVoiceCheckDatFile((f + "kit.dat").c_str()), 1) << MessageLog();
    int consistent = 0;
    std::string json = InspectJson(f + "kit.dat", consistent);
    EXPECT_EQ(consistent, 1) << json;
    EXPECT_NE(json.find("\"sampleMemory\": {\"bankBytes\": 10654, \"described\": true, \"flashBytes\": 62992384, "
                        "\"bankBase\": 8454144, \"room\": 46084096, \"fits\": true}"),
              std::string::npos)
        << json;

    std::vector<uint8_t> file = ReadFile(f + "kit.dat");
    const std::string stored(file.begin(), file.end());
    const size_t size = stored.rfind("SizeKB=61516");
    ASSERT_NE(size, std::string::npos);
    std::copy_n("16516", 5, file.begin() + static_cast<long>(size + 7));
    WriteFile(f + "kit.dat", file);

    ClearMessages();
    EXPECT_EQ(makeUserVoiceCheckDatFile((f + "kit.dat").c_str()), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The sound bank does not fit the sample memory: it needs 10654 "
                                                       "bytes, the flash has 4096 bytes above the bank base: " +
                                                       f + "kit.dat"});
    json = InspectJson(f + "kit.dat", consistent);
    EXPECT_EQ(consistent, 0);
    EXPECT_NE(json.find("\"room\": 4096, \"fits\": false}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"firstInconsistency\": \"the sound bank does not fit the sample memory its configure "
                        "section describes: it needs 10654 bytes, the flash has 4096 bytes above the bank base\""),
              std::string::npos)
        << json;

    // A configure section that gives no size is not judged.
    container_fixture::InstallFlash("Roomy", "[Flash]\nVendor=0xC2\n");
    ASSERT_EQ(makeuservoice((f + "kit.dat").c_str(), (f + "kit.lst").c_str()), 1) << MessageLog();
    ClearMessages();
    EXPECT_EQ(makeUserVoiceCheckDatFile((f + "kit.dat").c_str()), 1) << MessageLog();
    json = InspectJson(f + "kit.dat", consistent);
    EXPECT_EQ(consistent, 1) << json;
    EXPECT_NE(
        json.find("\"described\": false, \"flashBytes\": null, \"bankBase\": null, \"room\": null, \"fits\": null"),
        std::string::npos)
        << json;
}
