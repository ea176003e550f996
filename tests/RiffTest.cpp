#include "TestSupport.h"

#include "platform/Riff.h"
#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;
using platform::FourCC;
using platform::RiffChunk;
using platform::RiffFile;
using platform::RiffStatus;

namespace {

RiffFile FromBytes(std::vector<uint8_t> bytes, bool writable = false)
{
    RiffFile riff;
    riff.attach(std::make_unique<platform::MemoryByteSource>(std::move(bytes), writable));
    return riff;
}

std::vector<uint8_t> Riff(const char form[4], const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> body;
    ByteWriter(body).bytes(form, 4);
    for (const auto& chunk : chunks)
        body.insert(body.end(), chunk.begin(), chunk.end());
    std::vector<uint8_t> file;
    ByteWriter(file).bytes("RIFF", 4).u32(static_cast<uint32_t>(body.size())).bytes(body.data(), body.size());
    return file;
}

// Walks every chunk of the first WAVE chunk; the ids and the end status.
std::pair<std::string, RiffStatus> Walk(RiffFile& riff)
{
    RiffChunk wave;
    RiffStatus status = riff.findRiff(FourCC("WAVE"), wave);
    if (status != RiffStatus::Ok)
        return {"", status};
    std::string ids;
    RiffChunk chunk;
    while ((status = riff.nextChunk(wave, chunk)) == RiffStatus::Ok) {
        ids += std::string(reinterpret_cast<const char*>(&chunk.id), 4) + "|";
        EXPECT_EQ(riff.ascend(chunk, &wave), RiffStatus::Ok);
    }
    return {ids, status};
}

} // namespace

TEST(Riff, FindsChunksInsideTheirParentAndSkipsPadBytes)
{
    auto bytes = Riff("WAVE", {MakeChunk("odd ", {1, 2, 3}), MakeChunk("fmt ", PatternBytes(16)),
                               MakeChunk("LIST", {'I', 'N', 'F', 'O', 9, 9}), MakeChunk("data", {5, 6, 7, 8, 9})});
    // A foreign RIFF chunk in front must be skipped by the form type search.
    auto junk = Riff("AVI ", {MakeChunk("data", {1, 1})});
    bytes.insert(bytes.begin(), junk.begin(), junk.end());
    RiffFile riff = FromBytes(bytes);

    RiffChunk wave;
    ASSERT_EQ(riff.findRiff(FourCC("WAVE"), wave), RiffStatus::Ok);
    EXPECT_EQ(wave.headerOffset, junk.size());
    EXPECT_EQ(riff.position(), junk.size() + 12);

    RiffChunk data;
    ASSERT_EQ(riff.findChunk(wave, FourCC("data"), data), RiffStatus::Ok);
    EXPECT_EQ(data.size, 5u);
    EXPECT_EQ(riff.position(), data.dataOffset);
    uint8_t body[8] = {};
    EXPECT_EQ(riff.read(body, 8), 6u) << "reading is bounded by the file (pad byte included), not the chunk";
    EXPECT_EQ(body[0], 5);
    EXPECT_EQ(riff.ascend(data, &wave), RiffStatus::Ok);
    EXPECT_EQ(riff.position(), riff.size()) << "pad byte after the odd data chunk";
    EXPECT_EQ(riff.findChunk(wave, FourCC("fmt "), data), RiffStatus::NotFound) << "search runs forward only";

    ASSERT_EQ(riff.findRiff(FourCC("WAVE"), wave), RiffStatus::Ok);
    RiffChunk list;
    ASSERT_EQ(riff.findChunk(wave, FourCC("LIST"), list), RiffStatus::Ok);
    EXPECT_EQ(list.formType, FourCC("INFO"));
    EXPECT_EQ(riff.findRiff(FourCC("RMID"), wave), RiffStatus::NotFound);

    riff = FromBytes(bytes);
    auto [ids, status] = Walk(riff);
    EXPECT_EQ(ids, "odd |fmt |LIST|data|");
    EXPECT_EQ(status, RiffStatus::NotFound);
}

