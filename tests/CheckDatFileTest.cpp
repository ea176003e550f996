#include "ContainerFixture.h"

#include "voxbank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace container_fixture;
using namespace testing_support;

namespace {

const char kNonstandard[] = "Nonstandard data file: ";
const char kChecksum[] = "Checksum error, the file maybe damaged: ";

std::vector<uint8_t> BuiltFile(const std::string& path)
{
    InstallExampleFlash();
    auto b = std::make_unique<Builder>();
    FillKit(*b);
    std::vector<uint8_t> bytes = BuildContainer(*b, path, path, FakeBank(3001));
    EXPECT_FALSE(bytes.empty()) << MessageLog();
    ClearMessages();
    return bytes;
}

// Result of the check on the given bytes, and its one message (empty when none).
std::pair<int, std::string> Check(const std::string& path)
{
    ClearMessages();
    int result = makeUserVoiceCheckDatFile(path.c_str());
    EXPECT_LE(Messages().size(), 1u) << MessageLog();
    return {result, Messages().empty() ? "" : Messages()[0].text};
}

void ChangeByte(platform::BinaryFile& file, uint64_t offset, uint8_t value)
{
    ASSERT_TRUE(file.seek(offset));
    ASSERT_TRUE(file.write(&value, 1));
}

} // namespace

TEST(CheckDatFile, AcceptsWhatTheBuilderWritesAndLeavesItAsItWas)
{
    std::string path = ScratchFolder() + "kit.dat";
    std::vector<uint8_t> built = BuiltFile(path);
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(Check(path), std::make_pair(1, std::string()));
    EXPECT_EQ(ReadFile(path), built);
}

// Every byte of the records, the sound bank and the configure section, and
// a stride through the padding: one changed byte is always found, while the
// headers and the section title are not covered.
TEST(CheckDatFile, SingleByteChangesFromOffset384OnAreFound)
{
    std::string path = ScratchFolder() + "kit.dat";
    std::vector<uint8_t> built = BuiltFile(path);
    ASSERT_GT(built.size(), 256u + 131072u);
    std::vector<uint64_t> offsets;
    for (uint64_t at = 384; at < 384 + 64 * 7; ++at)
        offsets.push_back(at);
    for (uint64_t at = 384 + 64 * 7; at < 256 + 131072; at += 997)
        offsets.push_back(at);
    for (uint64_t at = 256 + 131072; at < built.size(); ++at)
        offsets.push_back(at);
    offsets.push_back(308); // the checksum field itself
    offsets.push_back(309);

    platform::BinaryFile file;
    ASSERT_TRUE(file.open(path, platform::BinaryFile::Mode::ReadWrite));
    int missed = 0;
    for (uint64_t at : offsets) {
        uint8_t original = built[at];
        uint8_t changed = static_cast<uint8_t>(original + 1 + at % 255);
        ChangeByte(file, at, changed);
        if (Check(path) != std::make_pair(0, kChecksum + path) && ++missed < 5)
            ADD_FAILURE() << "change at " << at << " passed";
        ChangeByte(file, at, original);
    }
    EXPECT_EQ(missed, 0);

    for (uint64_t at : {0, 100, 123, 124, 128, 200, 252, 255, 272, 290, 303}) {
        ChangeByte(file, at, static_cast<uint8_t>(built[at] ^ 0x5A));
        EXPECT_EQ(Check(path).first, 1) << "headers and title are outside the checksum: " << at;
        ChangeByte(file, at, built[at]);
    }
}

