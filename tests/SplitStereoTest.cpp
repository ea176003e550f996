#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/tools/SplitStereo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace testing_support;

namespace {

using Chunk = ChunkBytes;

const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const Chunk& chunk : chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

bool HaveSox() { return RunCommand("sox --version") == 0; }

std::string Sox(const std::string& arguments)
{
    std::string out;
    EXPECT_EQ(RunCommand("sox " + arguments, &out), 0) << arguments << "\n" << out;
    return out;
}

std::vector<uint8_t> SmplBody(uint32_t count, const std::vector<std::pair<uint32_t, uint32_t>>& loops)
{
    std::vector<uint8_t> body;
    ByteWriter w(body);
    w.u32(1).u32(2).u32(22675).u32(60).u32(0).u32(0).u32(0).u32(count).u32(0);
    for (auto [start, end] : loops)
        w.u32(7).u32(0).u32(start).u32(end).u32(5).u32(0);
    return body;
}

} // namespace

// Each half holds exactly the samples that sox's remix gives for its channel.
TEST(SplitStereo, HalvesMatchSoxRemixOfEachChannel)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    using Edit = std::function<void(std::vector<Chunk>&)>;
    auto none = [](std::vector<Chunk>&) {};
    Chunk list{"LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 3, 0, 0, 0, 'h', 'i', 0, 0}};
    Chunk odd{"odd ", {1, 2, 3}};
    struct Row {
        const char* name;
        std::string input;  // sox input options before -n
        std::string output; // sox output format options
        int frames;
        Edit edit;
    };
    const Row rows[] = {
        {"8-bit 8000", "-r 8000 -c 2", "-b 8", 101, none},
        {"16-bit 44100", "-r 44100 -c 2", "-b 16", 1000, none},
        {"16-bit 22050, LIST and odd chunk", "-r 22050 -c 2", "-b 16", 77,
         [&](std::vector<Chunk>& c) {
             c.insert(c.begin() + 1, odd);
             c.push_back(list);
         }},
        {"24-bit 48000 extensible, odd half size", "-r 48000 -c 2", "-b 24", 33, none},
        {"24-bit 96000 plain", "-r 96000 -c 2", "-b 24 -t wavpcm", 10, none},
        {"32-bit 11025 integer", "-r 11025 -c 2", "-b 32", 50, none},
        {"32-bit 16000 float", "-r 16000 -c 2", "-e floating-point -b 32", 40, none},
        {"fmt after data", "-r 32000 -c 2", "-b 16", 64, [](std::vector<Chunk>& c) { std::swap(c[0], c[1]); }},
        {"partial frame after the data", "-r 24000 -c 2", "-b 16", 9,
         [](std::vector<Chunk>& c) { c.back().body.push_back(0x55); }},
        {"smpl chunk", "-r 88200 -c 2", "-b 16", 12,
         [](std::vector<Chunk>& c) {
             c.push_back({"smpl", SmplBody(1, {{1000, 5001}})});
         }},
    };
    const std::string folder = ScratchFolder();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string original = folder + "original.wav", input = folder + "in.wav";
        Sox(row.input + " -n " + row.output + " " + original + " synth " + std::to_string(row.frames) +
            "s sine 300 sine 2000");
        auto chunks = SplitChunks(ReadFile(original));
        row.edit(chunks);
        auto inputBytes = JoinChunks(chunks);
        WriteFile(input, inputBytes);
        ClearMessages();
        ASSERT_EQ(SplitStereoWavFile(input.c_str()), 1) << MessageLog();
        EXPECT_TRUE(Messages().empty()) << MessageLog();

        for (int channel : {1, 2}) {
            SCOPED_TRACE(channel);
            const std::string reference = folder + "remix.wav";
            Sox(original + " " + reference + " remix " + std::to_string(channel));
            auto half = ReadFile(folder + (channel == 1 ? "in_l.wav" : "in_r.wav"));
            ASSERT_GE(half.size(), 12u);
            EXPECT_EQ(LoadU32(half.data() + 4), half.size() - 8) << "RIFF size";
            EXPECT_EQ(std::string(half.begin() + 8, half.begin() + 12), "WAVE");
            auto halfChunks = SplitChunks(half);
            auto referenceChunks = SplitChunks(ReadFile(reference));
            ASSERT_NE(Find(halfChunks, "data"), nullptr);
            EXPECT_TRUE(Find(halfChunks, "data")->body == Find(referenceChunks, "data")->body) << "sample data";

            // Every chunk in the input's order, changed only where the channel count counts.
            ASSERT_EQ(halfChunks.size(), chunks.size());
            for (size_t i = 0; i < chunks.size(); ++i) {
                const Chunk& in = chunks[i];
                const Chunk& out = halfChunks[i];
                EXPECT_EQ(out.id, in.id);
                if (in.id == "fmt ") {
                    ASSERT_EQ(out.body.size(), in.body.size());
                    EXPECT_EQ(LoadU16(out.body.data() + 2), 1);
                    EXPECT_EQ(LoadU32(out.body.data() + 8), LoadU32(in.body.data() + 8) / 2);
                    EXPECT_EQ(LoadU16(out.body.data() + 12), LoadU16(in.body.data() + 12) / 2);
                    EXPECT_TRUE(std::equal(out.body.begin() + 14, out.body.end(), in.body.begin() + 14));
                    EXPECT_TRUE(std::equal(out.body.begin(), out.body.begin() + 2, in.body.begin()));
                } else if (in.id == "smpl") {
                    auto expected = SmplBody(1, {{500, 2500}});
                    EXPECT_TRUE(out.body == expected);
                } else if (in.id != "data") {
                    EXPECT_TRUE(out == in) << in.id;
                }
            }
        }
    }
}

