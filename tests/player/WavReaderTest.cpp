#include "TestSupport.h"

#include "platform/MessageSink.h"
#include "platform/wav/WavReader.h"
#include "player/WavePlay.h"
#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace testing_support;

namespace {

struct Reader : CWavePlay {
    using CWavePlay::CheckValidityFrom;
    using CWavePlay::m_dwFmtSize;
    using CWavePlay::m_hmmio;
    using CWavePlay::m_lDataOffset;
    using CWavePlay::m_Loop;
    using CWavePlay::m_wfx;
    using CWavePlay::MyMessageBox;
};

using Chunk = ChunkBytes;

// A WAV file written by sox from a generated tone of the given frames;
// options hold the input rate and channels before "-n", the output format after.
std::vector<uint8_t> SoxWav(const std::string& options, int frames)
{
    std::string path = ScratchFolder() + "sox-out.wav";
    std::string out;
    int rc = RunCommand("sox " + options + " " + path + " synth " + std::to_string(frames) + "s sine 300", &out);
    EXPECT_EQ(rc, 0) << out;
    return ReadFile(path);
}

std::vector<uint8_t> SmplBody(uint32_t period, uint32_t count, const std::vector<std::pair<uint32_t, uint32_t>>& loops)
{
    std::vector<uint8_t> body;
    ByteWriter w(body);
    w.u32(0).u32(0).u32(period).u32(60).u32(0).u32(0).u32(0).u32(count).u32(0);
    for (auto [start, end] : loops)
        w.u32(7).u32(0).u32(start).u32(end).u32(0).u32(0);
    return body;
}

bool HaveSox() { return RunCommand("sox --version") == 0; }

// What a check of one file gave: the result and the messages it showed.
struct Verdict {
    int result = 0;
    std::vector<std::string> texts;
    std::vector<unsigned> types;
};

Verdict TakeVerdict(int result)
{
    Verdict verdict{result, {}, {}};
    for (const auto& message : Messages()) {
        verdict.texts.push_back(message.text);
        verdict.types.push_back(message.type);
    }
    ClearMessages();
    return verdict;
}

// The build's reader on the same file: the player's verdict, the same
// format, size and tuning, except that it refuses a data chunk cut short
// where the player plays what there is and warns.
// build: the build's reader, kept beside the player's over the same files.
void ExpectTheBuildsReaderAgrees(const std::function<bool(platform::wav::WavInfoReader&)>& open, const Verdict& player,
                                 CWavePlay& reader, platform::wav::WavInfoReader& build)
{
    ClearMessages();
    const Verdict verdict = TakeVerdict(open(build) ? 1 : 0);
    EXPECT_EQ(verdict.texts.size(), verdict.result ? 0u : 1u) << "a refusal says one thing";
    const std::string cut = "The wave file is cut short: ";
    if (!verdict.texts.empty() && verdict.texts[0].starts_with(cut)) {
        EXPECT_EQ(verdict.result, 0);
        ASSERT_EQ(player.texts.size(), 1u);
        EXPECT_EQ(player.result, 1);
        EXPECT_EQ(player.texts[0], verdict.texts[0] + "; only those are played");
        EXPECT_EQ(player.types[0], platform::kBoxWarning);
        return;
    }
    EXPECT_EQ(verdict.result, player.result);
    EXPECT_EQ(verdict.texts, player.texts);
    EXPECT_EQ(verdict.types, player.types);
    if (!verdict.result)
        return;
    WAVEFORMATEX format{};
    reader.GetWaveFormatEx(format);
    EXPECT_EQ(std::memcmp(&format, &build.format(), platform::wav::fmt::kPcmBytes), 0);
    EXPECT_EQ(static_cast<int>(build.dataSize()), reader.GetDataSize());
    int coarse = 0, fine = 0;
    reader.GetCTuneFTune(coarse, fine);
    EXPECT_EQ(build.tuning().coarse, coarse);
    EXPECT_EQ(build.tuning().fine, fine);
    uint32_t start = 0, end = 0;
    reader.GetLoopStartLoopEnd(start, end);
    EXPECT_EQ(build.loop().dwStart, start);
    EXPECT_EQ(build.loop().dwEnd, end);
}

void ExpectTheBuildsReaderAgrees(const std::string& path, const Verdict& player, CWavePlay& reader,
                                 platform::wav::WavInfoReader& build)
{
    ExpectTheBuildsReaderAgrees([&](platform::wav::WavInfoReader& r) { return r.open(path); }, player, reader, build);
}

} // namespace