TEST(CheckDatFile, ChangesWhoseSumsCancelOrWrapPass)
{
    std::string path = ScratchFolder() + "kit.dat";
    std::vector<uint8_t> built = BuiltFile(path);
    ASSERT_FALSE(built.empty());

    std::vector<uint8_t> cancel = built;
    size_t down = 256 + 131072;
    while (cancel[down] == 0)
        ++down;
    size_t up = down + 1;
    while (cancel[up] == 0xFF)
        ++up;
    --cancel[down];
    ++cancel[up];

    // 257 padding bytes raised to 0xFF and one to 1 add exactly 65,536.
    std::vector<uint8_t> wrap = built;
    const size_t padding = 256 + 10000;
    std::fill(wrap.begin() + padding, wrap.begin() + padding + 257, 0xFF);
    wrap[padding + 257] = 1;

    for (const auto& bytes : {cancel, wrap}) {
        WriteFile(path, bytes);
        EXPECT_EQ(Check(path), std::make_pair(1, std::string()));
    }
}

TEST(CheckDatFile, EachFailureHasItsOneMessageInOrder)
{
    const std::string folder = ScratchFolder();
    std::vector<uint8_t> built = BuiltFile(folder + "good.dat");
    ASSERT_FALSE(built.empty());

    auto truncated = [&](size_t size) {
        return std::vector<uint8_t>(built.begin(), built.begin() + static_cast<long>(size));
    };
    std::vector<uint8_t> zeroBlank = built;
    zeroBlank[256 + 15] = 0;
    std::vector<uint8_t> lowerCase = built;
    lowerCase[256] = 'v';
    // A block of just a section header whose checksum field is 0: the sum of
    // nothing matches.
    std::vector<uint8_t> headerOnly = truncated(384);
    headerOnly[308] = headerOnly[309] = 0;

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        const char* prefix;
        unsigned type;
    } cases[] = {
        {"empty file", {}, 0, kNonstandard, 0x40},
        {"headers only", truncated(256), 0, kNonstandard, 0x40},
        {"signature cut short", truncated(271), 0, kNonstandard, 0x40},
        {"zero byte for the closing blank", zeroBlank, 0, kNonstandard, 0x40},
        {"wrong letter", lowerCase, 0, kNonstandard, 0x40},
        {"signature only", truncated(272), 0, kChecksum, 0x10},
        {"section header cut short", truncated(383), 0, kChecksum, 0x10},
        {"cut inside the records", truncated(600), 0, kChecksum, 0x10},
        {"section header with nothing behind it", headerOnly, 1, "", 0},
        {"file cut at the end", truncated(built.size() - 1), 0, kChecksum, 0x10},
    };
    for (const auto& c : cases) {
        std::string path = folder + "case.dat";
        WriteFile(path, c.bytes);
        auto [result, text] = Check(path);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(text, c.result ? "" : c.prefix + path) << c.name;
        if (!Messages().empty()) {
            EXPECT_EQ(Messages()[0].type, c.type) << c.name;
        }
    }

    platform::createFolder(folder + "folder.dat");
    ASSERT_EQ(mkfifo((folder + "pipe.dat").c_str(), 0644), 0); // opening it for reading would block
    const struct {
        std::string path;
        std::string text;
    } unopenable[] = {
        {folder + "missing.dat", "The file is not exist: " + folder + "missing.dat"},
        {folder + "folder.dat", "Open dat file failed: " + folder + "folder.dat"},
        {folder + "pipe.dat", "Open dat file failed: " + folder + "pipe.dat"},
    };
    for (const auto& c : unopenable) {
        EXPECT_EQ(Check(c.path), std::make_pair(0, c.text));
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].type, 0x10u);
    }
}

TEST(CheckDatFile, CommandLineChecksAFile)
{
    std::string path = ScratchFolder() + "kit.dat";
    std::vector<uint8_t> built = BuiltFile(path);
    ASSERT_FALSE(built.empty());
    const std::string cli = std::string(VOXBANK_CLI_PATH) + " --app-folder '" + AppFolder() + "' check ";
    std::string out;
    EXPECT_EQ(RunCommand(cli + "'" + path + "'", &out), 0) << out;
    EXPECT_EQ(out, path + ": valid\n");

    built[500] ^= 1;
    WriteFile(path, built);
    EXPECT_NE(RunCommand(cli + "'" + path + "'", &out), 0);
    EXPECT_EQ(out, "error: Checksum error, the file maybe damaged: " + path + "\n");
}