TEST(SplitStereo, LayoutOfTheExampleAndEightBitInterleave)
{
    WavSpec wavShape;
    wavShape.channels = 2;
    wavShape.data = PatternBytes(40000);
    std::string path = ScratchFolder() + "snare.wav";
    WriteFile(path, MakeWav(wavShape));
    ASSERT_EQ(SplitStereoWavFile(path.c_str()), 1) << MessageLog();
    auto left = ReadFile(ScratchFolder() + "snare_l.wav");
    ASSERT_EQ(left.size(), 20044u);
    EXPECT_EQ(LoadU32(left.data() + 4), 20036u);
    EXPECT_EQ(LoadU32(left.data() + 16), 16u);
    EXPECT_EQ(LoadU16(left.data() + 22), 1);
    EXPECT_EQ(LoadU32(left.data() + 28), 88200u);
    EXPECT_EQ(LoadU16(left.data() + 32), 2);
    EXPECT_EQ(LoadU32(left.data() + 40), 20000u);

    wavShape.bits = 8;
    wavShape.data = PatternBytes(10, 3);
    path = ScratchFolder() + "hat.wv"; // the last four characters go, whatever they are
    WriteFile(path, MakeWav(wavShape));
    ASSERT_EQ(SplitStereoWavFile(path.c_str()), 1) << MessageLog();
    auto l = SplitChunks(ReadFile(ScratchFolder() + "ha_l.wav"));
    auto r = SplitChunks(ReadFile(ScratchFolder() + "ha_r.wav"));
    const auto& d = wavShape.data;
    EXPECT_TRUE(Find(l, "data")->body == (std::vector<uint8_t>{d[0], d[2], d[4], d[6], d[8]}));
    EXPECT_TRUE(Find(r, "data")->body == (std::vector<uint8_t>{d[1], d[3], d[5], d[7], d[9]}));
    ASSERT_EQ(ReadFile(ScratchFolder() + "ha_l.wav").size(), 12u + 24 + 8 + 5 + 1) << "pad byte after odd data";

    // 12-bit samples are stored in two bytes each, so they move as pairs.
    wavShape.bits = 12;
    wavShape.data = PatternBytes(8, 5);
    path = ScratchFolder() + "tom.wav";
    WriteFile(path, MakeWav(wavShape));
    ASSERT_EQ(SplitStereoWavFile(path.c_str()), 1) << MessageLog();
    const auto& t = wavShape.data;
    EXPECT_TRUE(Find(SplitChunks(ReadFile(ScratchFolder() + "tom_l.wav")), "data")->body ==
                (std::vector<uint8_t>{t[0], t[1], t[4], t[5]}));
    EXPECT_TRUE(Find(SplitChunks(ReadFile(ScratchFolder() + "tom_r.wav")), "data")->body ==
                (std::vector<uint8_t>{t[2], t[3], t[6], t[7]}));
}

