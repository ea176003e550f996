// A build reads its samples on worker threads and writes each sample's
// words once, straight into the data file. Whatever the number of threads,
// the file has the same bytes, every checksum holds, a failure reports the
// first failing sample in list order, and a failed build leaves nothing.
#include "ContainerFixture.h"
#include "SoundBankBuilder.h"
#include "TestSupport.h"

#include "FaultSwitch.h"
#include "platform/FileSystem.h"
#include "voxbank.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

using namespace testing_support;
using container_fixture::SumOf;

namespace {

struct KitSample {
    std::string name;
    int bits;
    size_t bytes;
};

// Voices of one or two samples; a name used twice is one shared sample.
// The 8-bit samples pair up in every way the pool knows: a partner shorter
// than its run, one too long for any run, a 16-bit sample between two that
// pair, and runs longer than one piece of the writer.
const std::vector<std::vector<KitSample>> kKitVoices = {
    {{"kick", 16, 700000}, {"kick-soft", 16, 90002}},
    {{"hat", 8, 300000}, {"hat-open", 8, 200000}},
    {{"snare", 16, 4000}},
    {{"rim", 8, 250000}},
    {{"tom", 8, 400000}, {"clap", 16, 600}},
    {{"shaker", 8, 1000}, {"kick", 16, 700000}},
    {{"cow", 8, 999}},
    {{"ride", 8, 350001}},
    {{"crash", 16, 262146}, {"perc", 8, 3}},
};

struct Kit {
    std::string folder = ScratchFolder();
    std::string list = folder + "kit.lst";
    std::string dat = folder + "kit.dat";
    std::vector<KitSample> samples; // distinct, in order of first use
    std::vector<std::vector<uint8_t>> data;

    Kit()
    {
        container_fixture::InstallExampleFlash();
        std::string text;
        for (size_t v = 0; v < kKitVoices.size(); ++v) {
            text += "[V" + std::to_string(v) + "]\n";
            for (size_t s = 0; s < kKitVoices[v].size(); ++s) {
                const KitSample& sample = kKitVoices[v][s];
                const std::string path = folder + sample.name + ".wav";
                text += std::to_string(s + 1) + "=" + std::to_string(sample.bits) + ",44100,1,100,0,127,36,0,22676,0," +
                        path + "\n";
                bool known = false;
                for (const KitSample& listed : samples)
                    known = known || listed.name == sample.name;
                if (known)
                    continue;
                samples.push_back(sample);
                data.push_back(PatternBytes(sample.bytes, static_cast<uint32_t>(samples.size() + 10)));
                WavSpec wav;
                wav.bits = static_cast<uint16_t>(sample.bits);
                wav.data = data.back();
                WriteFile(path, MakeWav(wav));
            }
        }
        WriteTextFile(list, text);
    }

    // The pool as the format describes it, made here independently: samples
    // in order of first use, an 8-bit sample in the low bytes of the first
    // earlier unpaired high-byte run at least as long, else a run of its own.
    std::vector<uint8_t> ExpectedPool() const
    {
        struct ByteRun {
            size_t at, frames;
            bool paired;
        };
        std::vector<uint8_t> pool;
        std::vector<ByteRun> byteRuns;
        for (size_t i = 0; i < samples.size(); ++i) {
            const std::vector<uint8_t>& bytes = data[i];
            if (samples[i].bits == 16) {
                pool.insert(pool.end(), bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2 * 2));
                continue;
            }
            ByteRun* partner = nullptr;
            for (ByteRun& run : byteRuns)
                if (!partner && !run.paired && run.frames >= bytes.size())
                    partner = &run;
            if (partner) {
                partner->paired = true;
                for (size_t k = 0; k < bytes.size(); ++k)
                    pool[partner->at + 2 * k] = static_cast<uint8_t>(bytes[k] - 0x80);
                continue;
            }
            byteRuns.push_back({pool.size(), bytes.size(), false});
            for (uint8_t byte : bytes) {
                pool.push_back(0);
                pool.push_back(static_cast<uint8_t>(byte - 0x80));
            }
        }
        return pool;
    }
};