TEST(WavReader, TuningFollowsTheSinglePrecisionSteps)
{
    struct Row {
        int rate, period, coarse, fine;
    };
    const Row rows[] = {
        {8000, 0, -26, 58},
        {11025, 0, -20, 0},
        {16000, 0, -14, 58},
        {22050, 0, -8, 1},
        {24000, 0, -7, 60},
        {32000, 0, -2, 58},
        {44100, 0, 4, 0},
        {48000, 0, 5, 59},
        {88200, 0, 16, 0},
        {96000, 0, 17, 59},
        {0, 0, 4, 0},
        {44100, 22675, 4, 0},
        // A period with the top bit set lowers the tune by 100 cents; the
        // fine tune is brought back into range by one step only.
        {44100, -1, 3, 1},
        {48000, -5, 4, 60},
        {22050, -1, -8, -126},
        {-8000, 0, 4, 0},
        {2147483647, 0, 190, 109},
    };
    CWavePlay reader;
    for (const Row& row : rows) {
        reader.CalcCTuneFTune(60, row.period, row.rate);
        int coarse = 99, fine = 99;
        reader.GetCTuneFTune(coarse, fine);
        EXPECT_EQ(coarse, row.coarse) << row.rate << " " << row.period;
        EXPECT_EQ(fine, row.fine) << row.rate << " " << row.period;
    }
}