TEST(SplitStereo, RefusalsAndTheirMessages)
{
    const std::string folder = ScratchFolder();
    WavSpec mono;
    mono.data = PatternBytes(20);
    mono.chunksBeforeFmt = {MakeChunk("junk", {1, 2, 3, 4})};
    std::string path = folder + "mono.wav";
    WriteFile(path, MakeWav(mono));
    EXPECT_EQ(SplitStereoWavFile(path.c_str()), 0);
    ASSERT_EQ(Messages().size(), 1u) << MessageLog();
    EXPECT_EQ(Messages()[0].text, "It's not a stereo wav file: " + path);
    EXPECT_EQ(Messages()[0].type, platform::kBoxWarning);
    // Halves appear only whole: a refused split leaves none, and no hidden
    // file either.
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"mono.wav"});

    struct Refusal {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message; // empty: no message
    };
    WavSpec stereo;
    stereo.channels = 2;
    stereo.data = PatternBytes(40);
    auto good = MakeWav(stereo);
    auto withSize = [&](size_t at, uint32_t value) {
        auto bytes = good;
        StoreU32(bytes.data() + at, value);
        return bytes;
    };
    const Refusal refusals[] = {
        {"form type AVI", JoinChunks(SplitChunks(good), "AVI "), ""},
        {"shorter than a header", {'R', 'I', 'F', 'F', 4, 0}, ""},
        {"data past the end", withSize(40, 41), "It's not a valid wav file: "},
        {"fmt past the RIFF end", withSize(4, 20), "It's not a valid wav file: "},
        {"fmt too short", JoinChunks({{"fmt ", {1, 0, 2, 0}}, {"data", {1, 2}}}), "It's not a valid wav file: "},
        // The channel count is judged before the rest of the format.
        {"mono fmt too short", JoinChunks({{"fmt ", {1, 0, 1, 0}}, {"data", {1, 2}}}), "It's not a stereo wav file: "},
        {"mono of 0 bits",
         JoinChunks({{"fmt ", {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {"data", {1, 2}}}),
         "It's not a stereo wav file: "},
        {"stereo of 0 bits",
         JoinChunks({{"fmt ", {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {"data", {1, 2}}}),
         "It's not a valid wav file: "},
        {"no data chunk", JoinChunks({SplitChunks(good)[0]}), "It's not a valid wav file: "},
        {"data without fmt", JoinChunks({SplitChunks(good)[1]}), "It's not a valid wav file: "},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        std::string sub = folder + std::to_string(&refusal - refusals) + "/";
        ASSERT_EQ(RunCommand("mkdir -p " + sub), 0);
        std::string input = sub + "in.wav";
        WriteFile(input, refusal.bytes);
        ClearMessages();
        EXPECT_EQ(SplitStereoWavFile(input.c_str()), 0);
        if (refusal.message.empty()) {
            EXPECT_TRUE(Messages().empty()) << MessageLog();
        } else {
            ASSERT_EQ(Messages().size(), 1u) << MessageLog();
            EXPECT_EQ(Messages()[0].text, refusal.message + input);
            bool notStereo = refusal.message.starts_with("It's not a stereo");
            EXPECT_EQ(Messages()[0].type, notStereo ? platform::kBoxWarning : platform::kBoxError);
        }
        EXPECT_EQ(ListFolder(sub), std::vector<std::string>{"in.wav"});
    }

    ClearMessages();
    std::string missing = folder + "missing.wav";
    EXPECT_EQ(SplitStereoWavFile(missing.c_str()), 0);
    std::string shortName = folder + "a.w";
    EXPECT_EQ(SplitStereoWavFile(shortName.c_str()), 0);
    std::string blockedLeft = folder + "blocked.wav";
    WriteFile(blockedLeft, good);
    ASSERT_EQ(RunCommand("mkdir -p " + folder + "blocked_l.wav"), 0);
    EXPECT_EQ(SplitStereoWavFile(blockedLeft.c_str()), 0);
    std::string blockedRight = folder + "right.wav";
    WriteFile(blockedRight, good);
    ASSERT_EQ(RunCommand("mkdir -p " + folder + "right_r.wav"), 0);
    EXPECT_EQ(SplitStereoWavFile(blockedRight.c_str()), 0);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{
                  "Open file failed: " + missing,
                  "The stereo sample file name is too short: " + shortName,
                  "Create left channel file failed: " + blockedLeft + "\n" + folder + "blocked_l.wav: Is a directory",
                  "Create right channel file failed: " + blockedRight + "\n" + folder + "right_r.wav: Is a directory",
              }));
    EXPECT_FALSE(FileExists(folder.substr(0, folder.size() - 1) + "_l.wav")) << "nothing beside the folder";
}

TEST(SplitStereo, HalvesTooLargeForTheSampleMemoryAreRefusedBeforeAnyIsWritten)
{
    const struct {
        const char* name;
        uint16_t bits;
        uint32_t dataSize;
    } cases[] = {
        {"16 bits near 4 GB", 16, 0xFFFFFF00u},
        {"16 bits one frame over", 16, (1u << 30) + 4},
        {"8 bits one frame over", 8, (1u << 29) + 2},
        {"24 bits one frame over", 24, 6 * ((1u << 28) + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = ScratchFolder();
        const std::string path = folder + "huge.wav";
        ASSERT_TRUE(WriteSparseWav(path, 2, c.bits, c.dataSize));
        ClearMessages();
        EXPECT_EQ(SplitStereoWavFile(path.c_str()), 0);
        ASSERT_EQ(Messages().size(), 1u) << MessageLog();
        EXPECT_EQ(Messages()[0].text, "The stereo sample file is too large for the sample memory: " + path);
        EXPECT_EQ(Messages()[0].type, platform::kBoxError);
        EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"huge.wav"});
        platform::removeFile(path);
    }
}

TEST(SplitStereo, BytesInMemorySplitLikeTheFile)
{
    WavSpec wavShape;
    wavShape.channels = 2;
    wavShape.data = PatternBytes(400);
    wavShape.withSmpl = true;
    wavShape.loops = {{20, 90}};
    const std::vector<uint8_t> wav = MakeWav(wavShape);
    const std::string folder = ScratchFolder();
    WriteFile(folder + "file.wav", wav);
    ASSERT_EQ(SplitStereoWavFile((folder + "file.wav").c_str()), 1) << MessageLog();
    // The path only names the halves: no file of that name exists.
    const std::string named = folder + "memory.wav";
    ASSERT_EQ(SplitStereoWavFrom(std::make_unique<platform::MemoryByteSource>(wav), named), 1) << MessageLog();
    EXPECT_EQ(ReadFile(folder + "memory_l.wav"), ReadFile(folder + "file_l.wav"));
    EXPECT_EQ(ReadFile(folder + "memory_r.wav"), ReadFile(folder + "file_r.wav"));
    EXPECT_FALSE(FileExists(named));

    std::vector<uint8_t> mono = wav;
    StoreU16(mono.data() + 22, 1);
    ClearMessages();
    EXPECT_EQ(SplitStereoWavFrom(std::make_unique<platform::MemoryByteSource>(mono), named), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"It's not a stereo wav file: " + named});
    ClearMessages();
    EXPECT_EQ(SplitStereoWavFrom(nullptr, named), 0);
    EXPECT_EQ(SplitStereoWavFrom(std::make_unique<platform::MemoryByteSource>(wav), folder + "a.w"), 0);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Open file failed: " + named,
                                        "The stereo sample file name is too short: " + folder + "a.w"}));
}