TEST(Riff, DamagedFilesFailCleanly)
{
    // RIFF(4) size(4) WAVE(4), then "fmt " at 12 (size at 16), body 16 bytes,
    // then "data" at 36 (size at 40) with 8 bytes of samples.
    const auto good = Riff("WAVE", {MakeChunk("fmt ", PatternBytes(16)), MakeChunk("data", PatternBytes(8))});
    auto setU32 = [](size_t at, uint32_t v) {
        return [at, v](std::vector<uint8_t>& b) { StoreU32(b.data() + at, v); };
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> mutate;
        std::string ids;
        RiffStatus status;
    };
    const Case cases[] = {
        {"intact", [](auto&) {}, "fmt |data|", RiffStatus::NotFound},
        {"data size past the file", setU32(40, 9), "fmt |", RiffStatus::Truncated},
        {"data size 0xFFFFFFFF", setU32(40, 0xFFFFFFFF), "fmt |", RiffStatus::Truncated},
        {"fmt size past the file", setU32(16, 0x7FFFFFFF), "", RiffStatus::Truncated},
        {"fmt past the RIFF end", setU32(4, 20), "", RiffStatus::Malformed},
        {"RIFF size smaller than its chunks", setU32(4, 40), "fmt |", RiffStatus::Malformed},
        {"RIFF size past the file is taken to the file end", setU32(4, 0xFFFFFFFF), "fmt |data|", RiffStatus::NotFound},
        {"RIFF size 0", setU32(4, 0), "", RiffStatus::Malformed},
        {"empty data chunk",
         [](auto& b) {
             StoreU32(b.data() + 40, 0);
             b.resize(44);
         },
         "fmt |data|", RiffStatus::NotFound},
        {"RIFF ends inside a chunk header", setU32(4, 30), "fmt |", RiffStatus::NotFound},
        {"trailing stray bytes",
         [](auto& b) {
             b.insert(b.end(), {1, 2, 3});
         },
         "fmt |data|", RiffStatus::NotFound},
        {"form type AVI", [](auto& b) { std::memcpy(b.data() + 8, "AVI ", 4); }, "", RiffStatus::NotFound},
        {"not RIFF at all", [](auto& b) { std::memcpy(b.data(), "RIFX", 4); }, "", RiffStatus::NotFound},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        c.mutate(bytes);
        RiffFile riff = FromBytes(bytes);
        auto [ids, status] = Walk(riff);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(status, c.status) << c.name << ": " << platform::RiffStatusName(status);
    }
    // Every truncation of the file stops cleanly, never reads past it.
    for (size_t length = 0; length < good.size(); ++length) {
        RiffFile riff = FromBytes(std::vector<uint8_t>(good.begin(), good.begin() + length));
        auto [ids, status] = Walk(riff);
        EXPECT_NE(ids, "fmt |data|") << length;
        EXPECT_NE(status, RiffStatus::Ok) << length;
    }
}

TEST(Riff, RewritesChunksInPlaceInAFile)
{
    std::string path = ScratchFolder() + "edit.wav";
    WavSpec wavShape;
    wavShape.sampleRate = 22050;
    wavShape.withSmpl = true;
    wavShape.loops = {{10, 20}};
    wavShape.data = PatternBytes(100);
    WriteFile(path, MakeWav(wavShape));

    RiffFile riff;
    ASSERT_TRUE(riff.open(path, RiffFile::Mode::ReadWrite));
    RiffChunk wave, fmt, smpl;
    ASSERT_EQ(riff.findRiff(FourCC("WAVE"), wave), RiffStatus::Ok);
    ASSERT_EQ(riff.findChunk(wave, FourCC("fmt "), fmt), RiffStatus::Ok);
    uint8_t body[16];
    ASSERT_TRUE(riff.readExact(body, sizeof body));
    StoreU32(body + 4, 48000);
    ASSERT_TRUE(riff.seekRelative(-16));
    ASSERT_TRUE(riff.write(body, sizeof body));
    ASSERT_EQ(riff.ascend(fmt, &wave), RiffStatus::Ok);
    ASSERT_EQ(riff.findChunk(wave, FourCC("smpl"), smpl), RiffStatus::Ok);
    uint8_t period[4];
    StoreU32(period, 12345);
    ASSERT_TRUE(riff.seekRelative(8));
    ASSERT_TRUE(riff.write(period, 4));
    riff.close();

    auto bytes = ReadFile(path);
    EXPECT_EQ(LoadU32(bytes.data() + 24), 48000u);
    EXPECT_EQ(LoadU32(bytes.data() + 36 + 8 + 8), 12345u);
    EXPECT_EQ(bytes.size(), MakeWav(wavShape).size());

    RiffFile readOnly;
    ASSERT_TRUE(readOnly.open(path, RiffFile::Mode::Read));
    EXPECT_FALSE(readOnly.write(period, 4));
    EXPECT_FALSE(readOnly.seek(bytes.size() + 1));
    EXPECT_FALSE(readOnly.seekRelative(-1));
    EXPECT_FALSE(riff.open(ScratchFolder() + "missing.wav", RiffFile::Mode::Read));
}