TEST(WavReader, AcceptsExactlyThePcmFilesOfEightOrSixteenBits)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    using Edit = std::function<void(std::vector<Chunk>&)>;
    auto none = [](std::vector<Chunk>&) {};
    auto addAfterData = [](Chunk extra) { return [extra](std::vector<Chunk>& c) { c.push_back(extra); }; };
    Chunk list{"LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 3, 0, 0, 0, 'h', 'i', 0, 0}};
    struct Row {
        const char* name;
        std::string options;
        int frames;
        Edit edit;
        // Expected: empty message means accepted with these values.
        std::string message;
        int channels = 0, rate = 0, bits = 0, dataSize = 0, coarse = 0, fine = 0;
    };
    const std::string bitsMessage = "The bits per sample must be 8 or 16: ";
    const std::string pcmMessage = "Can't support non-PCM format wave data: ";
    const Row rows[] = {
        {"8-bit mono 8000, odd data", "-r 8000 -c 1 -n -b 8", 101, none, "", 1, 8000, 8, 101, -26, 58},
        {"16-bit stereo 44100", "-r 44100 -c 2 -n -b 16", 100, none, "", 2, 44100, 16, 400, 4, 0},
        {"16-bit mono 11025", "-r 11025 -c 1 -n -b 16", 50, none, "", 1, 11025, 16, 100, -20, 0},
        {"8-bit stereo 16000", "-r 16000 -c 2 -n -b 8", 33, none, "", 2, 16000, 8, 66, -14, 58},
        {"16-bit mono 22050", "-r 22050 -c 1 -n -b 16", 20, none, "", 1, 22050, 16, 40, -8, 1},
        {"16-bit stereo 24000", "-r 24000 -c 2 -n -b 16", 20, none, "", 2, 24000, 16, 80, -7, 60},
        {"8-bit mono 32000", "-r 32000 -c 1 -n -b 8", 21, none, "", 1, 32000, 8, 21, -2, 58},
        {"16-bit mono 48000", "-r 48000 -c 1 -n -b 16", 20, none, "", 1, 48000, 16, 40, 5, 59},
        {"16-bit stereo 88200", "-r 88200 -c 2 -n -b 16", 20, none, "", 2, 88200, 16, 80, 16, 0},
        {"16-bit mono 96000", "-r 96000 -c 1 -n -b 16", 20, none, "", 1, 96000, 16, 40, 17, 59},
        {"LIST after odd data", "-r 8000 -c 1 -n -b 8", 7, addAfterData(list), "", 1, 8000, 8, 7, -26, 58},
        {"fmt after data", "-r 48000 -c 2 -n -b 16", 10, [](std::vector<Chunk>& c) { std::swap(c[0], c[1]); }, "", 2,
         48000, 16, 40, 5, 59},
        {"smpl with a negative period", "-r 44100 -c 1 -n -b 16", 10,
         [](std::vector<Chunk>& c) {
             c.insert(c.begin() + 1, Chunk{"smpl", SmplBody(0x80000000u, 0, {})});
         },
         "", 1, 44100, 16, 20, 3, 1},
        {"smpl before fmt is not seen", "-r 44100 -c 1 -n -b 16", 10,
         [](std::vector<Chunk>& c) {
             c.insert(c.begin(), Chunk{"smpl", SmplBody(0x80000000u, 0, {})});
         },
         "", 1, 44100, 16, 20, 4, 0},
        {"smpl shorter than its header", "-r 22050 -c 1 -n -b 16", 10,
         [](std::vector<Chunk>& c) {
             c.insert(c.begin() + 1, Chunk{"smpl", std::vector<uint8_t>(35, 0xFF)});
         },
         "", 1, 22050, 16, 20, -8, 1},
        {"24-bit plain", "-r 44100 -c 1 -n -b 24 -t wavpcm", 10, none, bitsMessage},
        {"32-bit plain", "-r 44100 -c 1 -n -b 32 -t wavpcm", 10, none, bitsMessage},
        {"24-bit extensible", "-r 44100 -c 1 -n -b 24", 10, none, pcmMessage},
        {"32-bit extensible", "-r 96000 -c 2 -n -b 32", 10, none, pcmMessage},
        {"16-bit extensible, 3 channels", "-r 44100 -c 3 -n -b 16", 10, none, pcmMessage},
        {"float", "-r 44100 -c 1 -n -e floating-point -b 32", 10, none, pcmMessage},
        {"u-law", "-r 8000 -c 1 -n -e u-law", 10, none, pcmMessage},
        {"no data chunk", "-r 44100 -c 1 -n -b 16", 10, [](std::vector<Chunk>& c) { c.pop_back(); },
         "Cannot find data chunk: "},
        {"no fmt chunk", "-r 44100 -c 1 -n -b 16", 10, [](std::vector<Chunk>& c) { c.erase(c.begin()); },
         "Can't find the fmt chunk: "},
        {"fmt too short for the bits", "-r 44100 -c 1 -n -b 16", 10,
         [](std::vector<Chunk>& c) { c[0].body.resize(14); }, "Read format chunk failed: "},
        {"empty data chunk", "-r 44100 -c 1 -n -b 16", 10, [](std::vector<Chunk>& c) { c.back().body.clear(); },
         "Not find audio data in this file: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto chunks = SplitChunks(SoxWav(row.options, row.frames));
        ASSERT_FALSE(chunks.empty());
        row.edit(chunks);
        std::string path = ScratchFolder() + "case.wav";
        WriteFile(path, JoinChunks(chunks));
        ClearMessages();

        Reader reader;
        platform::wav::WavInfoReader build;
        int result = reader.Open(path, 0);
        EXPECT_FALSE(reader.m_hmmio.isOpen()) << "play flag 0 closes the file";
        {
            const auto shown = Messages();
            ExpectTheBuildsReaderAgrees(path, TakeVerdict(result), reader, build);
            for (const auto& message : shown)
                platform::showMessageBox(message.caption, message.text, message.type);
        }
        if (!row.message.empty()) {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(Messages().size(), 1u) << MessageLog();
            EXPECT_EQ(Messages()[0].text, row.message + path);
            bool errorKind = row.message.starts_with("Not find audio");
            EXPECT_EQ(Messages()[0].type, errorKind ? platform::kBoxError : platform::kBoxInformation);
            continue;
        }
        EXPECT_EQ(result, 1) << MessageLog();
        EXPECT_TRUE(Messages().empty()) << MessageLog();
        WAVEFORMATEX format{};
        reader.GetWaveFormatEx(format);
        EXPECT_EQ(format.nChannels, row.channels);
        EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), row.rate);
        EXPECT_EQ(format.wBitsPerSample, row.bits);
        EXPECT_EQ(reader.GetDataSize(), row.dataSize);
        int coarse, fine;
        reader.GetCTuneFTune(coarse, fine);
        EXPECT_EQ(coarse, row.coarse);
        EXPECT_EQ(fine, row.fine);
        // The data offset points at the first sample byte wherever the chunk is.
        auto bytes = ReadFile(path);
        ASSERT_GE(reader.m_lDataOffset, 8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + reader.m_lDataOffset - 8, 4), "data");
    }
}

