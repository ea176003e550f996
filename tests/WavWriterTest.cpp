// The WAV header writer against the reader and against the bytes of a
// header spelled out by hand.
#include "TestSupport.h"

#include "platform/LittleEndian.h"
#include "platform/wav/WavReader.h"
#include "platform/wav/WavWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_support;

namespace {

// header, the data, its pad byte, then the trailing chunks.
std::vector<uint8_t> WavFile(const platform::wav::PcmFormat& format, const std::vector<uint8_t>& data,
                             const std::vector<uint8_t>& trailing)
{
    uint8_t header[platform::wav::canonical::kHeaderBytes];
    platform::wav::EncodePcmHeader(header, format, static_cast<uint32_t>(data.size()),
                                   static_cast<uint32_t>(trailing.size()));
    std::vector<uint8_t> file(header, header + sizeof header);
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() % 2)
        file.push_back(0);
    file.insert(file.end(), trailing.begin(), trailing.end());
    return file;
}

} // namespace

TEST(WavWriter, TheHeaderIsTheCanonicalOne)
{
    const std::vector<uint8_t> file = WavFile({2, 22050, 16}, {1, 2, 3, 4}, {});
    std::vector<uint8_t> expected;
    ByteWriter w(expected);
    w.bytes("RIFF", 4).u32(40).bytes("WAVE", 4).bytes("fmt ", 4).u32(16).u16(1).u16(2).u32(22050).u32(88200);
    w.u16(4).u16(16).bytes("data", 4).u32(4).u8(1).u8(2).u8(3).u8(4);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(platform::wav::RiffSizeOf(5, 68), 36u + 6u + 68u) << "an odd data chunk counts its pad byte";
}

TEST(WavWriter, WhatItWritesTheReaderReadsBack)
{
    struct Case {
        const char* what;
        platform::wav::PcmFormat format;
        size_t dataBytes;
        bool sampler;
    };
    const Case cases[] = {
        {"8-bit mono, odd data", {1, 8000, 8}, 101, false},
        {"16-bit stereo", {2, 48000, 16}, 400, false},
        {"16-bit mono with a sampler chunk after odd data", {1, 22050, 16}, 7, true},
        {"8-bit mono with a sampler chunk", {1, 44100, 8}, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::wav::LoopRecord loop{platform::FourCC("loop"), 0, 3, 9, 0, 0};
        const std::vector<uint8_t> sampler = c.sampler ? platform::wav::EncodeSamplerChunk({22675, 64, 0}, {loop})
                                                       : std::vector<uint8_t>{};
        const std::vector<uint8_t> file = WavFile(c.format, PatternBytes(c.dataBytes), sampler);
        const std::string path = ScratchFolder() + "written.wav";
        WriteFile(path, file);
        ClearMessages();
        platform::wav::WavInfoReader reader;
        ASSERT_TRUE(reader.open(path)) << MessageLog();
        EXPECT_EQ(reader.format().nChannels, c.format.channels);
        EXPECT_EQ(reader.format().nSamplesPerSec, c.format.sampleRate);
        EXPECT_EQ(reader.format().wBitsPerSample, c.format.bitsPerSample);
        EXPECT_EQ(reader.format().nBlockAlign, c.format.channels * c.format.bitsPerSample / 8);
        EXPECT_EQ(reader.format().nAvgBytesPerSec, c.format.sampleRate * reader.format().nBlockAlign);
        EXPECT_EQ(reader.dataSize(), c.dataBytes);
        EXPECT_EQ(reader.dataOffset(), 44);
        EXPECT_EQ(LoadU32(file.data() + 4), file.size() - 8) << "the RIFF size covers the whole file";
        if (c.sampler) {
            EXPECT_EQ(reader.loop().dwIdentifier, platform::FourCC("loop"));
            EXPECT_EQ(reader.loop().dwStart, 3u);
            EXPECT_EQ(reader.loop().dwEnd, 9u);
        }
        EXPECT_EQ(reader.tuning().coarse, platform::wav::TuningOf(0, static_cast<int>(c.format.sampleRate)).coarse);
    }
}