std::vector<uint8_t> BuildWith(const Kit& kit, const char* threads)
{
    ThreadSetting setting(threads);
    ClearMessages();
    EXPECT_EQ(makeuservoice(kit.dat.c_str(), kit.list.c_str()), 1) << threads << " threads\n" << MessageLog();
    return ReadFile(kit.dat);
}

TEST(ParallelBuild, EveryThreadCountWritesTheSameBytesWithThePoolInPlace)
{
    Kit kit;
    const std::vector<uint8_t> single = BuildWith(kit, "1");
    ASSERT_GT(single.size(), 256u + 131072u);
    for (const char* threads : {"2", "4", "7"})
        EXPECT_TRUE(BuildWith(kit, threads) == single) << threads << " threads";

    // The pool closes the sound bank, right before the configure section.
    const std::vector<uint8_t> pool = kit.ExpectedPool();
    const size_t configureAt = LoadU32(&single[192]);
    ASSERT_GE(configureAt, 256u + 131072u + pool.size());
    EXPECT_TRUE(std::equal(pool.begin(), pool.end(), single.begin() + static_cast<long>(configureAt - pool.size())))
        << "pool of " << pool.size() << " bytes";

    // The five checksums, each over its bytes as the format gives them.
    const size_t dataSize = LoadU32(&single[244]);
    const size_t configureSize = LoadU32(&single[196]);
    ASSERT_EQ(single.size(), 256 + dataSize + configureSize);
    EXPECT_EQ(LoadU16(&single[256 + 52]), static_cast<uint16_t>(SumOf(single, 384, single.size())));
    EXPECT_EQ(LoadU32(&single[248]), SumOf(single, 256, 256 + dataSize));
    EXPECT_EQ(LoadU32(&single[200]), SumOf(single, configureAt, single.size()));
    EXPECT_EQ(LoadU32(&single[124]), SumOf(single, 0, 124));
    EXPECT_EQ(LoadU32(&single[252]), SumOf(single, 128, 252) - SumOf(single, 200, 204) - SumOf(single, 248, 252));
    EXPECT_EQ(makeUserVoiceCheckDatFile(kit.dat.c_str()), 1) << MessageLog();
}

// Bytes this process has passed to read and write calls so far.
bool IoCounts(uint64_t& read, uint64_t& written)
{
    std::vector<uint8_t> io = ReadFile("/proc/self/io");
    const std::string text(io.begin(), io.end());
    const size_t r = text.find("rchar: "), w = text.find("wchar: ");
    if (r == std::string::npos || w == std::string::npos)
        return false;
    read = std::strtoull(text.c_str() + r + 7, nullptr, 10);
    written = std::strtoull(text.c_str() + w + 7, nullptr, 10);
    return true;
}

// Each sample is read once and its words written once, into the data file:
// no pool or bank file in between, and no checksum reads the file back.
TEST(ParallelBuild, TheSamplesAreReadOnceAndWrittenOnce)
{
    Kit kit;
    BuildWith(kit, "4");
    uint64_t inputs = 0;
    for (const KitSample& sample : kit.samples)
        inputs += sample.bytes;
    uint64_t readBefore = 0, writtenBefore = 0, readAfter = 0, writtenAfter = 0;
    if (!IoCounts(readBefore, writtenBefore))
        GTEST_SKIP() << "no I/O accounting";
    const std::vector<uint8_t> built = BuildWith(kit, "4");
    ASSERT_TRUE(IoCounts(readAfter, writtenAfter));
    // Small files and headers: the voice section is 128 KiB and is read back once.
    const uint64_t slack = 512 * 1024;
    EXPECT_LT(writtenAfter - writtenBefore, built.size() + slack);
    EXPECT_LT(readAfter - readBefore - built.size(), inputs + slack) << "less the test's own read of the file";
}