TEST(WavReader, LoopsFormatRecordAndOpenFailures)
{
    Reader reader;
    std::string path = ScratchFolder() + "loops.wav";
    WavSpec wavShape;
    wavShape.data = PatternBytes(64);
    wavShape.withSmpl = true;
    wavShape.loops = {{10, 20}, {30, 40}};
    WriteFile(path, MakeWav(wavShape));
    reader.m_wfx.cbSize = 0x1234;
    ASSERT_EQ(reader.Open(path, 0), 1) << MessageLog();
    uint32_t start = 0, end = 0;
    reader.GetLoopStartLoopEnd(start, end);
    EXPECT_EQ(start, 30u) << "the last loop record wins";
    EXPECT_EQ(end, 40u);
    EXPECT_EQ(reader.m_wfx.cbSize, 0x1234) << "a 16-byte fmt chunk leaves the extra size alone";
    EXPECT_EQ(reader.m_dwFmtSize, 16u);

    // A count beyond the records that fit reads only those inside the chunk.
    auto chunks = SplitChunks(MakeWav(wavShape));
    for (Chunk& chunk : chunks)
        if (chunk.id == "smpl")
            chunk.body = SmplBody(0, 1000, {{50, 60}});
    WriteFile(path, JoinChunks(chunks));
    ASSERT_EQ(reader.Open(path, 0), 1) << MessageLog();
    reader.GetLoopStartLoopEnd(start, end);
    EXPECT_EQ(start, 50u);
    // Without loop records the previous loop stays.
    wavShape.loops.clear();
    WriteFile(path, MakeWav(wavShape));
    ASSERT_EQ(reader.Open(path, 0), 1);
    reader.GetLoopStartLoopEnd(start, end);
    EXPECT_EQ(start, 50u);

    // A rate of 0 without a sampler chunk tunes as 44100 instead of dividing by it.
    WavSpec still;
    still.sampleRate = 0;
    still.data = PatternBytes(4);
    WriteFile(path, MakeWav(still));
    ASSERT_EQ(reader.Open(path, 0), 1) << MessageLog();
    int coarse = 0, fine = 0;
    reader.GetCTuneFTune(coarse, fine);
    EXPECT_EQ(coarse, 4);
    EXPECT_EQ(fine, 0);

    // Close flag 0 keeps the file open, also after a failed check.
    WAVEFORMATEX format{};
    EXPECT_EQ(reader.CheckValidity(path, format, 0), 1);
    EXPECT_TRUE(reader.m_hmmio.isOpen());
    EXPECT_EQ(reader.m_hmmio.position(), static_cast<uint64_t>(reader.m_lDataOffset));
    std::string foreign = ScratchFolder() + "foreign.wav";
    WriteFile(foreign, JoinChunks({{"data", {1, 2}}}, "AVI "));
    EXPECT_EQ(reader.CheckValidity(foreign, format, 0), 0);
    EXPECT_TRUE(reader.m_hmmio.isOpen());
    EXPECT_EQ(reader.CheckValidity(foreign, format, 1), 0);
    EXPECT_FALSE(reader.m_hmmio.isOpen());
    ClearMessages();

    EXPECT_EQ(reader.Open(ScratchFolder() + "missing.wav", 0), 0);
    EXPECT_TRUE(Messages().empty()) << "a missing file is not reported";
    // A folder exists but cannot be opened as a file.
    std::string folder = ScratchFolder() + "sub.wav";
    ASSERT_EQ(RunCommand("mkdir -p " + folder), 0);
    EXPECT_EQ(reader.Open(folder, 0), 0);
    WriteFile(ScratchFolder() + "text.wav", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(reader.Open(ScratchFolder() + "text.wav", 0), 0);
    ASSERT_EQ(Messages().size(), 2u) << MessageLog();
    EXPECT_EQ(Messages()[0].text, "Open the wav file failed: sub.wav\n"
                                  "maybe this file is protected and cannot be opened.\n"
                                  "or it is being used by another application and is unavailable.");
    EXPECT_EQ(Messages()[0].type, platform::kBoxInformation);
    EXPECT_EQ(Messages()[0].caption, "WavReaderTest");
    EXPECT_EQ(Messages()[1].text, "It is not a wave format file: " + ScratchFolder() + "text.wav");
}

TEST(WavReader, DamagedFilesAreRefusedAtEveryLength)
{
    WavSpec wavShape;
    wavShape.data = PatternBytes(30);
    wavShape.withSmpl = true;
    wavShape.loops = {{1, 2}};
    wavShape.chunksAfterData = {MakeChunk("LIST", {'I', 'N', 'F', 'O'})};
    auto good = MakeWav(wavShape);
    std::string path = ScratchFolder() + "cut.wav";
    Reader reader;
    platform::wav::WavInfoReader build;
    const std::string text(good.begin(), good.end());
    const size_t dataBody = text.find("data") + 8;
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFile(path, std::vector<uint8_t>(good.begin(), good.begin() + length));
        ClearMessages();
        int result = reader.Open(path, 0);
        // Cut inside the trailing LIST chunk the sample data is whole; cut
        // inside the data, the player plays what there is.
        const bool dataWhole = length >= good.size() - 12;
        const bool inData = length > dataBody && !dataWhole;
        EXPECT_EQ(result, dataWhole || inData ? 1 : 0);
        EXPECT_EQ(Messages().size(), dataWhole ? 0u : 1u) << MessageLog();
        ExpectTheBuildsReaderAgrees(path, TakeVerdict(result), reader, build);
    }
    // Every size field set to values that do not fit.
    const size_t sizeFields[] = {4, 16, 40, 40 + 4 + 36 + 24 + 4};
    for (size_t at : sizeFields) {
        for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            auto bytes = good;
            StoreU32(bytes.data() + at, value);
            WriteFile(path, bytes);
            ClearMessages();
            int result = reader.Open(path, 0);
            ExpectTheBuildsReaderAgrees(path, TakeVerdict(result), reader, build);
        }
    }
}

