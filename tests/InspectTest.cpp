// Looking into a data file: a good build shows every checksum ok and its
// voices; a damaged one names its first inconsistency.
#include "TestSupport.h"

#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace {

class Inspect : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ScratchFolder();
        const std::string source = VOXBANK_SOURCE_DIR;
        ASSERT_EQ(RunCommand("cp -r " + Quote(source + "/examples/app") + " " + Quote(root + "app") + " && mkdir -p " +
                             Quote(root + "kit") + " && " + Quote(source + "/examples/make-kit.sh") + " " +
                             Quote(root + "kit")),
                  0);
        std::string output;
        ASSERT_EQ(Cli("build " + Quote(dat()) + " " + Quote(root + "kit/kit.lst"), &output), 0) << output;
    }

    int Cli(const std::string& args, std::string* output)
    {
        return RunCommand(std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(root + "app") + " " + args, output);
    }
    std::string dat() const { return root + "kit.dat"; }

    std::string root;
};

// Stores every checksum again, so that only the structure disagrees.
void Reseal(std::vector<uint8_t>& file)
{
    const uint32_t dataSize = LoadU32(&file[244]);
    const uint32_t configureSize = LoadU32(&file[196]);
    StoreU16(&file[256 + 52], static_cast<uint16_t>(ByteSum(&file[384], static_cast<int32_t>(file.size() - 384))));
    StoreU32(&file[248], ByteSum(&file[256], static_cast<int32_t>(dataSize)));
    StoreU32(&file[200], ByteSum(&file[256 + dataSize], static_cast<int32_t>(configureSize)));
    StoreU32(&file[252], ByteSum(&file[128], 124) - ByteSum(&file[200], 4) - ByteSum(&file[248], 4));
}

} // namespace

