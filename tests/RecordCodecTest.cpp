// Each record's and header's encoder and decoder against fixed bytes and
// each other, at the edges of every field: the writer, the opener, the
// decomposer and inspect all go through these.
#include "voxbank/format/DataFileRecords.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace datafile;
namespace sb = soundbank_format;

namespace {

std::vector<uint8_t> Bytes(const uint8_t* at, size_t count) { return {at, at + count}; }

bool ZeroFrom(const uint8_t* record, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        if (record[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(RecordCodec, LayoutByteKeepsSlotAndBytesApart)
{
    const struct {
        uint8_t slot, bytes, encoded;
        uint8_t slotBack, bytesBack;
    } cases[] = {
        {0, 1, 0x01, 0, 1}, {0, 2, 0x02, 0, 2},     {1, 1, 0x11, 1, 1},    {1, 2, 0x12, 1, 2},
        {0, 0, 0x00, 0, 0}, {15, 15, 0xFF, 15, 15}, {0, 0x12, 0x02, 0, 2}, // a bytes value past its nibble never reads
                                                                           // back as slot 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeLayout({c.slot, c.bytes}), c.encoded) << int(c.slot) << "/" << int(c.bytes);
        const SampleLayout back = DecodeLayout(c.encoded);
        EXPECT_EQ(back.slot, c.slotBack) << int(c.encoded);
        EXPECT_EQ(back.bytesPerSample, c.bytesBack) << int(c.encoded);
    }
}

TEST(RecordCodec, SampleAddressHoldsWordAndSelector)
{
    const struct {
        uint32_t word;
        uint8_t selector;
        uint32_t value;
        std::vector<uint8_t> stored; // upper word first, each little-endian
    } cases[] = {
        {0, sb::kWordSamples, 0, {0, 0, 0, 0}},
        {sb::kBankBase, sb::kWordSamples, 0x08100000, {0x10, 0x08, 0x00, 0x00}},
        {sb::kBankBase, sb::kLowByteSamples, 0x08100004, {0x10, 0x08, 0x04, 0x00}},
        {sb::kBankBase + 1, sb::kHighByteSamples, 0x08100018, {0x10, 0x08, 0x18, 0x00}},
        {sb::kWordAddressLimit - 1, sb::kHighByteSamples, 0xFFFFFFF8, {0xFF, 0xFF, 0xF8, 0xFF}},
        {sb::kWordAddressLimit - 1, 3, 0xFFFFFFFC, {0xFF, 0xFF, 0xFC, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sb::EncodeSampleAddress({c.word, c.selector}), c.value) << std::hex << c.word;
        uint8_t stored[4];
        sb::StoreSampleAddress(stored, {c.word, c.selector});
        EXPECT_EQ(Bytes(stored, 4), c.stored) << std::hex << c.word;
        const sb::SampleAddress back = sb::LoadSampleAddress(stored);
        EXPECT_EQ(back.word, c.word);
        EXPECT_EQ(back.selector, c.selector);
    }
}

TEST(RecordCodec, SampleAddressBitsBelowTheSelectorAreNoPartOfIt)
{
    // A damaged bank may set them; the decomposer clears them by encoding
    // what it decoded.
    const sb::SampleAddress decoded = sb::DecodeSampleAddress(0x08100007);
    EXPECT_EQ(decoded.word, sb::kBankBase);
    EXPECT_EQ(decoded.selector, sb::kLowByteSamples);
    EXPECT_EQ(sb::EncodeSampleAddress(decoded), 0x08100004u);
}

TEST(RecordCodec, TuningWordHoldsCoarseAndDoubledFine)
{
    const struct {
        int coarse; // as the tuning procedure gives it
        uint8_t fine;
        uint16_t word;
    } cases[] = {
        {0, 0, 0x0000}, {4, 0, 0x0400}, {4, 1, 0x0402}, {127, 127, 0x7FFE}, {-1, 127, 0xFFFE}, {-128, 64, 0x8080},
    };
    for (const auto& c : cases) {
        const instrument::Tuning tuning{static_cast<uint8_t>(c.coarse), c.fine};
        EXPECT_EQ(instrument::EncodeTuning(tuning), c.word) << c.coarse << "/" << int(c.fine);
        const instrument::Tuning back = instrument::DecodeTuning(c.word);
        EXPECT_EQ(static_cast<int8_t>(back.coarse), c.coarse);
        EXPECT_EQ(back.fine, c.fine);
    }
}

TEST(RecordCodec, SoundValuesChangeOnlyTheirFieldsOfTheBlock)
{
    uint8_t block[instrument::param_block::kSize];
    std::memcpy(block, instrument::param_block::kDefault, sizeof block);
    const instrument::SoundValues values{255, {0xE7, 127}, 0x7F00};
    instrument::StoreSoundValues(block, values);
    for (size_t i = 0; i < sizeof block; ++i) {
        if (i == 23 || i == 42 || i == 43 || i == 62 || i == 63)
            continue;
        EXPECT_EQ(block[i], instrument::param_block::kDefault[i]) << "byte " << i;
    }
    EXPECT_EQ(Bytes(block + 42, 2), (std::vector<uint8_t>{0xFE, 0xE7}));
    EXPECT_EQ(Bytes(block + 62, 2), (std::vector<uint8_t>{0x00, 0x7F}));
    const instrument::SoundValues back = instrument::LoadSoundValues(block);
    EXPECT_EQ(back.volume, 255);
    EXPECT_EQ(back.tuning.coarse, 0xE7);
    EXPECT_EQ(back.tuning.fine, 127);
    EXPECT_EQ(back.pan, 0x7F00);
}

namespace {

// The values of a real build of 528 voices, checksums as inspect computed
// them from the file.
FileHeader BuiltFileHeader()
{
    FileHeader header;
    header.date = "01-02-2027";
    return header;
}

DataHeader BuiltDataHeader()
{
    DataHeader header;
    header.datFileName = "k2.dat";
    header.configureFileName = "Chip256.ini";
    header.configureOffset = 0x780AE;
    header.configureSize = 96;
    header.configureChecksum = 0x1B09;
    header.dataSize = 491438;
    header.dataChecksum = 0x2732784;
    return header;
}

} // namespace

TEST(RecordCodec, FileHeaderHoldsItsTextsAndSumsTheBytesBeforeItsChecksum)
{
    FileHeader built = BuiltFileHeader();
    built.checksum = 0x01020304;
    uint8_t bytes[kHeaderSize];
    std::memset(bytes, 0xAA, sizeof bytes);
    EncodeFileHeader(built, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "Zelkor Electronics Co., Ltd.");
    EXPECT_TRUE(ZeroFrom(bytes, 28, 32));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 32)), "User Voice");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 48)), "Ver 1.0");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 64)), "01-02-2027");
    EXPECT_TRUE(ZeroFrom(bytes, 74, 112));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 112), 11), "Data Number");
    EXPECT_EQ(Bytes(bytes + 123, 5), (std::vector<uint8_t>{1, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(FileHeaderSum(bytes), 0x152Du);

    FileHeader full;
    full.company = std::string(32, 'c');
    full.userVoice = std::string(16, 'u');
    full.version = std::string(16, 'v');
    full.date = std::string(16, 'd');
    for (std::string& text : full.empty)
        text = std::string(8, 'e');
    full.zeros[0] = full.zeros[1] = 0xFFFFFFFF;
    full.dataNumber = std::string(11, 'n');
    full.one = 0xFF;
    full.checksum = 0xFFFFFFFF;
    for (const FileHeader& header : {built, full}) {
        EncodeFileHeader(header, bytes);
        const FileHeader back = DecodeFileHeader(bytes);
        EXPECT_EQ(back.company, header.company);
        EXPECT_EQ(back.userVoice, header.userVoice);
        EXPECT_EQ(back.version, header.version);
        EXPECT_EQ(back.date, header.date);
        for (size_t i = 0; i < std::size(header.empty); ++i)
            EXPECT_EQ(back.empty[i], header.empty[i]);
        EXPECT_EQ(back.zeros[0], header.zeros[0]);
        EXPECT_EQ(back.zeros[1], header.zeros[1]);
        EXPECT_EQ(back.dataNumber, header.dataNumber);
        EXPECT_EQ(back.one, header.one);
        EXPECT_EQ(back.checksum, header.checksum);
    }
    full.date = std::string(20, 'D'); // cut to its field, not into the next
    EncodeFileHeader(full, bytes);
    EXPECT_EQ(DecodeFileHeader(bytes).date, std::string(16, 'D'));
    EXPECT_EQ(DecodeFileHeader(bytes).empty[0], std::string(8, 'e'));
}

TEST(RecordCodec, DataHeaderHoldsItsWordsAndItsSumLeavesOutTheContentChecksums)
{
    const DataHeader built = BuiltDataHeader();
    uint8_t bytes[kHeaderSize];
    std::memset(bytes, 0xAA, sizeof bytes);
    EncodeDataHeader(built, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "k2.dat");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 32)), "A2");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 44)), "A2");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 48)), "Chip256.ini");
    // Words from file offset 192 on: configure offset, size, checksum; data
    // offset, size, checksum and the header's own sum in the last four.
    EXPECT_EQ(Bytes(bytes + 64, 12), (std::vector<uint8_t>{0xAE, 0x80, 0x07, 0, 96, 0, 0, 0, 0x09, 0x1B, 0, 0}));
    EXPECT_TRUE(ZeroFrom(bytes, 76, 112));
    EXPECT_EQ(Bytes(bytes + 112, 16),
              (std::vector<uint8_t>{0, 1, 0, 0, 0xAE, 0x7F, 0x07, 0, 0x84, 0x27, 0x73, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(DataHeaderSum(bytes), 0x943u);

    // The content checksums are filled in after the header's own sum.
    DataHeader other = built;
    other.configureChecksum = 0xFFFFFFFF;
    other.dataChecksum = 0;
    EncodeDataHeader(other, bytes);
    EXPECT_EQ(DataHeaderSum(bytes), 0x943u);
    other.reserved[0] = 1;
    EncodeDataHeader(other, bytes);
    EXPECT_EQ(DataHeaderSum(bytes), 0x944u);

    DataHeader full;
    full.datFileName = std::string(32, 'f');
    full.a2Long = std::string(12, 'l');
    full.a2Short = std::string(4, 's');
    full.configureFileName = std::string(16, 'c');
    full.configureOffset = full.configureSize = full.configureChecksum = 0xFFFFFFFF;
    for (uint32_t& word : full.reserved)
        word = 0xFFFFFFFF;
    full.dataOffset = full.dataSize = full.dataChecksum = full.headerChecksum = 0xFFFFFFFF;
    for (const DataHeader& header : {built, full}) {
        EncodeDataHeader(header, bytes);
        const DataHeader back = DecodeDataHeader(bytes);
        EXPECT_EQ(back.datFileName, header.datFileName);
        EXPECT_EQ(back.a2Long, header.a2Long);
        EXPECT_EQ(back.a2Short, header.a2Short);
        EXPECT_EQ(back.configureFileName, header.configureFileName);
        EXPECT_EQ(back.configureOffset, header.configureOffset);
        EXPECT_EQ(back.configureSize, header.configureSize);
        EXPECT_EQ(back.configureChecksum, header.configureChecksum);
        for (size_t i = 0; i < std::size(header.reserved); ++i)
            EXPECT_EQ(back.reserved[i], header.reserved[i]);
        EXPECT_EQ(back.dataOffset, header.dataOffset);
        EXPECT_EQ(back.dataSize, header.dataSize);
        EXPECT_EQ(back.dataChecksum, header.dataChecksum);
        EXPECT_EQ(back.headerChecksum, header.headerChecksum);
    }
    full.datFileName = std::string(40, 'F'); // cut to its field, not into "A2"
    EncodeDataHeader(full, bytes);
    EXPECT_EQ(DecodeDataHeader(bytes).datFileName, std::string(32, 'F'));
    EXPECT_EQ(DecodeDataHeader(bytes).a2Long, std::string(12, 'l'));
}

TEST(RecordCodec, SectionHeaderRoundTripsAtItsExtremes)
{
    SectionHeader lowest; // what a build writes before it patches the header
    lowest.name = "";
    SectionHeader highest;
    highest.name = std::string(32, 'n');
    highest.checksum = 0xFFFF;
    highest.voiceCount = 0xFFFF;
    highest.sampleCount = 0xFFFF;
    highest.soundBankOffset = 0xFFFFFFFF;
    highest.configureOffset = 0xFFFFFFFF;
    for (const SectionHeader& header : {lowest, highest}) {
        uint8_t bytes[section::kSize];
        std::memset(bytes, 0xAA, sizeof bytes);
        EncodeSectionHeader(header, bytes);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), "VAVUVOZARIRUZAV ");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 48), 4), ".SBK");
        EXPECT_TRUE(ZeroFrom(bytes, section::kUsed, section::kSize));
        const SectionHeader back = DecodeSectionHeader(bytes);
        EXPECT_EQ(back.signature, header.signature);
        EXPECT_EQ(back.name, header.name);
        EXPECT_EQ(back.extension, header.extension);
        EXPECT_EQ(back.checksum, header.checksum);
        EXPECT_EQ(back.voiceCount, header.voiceCount);
        EXPECT_EQ(back.sampleCount, header.sampleCount);
        EXPECT_EQ(back.soundBankOffset, header.soundBankOffset);
        EXPECT_EQ(back.configureOffset, header.configureOffset);
    }
    uint8_t bytes[section::kSize];
    highest.name = std::string(40, 'x'); // cut to its field, not into the extension
    highest.checksum = 0x1234;
    highest.configureOffset = 0x01020304;
    EncodeSectionHeader(highest, bytes);
    EXPECT_EQ(DecodeSectionHeader(bytes).name, std::string(32, 'x'));
    EXPECT_EQ(DecodeSectionHeader(bytes).extension, ".SBK");
    EXPECT_EQ(Bytes(bytes + 52, 2), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(Bytes(bytes + 62, 4), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
}

TEST(RecordCodec, VoiceRecordRoundTripsAtItsExtremes)
{
    const VoiceRecord cases[] = {
        {"", 0, 0, 0},
        {std::string(32, 'v'), 0xFFFF, 255, 255},
        {"Kick", 1, 94, 21},
    };
    for (const VoiceRecord& record : cases) {
        uint8_t bytes[kRecordSize];
        std::memset(bytes, 0xAA, sizeof bytes);
        EncodeVoiceRecord(record, bytes);
        EXPECT_TRUE(ZeroFrom(bytes, voice_record::kUsed, kRecordSize)) << record.name;
        const VoiceRecord back = DecodeVoiceRecord(bytes);
        EXPECT_EQ(back.name, record.name);
        EXPECT_EQ(back.voiceNumber, record.voiceNumber);
        EXPECT_EQ(back.program, record.program);
        EXPECT_EQ(back.note, record.note);
    }
    uint8_t bytes[kRecordSize];
    EncodeVoiceRecord({"Snare", 0x0210, 99, 108}, bytes);
    EXPECT_EQ(Bytes(bytes + 30, 6), (std::vector<uint8_t>{0, 0, 0x10, 0x02, 99, 108}));
}

TEST(RecordCodec, SampleRecordRoundTripsAtItsExtremes)
{
    SampleRecord lowest;
    SampleRecord highest;
    highest.voiceNumber = 0xFFFF;
    highest.layout = {15, 15};
    highest.name = std::string(32, 's');
    highest.rootKey = 255;
    highest.sampleRate = highest.samplePeriod = highest.dataSize = highest.pitchFraction = 0xFFFFFFFF;
    highest.velocityLow = highest.velocityHigh = 255;
    highest.volume = 0xFFFF;
    highest.coarseTune = highest.fineTune = 255;
    SampleRecord typical;
    typical.voiceNumber = 528;
    typical.layout = {1, 2};
    typical.name = "kick_l";
    typical.rootKey = 60;
    typical.sampleRate = 44100;
    typical.samplePeriod = 22676;
    typical.dataSize = 88200;
    typical.velocityLow = 1;
    typical.velocityHigh = 127;
    typical.volume = 100;
    typical.coarseTune = 0xE7; // -25 semitones
    typical.fineTune = 64;
    typical.pitchFraction = 0x80000000;
    for (const SampleRecord& record : {lowest, highest, typical}) {
        uint8_t bytes[kRecordSize];
        std::memset(bytes, 0xAA, sizeof bytes);
        EncodeSampleRecord(record, bytes);
        EXPECT_TRUE(ZeroFrom(bytes, sample_record::kUsed, kRecordSize)) << record.name;
        const SampleRecord back = DecodeSampleRecord(bytes);
        EXPECT_EQ(back.voiceNumber, record.voiceNumber);
        EXPECT_EQ(back.layout.slot, record.layout.slot);
        EXPECT_EQ(back.layout.bytesPerSample, record.layout.bytesPerSample);
        EXPECT_EQ(back.name, record.name);
        EXPECT_EQ(back.rootKey, record.rootKey);
        EXPECT_EQ(back.sampleRate, record.sampleRate);
        EXPECT_EQ(back.samplePeriod, record.samplePeriod);
        EXPECT_EQ(back.dataSize, record.dataSize);
        EXPECT_EQ(back.velocityLow, record.velocityLow);
        EXPECT_EQ(back.velocityHigh, record.velocityHigh);
        EXPECT_EQ(back.volume, record.volume);
        EXPECT_EQ(back.coarseTune, record.coarseTune);
        EXPECT_EQ(back.fineTune, record.fineTune);
        EXPECT_EQ(back.pitchFraction, record.pitchFraction);
    }
    // Every field at its place: a shifted one would round-trip and still be wrong.
    uint8_t bytes[kRecordSize];
    EncodeSampleRecord(typical, bytes);
    const std::vector<uint8_t> expected = {
        0x10, 0x02, 0x12, 'k', 'i', 'c', 'k', '_', 'l', 0, // voice, layout, name
    };
    EXPECT_EQ(Bytes(bytes, expected.size()), expected);
    EXPECT_EQ(Bytes(bytes + 35, 23), (std::vector<uint8_t>{60, 0x44, 0xAC, 0,   0, 0x94, 0x58, 0, 0, 0x88, 0x58, 0x01,
                                                           0,  1,    127,  100, 0, 0xE7, 64,   0, 0, 0,    0x80}));
}

TEST(RecordCodec, BuiltInstrumentLayoutIsWhatItsBytesSay)
{
    // The build keeps the layout it made instead of parsing its own bytes;
    // the parser of stored files must find the same one.
    for (size_t splits : {size_t{1}, size_t{2}}) {
        std::vector<uint8_t> file;
        instrument::AppendHeader(file, "/kit/", splits);
        for (size_t k = 0; k < splits; ++k)
            instrument::AppendWaveRecord(file, {"s" + std::to_string(k), 2, 0, 9, 9, 0, 0, 44100});
        file.insert(file.end(), instrument::kParamMark, instrument::kParamMark + instrument::kParamMarkSize);
        for (size_t k = 0; k < splits; ++k)
            instrument::AppendSplitRecord(file, 0, k + 1 == splits, 127,
                                          static_cast<uint16_t>(3 * splits + k * instrument::param_block::kSize / 2));
        for (size_t k = 0; k < splits; ++k)
            file.insert(file.end(), instrument::param_block::kDefault,
                        instrument::param_block::kDefault + instrument::param_block::kSize);
        instrument::Layout parsed;
        ASSERT_EQ(instrument::ParseLayout(file, parsed), instrument::LayoutResult::Ok) << splits;
        const instrument::Layout built = instrument::BuiltLayout(splits);
        EXPECT_EQ(built.splitCount, parsed.splitCount);
        EXPECT_EQ(built.dataStart, parsed.dataStart);
        EXPECT_EQ(built.dataSize, parsed.dataSize);
        EXPECT_EQ(built.blockOffsets, parsed.blockOffsets);
        EXPECT_EQ(built.dataStart + built.dataSize, file.size());
    }
}