TEST(SplitStereo, DamagedInputsFailCleanly)
{
    WavSpec wavShape;
    wavShape.channels = 2;
    wavShape.data = PatternBytes(24);
    wavShape.withSmpl = true;
    wavShape.loops = {{2, 4}};
    auto good = MakeWav(wavShape);
    std::string path = ScratchFolder() + "cut.wav";
    for (size_t length = 12; length < good.size(); ++length) {
        WriteFile(path, std::vector<uint8_t>(good.begin(), good.begin() + length));
        ClearMessages();
        EXPECT_EQ(SplitStereoWavFile(path.c_str()), 0) << length;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"It's not a valid wav file: " + path}) << length;
    }
    // Any changed byte gives two consistent halves or one refusal.
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : {0x00, 0x01, 0x80, 0xFF}) {
            auto bytes = good;
            bytes[at] = value;
            WriteFile(path, bytes);
            ClearMessages();
            int result = SplitStereoWavFile(path.c_str());
            bool formChanged = at >= 8 && at < 12;
            ASSERT_EQ(Messages().size(), result || formChanged ? 0u : 1u) << at << " " << int(value) << MessageLog();
            if (result) {
                auto half = ReadFile(ScratchFolder() + "cut_l.wav");
                ASSERT_EQ(LoadU32(half.data() + 4), half.size() - 8) << at << " " << int(value);
            }
        }
    }
}