// Every write of a build is made to fail in turn, with one thread and with
// several: the writes of the workers among them. Each failed build says so,
// keeps the previous data file and leaves no staging file, work folder or
// descriptor behind.
TEST(ParallelBuild, AFailedWriteInAWorkerLeavesNothingBehind)
{
    Kit kit;
    const std::vector<uint8_t> previous = BuildWith(kit, "1");
    const std::vector<std::string> listing = ListFolder(kit.folder);
    for (const char* threads : {"1", "4"}) {
        ThreadSetting setting(threads);
        const int descriptors = OpenDescriptors();
        platform::fault::startCounting(platform::fault::Write);
        ASSERT_EQ(makeuservoice(kit.dat.c_str(), kit.list.c_str()), 1) << MessageLog();
        platform::fault::stop();
        const uint64_t writes = platform::fault::calls();
        int workerWrites = 0;
        for (uint64_t nth = 1; nth <= writes; ++nth) {
            SCOPED_TRACE(std::string(threads) + " threads, write " + std::to_string(nth));
            ClearMessages();
            platform::fault::setFailAfter(platform::fault::Write, nth);
            const int result = makeuservoice(kit.dat.c_str(), kit.list.c_str());
            platform::fault::stop();
            ASSERT_TRUE(platform::fault::fired());
            EXPECT_EQ(result, 0);
            ASSERT_FALSE(Messages().empty());
            if (Messages()[0].text == "Write the sound bank into the data file failed.") {
                ++workerWrites;
                EXPECT_EQ(MessageTexts(), (std::vector<std::string>{Messages()[0].text, "WriteSoundBank error"}));
            }
            EXPECT_EQ(ListFolder(kit.folder), listing);
            EXPECT_TRUE(ReadFile(kit.dat) == previous);
            EXPECT_FALSE(FileExists(AppFolder() + "TempFolder"));
            EXPECT_EQ(OpenDescriptors(), descriptors);
        }
        // The pool takes several pieces; besides them only the table and the
        // instruments are written into the sound bank.
        EXPECT_GT(workerWrites, 8) << threads << " threads";
    }
}

// Several samples fail at once. The one reported is the first in list
// order, though with threads a later one is found to fail sooner: the first
// one's file makes the writer walk thousands of chunks before its data.
TEST(ParallelBuild, TheFirstFailingSampleInListOrderIsReported)
{
    const std::string folder = ScratchFolder();
    auto paths = [&](int i) { return folder + "s" + std::to_string(i) + ".wav"; };
    WavSpec slow;
    slow.data = PatternBytes(2000);
    for (int i = 0; i < 20000; ++i)
        slow.chunksBeforeFmt.push_back(MakeChunk("junk", {}));
    WavSpec cut;
    cut.data = PatternBytes(2000);
    for (const char* threads : {"1", "4", "8"}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(threads) + " threads, round " + std::to_string(round));
            ThreadSetting setting(threads);
            auto b = std::make_unique<SoundBankBuilder>();
            for (int i = 0; i < 12; ++i) {
                WavSpec wav;
                wav.data = PatternBytes(i < 4 ? 400000 : 4000, static_cast<uint32_t>(i));
                WriteFile(paths(i), MakeWav(wav));
                VoiceEntry& voice = b->VoiceTable[static_cast<size_t>(i)];
                std::snprintf(voice.szVoiceName, sizeof voice.szVoiceName, "V%d", i);
                SampleSlot& slot = voice.Slots[0];
                std::strncpy(slot.szPath, paths(i).c_str(), sizeof slot.szPath - 1);
                slot.nBits = 16;
                slot.nSampleRate = 44100;
                slot.dwDataSize = static_cast<uint32_t>(wav.data.size());
            }
            b->m_nTotalVoiceNo = 12;
            // Shorter than the table says, once found; then 8 bits.
            WriteFile(paths(4), MakeWav(slow));
            for (int i : {5, 6, 7})
                WriteFile(paths(i), MakeWav(cut));
            WavSpec eightBits;
            eightBits.bits = 8;
            eightBits.data = PatternBytes(4000);
            WriteFile(paths(8), MakeWav(eightBits));

            platform::BinaryFile dat;
            ASSERT_TRUE(dat.open(folder + "out.dat", platform::BinaryFile::Mode::CreateReadWrite));
            ASSERT_TRUE(dat.writeZeros(10));
            ClearMessages();
            EXPECT_EQ(b->WriteSoundBank(dat), 0);
            EXPECT_EQ(MessageTexts(),
                      std::vector<std::string>{"The sample data is shorter than its header says: " + paths(4)});
            EXPECT_EQ(dat.length(), 10u) << "the samples written before the failure are taken back";
            EXPECT_EQ(dat.position(), 10u);
            EXPECT_FALSE(FileExists(AppFolder() + "TempFolder"));
        }
    }
}

} // namespace
