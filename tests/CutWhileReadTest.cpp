// A data file (or a bin) that another process cuts while the library reads
// it through its mapping. The reader must not die of SIGBUS: the open ends
// with one message that says so and result 0, keeps the previous
// SoundBank.bin and Samples/, and leaves no staging files and no lock; the
// check of the cut file gives its usual verdict. The cut is made by a real
// second process as soon as the reader has mapped the file.
#include "BankFixture.h"
#include "TestSupport.h"

#include "voxbank.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/reader/CheckDatFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;
using bank_fixture::Bank;
using bank_fixture::SampleRecord;
using bank_fixture::VoiceRecord;

namespace {

constexpr size_t kBankOffset = 256 + 131072;

// Sixteen voices of 3 MB each: the open takes long after its mapping is made.
std::vector<uint8_t> LargeDatFile(uint32_t seed)
{
    Bank bank;
    bank_fixture::DrumSet set;
    set.firstNote = 36;
    std::vector<VoiceRecord> voices;
    std::vector<SampleRecord> samples;
    for (int i = 0; i < 16; ++i) {
        set.instruments.push_back({{{bank.Add16(PatternBytes(3 << 20, seed + static_cast<uint32_t>(i)))}}});
        voices.push_back({"Voice " + std::to_string(i), 94, static_cast<uint8_t>(36 + i)});
        SampleRecord record;
        record.voice = static_cast<uint16_t>(i + 1);
        record.name = "sample" + std::to_string(i);
        samples.push_back(record);
    }
    bank.drumSets = {set};
    return bank_fixture::MakeDatFile(voices, samples, bank.Build());
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// A child that waits until process reader maps path, then cuts the file to
// size and ends; it exits 1 when no mapping appeared within 20 s.
pid_t CutWhenMapped(pid_t reader, const std::string& path, off_t size)
{
    const std::string maps = "/proc/" + std::to_string(reader) + "/maps";
    const std::string mapped = " " + RealPath(path) + "\n";
    const pid_t child = fork();
    if (child != 0)
        return child;
    for (int attempt = 0; attempt < 400000; ++attempt) {
        std::ifstream in(maps);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.find(mapped) != std::string::npos)
            _exit(truncate(path.c_str(), size) == 0 ? 0 : 2);
        usleep(50);
    }
    _exit(1);
}

// Whether the cutter acted while the reader had the file mapped.
bool CutterActed(pid_t cutter)
{
    int status = 0;
    return waitpid(cutter, &status, 0) == cutter && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* const kStaging[] = {".Samples.partial", ".Samples.previous", ".SoundBank.bin.partial",
                                ".SoundBank.bin.ready"};

std::string Leftovers()
{
    std::string found;
    for (const char* name : kStaging)
        if (FileExists(AppFolder() + name))
            found += std::string(" ") + name;
    if (FileExists(soundbank::LockFile()))
        found += " lock";
    return found;
}

struct CutCase {
    const char* what;
    size_t size; // of the file after the cut
};

// Nothing left, the records only, half of the bank.
const CutCase kCuts[] = {
    {"to nothing", 0}, {"after the records", kBankOffset}, {"in the bank", kBankOffset + (24 << 20)}};

std::string CutMessage(const std::string& path)
{
    return "Read dat file failed: " + path + "\nThe file was cut by another program while it was read.";
}

} // namespace

TEST(CutWhileRead, TheOpenSaysSoAndKeepsThePreviousPair)
{
    const std::string previous = ScratchFolder() + "previous.dat", dat = ScratchFolder() + "kit.dat";
    WriteFile(previous, LargeDatFile(100));
    ASSERT_EQ(makeUserVoiceOpenDatFile(previous.c_str()), 1) << MessageLog();
    const std::vector<uint8_t> bankBefore = ReadFile(AppFolder() + "SoundBank.bin");
    const std::vector<uint8_t> sampleBefore = ReadFile(AppFolder() + "Samples/sample3.wav");
    const std::vector<std::string> samplesBefore = ListFolder(AppFolder() + "Samples");
    const std::vector<uint8_t> next = LargeDatFile(200);
    for (const CutCase& cut : kCuts) {
        SCOPED_TRACE(cut.what);
        int acted = 0;
        // The cutter may lose the race on a busy machine; a few tries make
        // sure that some cut lands inside the open.
        for (int attempt = 0; attempt < 5 && acted == 0; ++attempt) {
            WriteFile(dat, next);
            ClearMessages();
            const pid_t cutter = CutWhenMapped(getpid(), dat, static_cast<off_t>(cut.size));
            const int result = makeUserVoiceOpenDatFile(dat.c_str());
            const bool cutDuringOpen = CutterActed(cutter) && result == 0;
            EXPECT_EQ(Leftovers(), "");
            if (!cutDuringOpen) {
                // The open won the race and put its own pair in place: the
                // next try must start from the previous pair again.
                if (result == 1) {
                    ASSERT_EQ(makeUserVoiceOpenDatFile(previous.c_str()), 1) << MessageLog();
                }
                continue;
            }
            ++acted;
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{CutMessage(dat)});
            EXPECT_TRUE(ReadFile(AppFolder() + "SoundBank.bin") == bankBefore);
            EXPECT_EQ(ListFolder(AppFolder() + "Samples"), samplesBefore);
            EXPECT_TRUE(ReadFile(AppFolder() + "Samples/sample3.wav") == sampleBefore);
            // The check reads with reads; a cut file is refused as damaged.
            ClearMessages();
            EXPECT_EQ(CheckDataFile(dat), 0);
            EXPECT_FALSE(Messages().empty());
            // Once the file is whole again the open goes through.
            WriteFile(dat, next);
            EXPECT_EQ(makeUserVoiceOpenDatFile(dat.c_str()), 1) << MessageLog();
            ASSERT_EQ(makeUserVoiceOpenDatFile(previous.c_str()), 1) << MessageLog();
        }
        EXPECT_EQ(acted, 1) << "no cut landed inside an open";
    }
}