TEST(WavReader, ChangedBytesNeverBreakTheCheck)
{
    WavSpec wavShape;
    wavShape.channels = 2;
    wavShape.data = PatternBytes(12);
    wavShape.withSmpl = true;
    wavShape.loops = {{1, 2}, {3, 4}};
    wavShape.chunksBeforeFmt = {MakeChunk("LIST", {'I', 'N', 'F', 'O'})};
    auto good = MakeWav(wavShape);
    Reader reader;
    platform::wav::WavInfoReader build;
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            auto bytes = good;
            bytes[at] = value;
            ClearMessages();
            WAVEFORMATEX format{};
            auto source = std::make_unique<platform::MemoryByteSource>(bytes);
            int result = reader.CheckValidityFrom(std::move(source), "mem", format, 1);
            ASSERT_LE(Messages().size(), 1u) << at << " " << int(value) << MessageLog();
            {
                SCOPED_TRACE(std::to_string(at) + " " + std::to_string(value));
                const Verdict player = TakeVerdict(result);
                // CheckValidityFrom fills the format passed, not the one Open keeps.
                reader.m_wfx = format;
                ExpectTheBuildsReaderAgrees(
                    [&](platform::wav::WavInfoReader& r) {
                        return r.openFrom(std::make_unique<platform::MemoryByteSource>(bytes), "mem");
                    },
                    player, reader, build);
            }
            if (result) {
                // The sample data a caller will read lies inside the bytes.
                ASSERT_LE(static_cast<uint64_t>(reader.m_lDataOffset) + reader.GetDataSize(), bytes.size());
            }
        }
    }
}

TEST(WavReader, MessageKinds)
{
    Reader reader;
    reader.MyMessageBox("e", 0);
    reader.MyMessageBox("w", 1);
    reader.MyMessageBox("i", 2);
    reader.MyMessageBox("silent", 3);
    reader.MyMessageBox("silent", 0xFFFFFFFF);
    ASSERT_EQ(Messages().size(), 3u) << MessageLog();
    EXPECT_EQ(Messages()[0].type, platform::kBoxError);
    EXPECT_EQ(Messages()[1].type, platform::kBoxWarning);
    EXPECT_EQ(Messages()[2].type, platform::kBoxInformation);
}