TEST_F(Inspect, BuiltKitShowsOkChecksumsAndItsParts)
{
    std::string text;
    ASSERT_EQ(Cli("inspect -v " + Quote(dat()), &text), 0) << text;
    for (const char* shown :
         {"consistent: yes", "first inconsistency: none", "name Kick,", "name kick-soft,", "name snare_l,",
          "first lines:\n    - [Flash]\n", "bank name: SoundBank", "words: 286", "size: "}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
    EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
    size_t oks = 0;
    for (size_t at = text.find("status ok"); at != std::string::npos; at = text.find("status ok", at + 1))
        ++oks;
    EXPECT_EQ(oks, 5u) << text;

    const std::string json = root + "kit.json";
    ASSERT_EQ(Cli("inspect --json " + Quote(dat()) + " > " + Quote(json), nullptr), 0);
    const std::string check =
        "import json; d = json.load(open(\"" + json +
        "\")); "
        "assert d[\"consistent\"] and d[\"firstInconsistency\"] is None and d[\"problems\"] == [], d[\"problems\"]; "
        "assert d[\"section\"][\"voiceCount\"] == 5 and d[\"section\"][\"sampleCount\"] == 7; "
        "assert [v[\"name\"] for v in d[\"voices\"]] == [\"Kick\", \"Snare\", \"Hat\", \"Rim\", \"Tom\"]; "
        "sets = d[\"mappingTable\"][\"drumSets\"]; assert len(sets) == 1 and sets[0][\"program\"] == 94; "
        "assert (sets[0][\"firstNote\"], sets[0][\"lastNote\"]) == (21, 25); "
        "ins = d[\"instruments\"]; assert [len(i[\"splits\"]) for i in ins] == [2, 2, 1, 1, 1]; "
        "assert [(s[\"velLow\"], s[\"velHigh\"]) for s in ins[0][\"splits\"]] == [(64, 127), (0, 63)]; "
        "assert all(i[\"address\"] == a for i, a in zip(ins, sets[0][\"instruments\"])); "
        "assert d[\"pool\"][\"size\"] > 0 and d[\"configureSection\"][\"firstLines\"][0] == \"[Flash]\"";
    std::string output;
    EXPECT_EQ(RunCommand("python3 -c " + Quote(check), &output), 0) << output;
}

TEST_F(Inspect, DamagedFilesNameTheFirstInconsistency)
{
    const std::vector<uint8_t> good = ReadFile(dat());
    ASSERT_GT(good.size(), 140000u);
    const uint32_t dataSize = LoadU32(&good[244]);
    const size_t bank = 256 + 131072;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* first;
    };
    const Case cases[] = {
        {"date", [](auto& f) { f[66] ^= 1; }, "file header checksum is wrong"},
        {"file name", [](auto& f) { f[130] ^= 1; }, "data header checksum is wrong"},
        {"a sample rate", [](auto& f) { f[256 + 128 + 5 * 64 + 36] ^= 1; }, "data checksum is wrong"},
        {"configure text", [dataSize](auto& f) { f[256 + dataSize + 2] ^= 1; }, "configure checksum is wrong"},
        {"truncated", [](auto& f) { f.resize(f.size() / 2); }, "bytes long; its headers give"},
        {"cut in the data header", [](auto& f) { f.resize(200); }, "the file ends at byte 200, inside the data header"},
        {"resealed voice number",
         [](auto& f) {
             f[256 + 128 + 64 + 32] = 7;
             Reseal(f);
         },
         "voice record 2 has number 7"},
        {"resealed drum-set address",
         [](auto& f) {
             f[bank + 548 + 2] += 2;
             Reseal(f);
         },
         "drum-set note 1 points at"},
        {"resealed sample address",
         [](auto& f) {
             f[bank + 572 + 12 + 4] = 0x7F;
             Reseal(f);
         },
         "lies outside the pool"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        c.damage(file);
        WriteFile(dat(), file);
        std::string text;
        EXPECT_EQ(Cli("inspect -v " + Quote(dat()), &text), 1) << c.what;
        const size_t line = text.find("first inconsistency: ");
        ASSERT_NE(line, std::string::npos) << c.what << "\n" << text;
        EXPECT_NE(text.substr(line, text.find('\n', line) - line).find(c.first), std::string::npos) << c.what << "\n"
                                                                                                    << text;
        // Shown as far as it can be read.
        EXPECT_NE(text.find("file header:"), std::string::npos) << c.what;
    }

    std::vector<uint8_t> file = good;
    file[66] ^= 1;
    WriteFile(dat(), file);
    const std::string json = root + "damaged.json";
    EXPECT_EQ(Cli("inspect --json " + Quote(dat()) + " > " + Quote(json), nullptr), 1);
    const std::string check =
        "import json; d = json.load(open(\"" + json +
        "\")); assert not d[\"consistent\"] and d[\"fileHeader\"][\"checksum\"][\"status\"] == \"wrong\"; "
        "assert d[\"firstInconsistency\"].startswith(\"file header checksum is wrong\"), d";
    std::string output;
    EXPECT_EQ(RunCommand("python3 -c " + Quote(check), &output), 0) << output;
}

// Without -v the report is its top level: counts instead of lists; -q keeps
// stdout empty and the exit status still tells.
TEST_F(Inspect, SummaryByDefaultWholeReportWithVerboseNothingWithQuiet)
{
    std::string summary, whole, quiet;
    ASSERT_EQ(Cli("inspect " + Quote(dat()), &summary), 0) << summary;
    ASSERT_EQ(Cli("inspect -v " + Quote(dat()), &whole), 0) << whole;
    ASSERT_EQ(Cli("-q inspect " + Quote(dat()), &quiet), 0) << quiet;
    EXPECT_EQ(summary, "file: " + dat() + "\nconsistent: yes\nfirst inconsistency: none\nlength: " +
                           std::to_string(ReadFile(dat()).size()) +
                           "\nvoices: 5\nsamples: 7\ninstruments: 5\nproblems: 0\n(-v shows the whole report)\n");
    EXPECT_NE(whole.find("file header:\n"), std::string::npos) << whole;
    EXPECT_EQ(whole.find("(-v shows"), std::string::npos) << whole;
    EXPECT_EQ(quiet, "");
}