// The host: exit status 1 instead of SIGBUS, the one JSON object with the
// message, and nothing left behind.
TEST(CutWhileRead, TheHostEndsWithItsJsonObject)
{
    const std::string dat = ScratchFolder() + "kit.dat", out = ScratchFolder() + "open.json";
    const std::vector<uint8_t> bytes = LargeDatFile(300);
    int acted = 0;
    for (int attempt = 0; attempt < 5 && acted == 0; ++attempt) {
        WriteFile(dat, bytes);
        const pid_t host = fork();
        ASSERT_GE(host, 0);
        if (host == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            execl(VOXBANK_CLI_PATH, VOXBANK_CLI_PATH, "--app-folder", AppFolder().c_str(), "open", "--json",
                  dat.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const pid_t cutter = CutWhenMapped(host, dat, static_cast<off_t>(kBankOffset));
        int status = 0;
        ASSERT_EQ(waitpid(host, &status, 0), host);
        const bool cut = CutterActed(cutter);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(Leftovers(), "");
        if (!cut || WEXITSTATUS(status) == 0)
            continue;
        ++acted;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(RunCommand("python3 -m json.tool '" + out + "' >/dev/null"), 0);
        const std::vector<uint8_t> json = ReadFile(out);
        const std::string text(json.begin(), json.end());
        EXPECT_NE(text.find("\"opened\": false"), std::string::npos) << text;
        EXPECT_NE(text.find("Read dat file failed: " + dat + "\\u000aThe file was cut"), std::string::npos) << text;
    }
    EXPECT_EQ(acted, 1) << "no cut landed inside an open";
}

// The decomposer's own entry maps the bin it is given in the same way.
TEST(CutWhileRead, TheDecomposerOfABinSaysSo)
{
    const std::string dat = ScratchFolder() + "kit.dat";
    WriteFile(dat, LargeDatFile(400));
    ASSERT_EQ(makeUserVoiceOpenDatFile(dat.c_str()), 1) << MessageLog();
    const std::vector<uint8_t> bin = ReadFile(AppFolder() + "SoundBank.bin");
    const std::string binPath = ScratchFolder() + "cut.bin";
    int acted = 0;
    for (int attempt = 0; attempt < 5 && acted == 0; ++attempt) {
        WriteFile(binPath, bin);
        ClearMessages();
        auto decomposer = std::make_unique<CDecompVoiceBin>();
        decomposer->m_strOutFolder = ScratchFolder() + "out/";
        RunCommand("rm -rf '" + decomposer->m_strOutFolder + "' && mkdir '" + decomposer->m_strOutFolder + "'");
        const pid_t cutter = CutWhenMapped(getpid(), binPath, 4096);
        const int result = decomposer->DecompVoiceBin(binPath);
        if (!CutterActed(cutter) || result != 0)
            continue;
        ++acted;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Read bin file failed: " + binPath +
                                                           "\nThe file was cut by another program while it was read."});
    }
    EXPECT_EQ(acted, 1) << "no cut landed inside a decomposition";
}
