// The records of the voice parameter section as values: each is encoded by
// the writer and decoded by the opener, the check and inspect through the
// functions here, so a field's width and place are known in one spot.
#pragma once

#include "voxbank/format/DataFileFormat.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace datafile {

// The layout byte of a sample record: the slot in the high nibble, bytes per
// sample in the low one. A bytes value wider than a nibble is cut to it, so
// it never reads back as another slot.
struct SampleLayout {
    uint8_t slot = 0;
    uint8_t bytesPerSample = 0;
};
constexpr uint8_t EncodeLayout(SampleLayout layout)
{
    return static_cast<uint8_t>(layout.slot << 4 | (layout.bytesPerSample & 0x0F));
}
constexpr SampleLayout DecodeLayout(uint8_t byte)
{
    return SampleLayout{static_cast<uint8_t>(byte >> 4), static_cast<uint8_t>(byte & 0x0F)};
}
static_assert(DecodeLayout(EncodeLayout({1, 2})).slot == 1 && DecodeLayout(EncodeLayout({1, 2})).bytesPerSample == 2);

// The file header: fixed texts of the maker and the build's date.
struct FileHeader {
    std::string company = "Zelkor Electronics Co., Ltd.";
    std::string userVoice = "User Voice";
    std::string version = "Ver 1.0";
    std::string date;
    std::string empty[file_header::kEmptyCount];
    uint32_t zeros[file_header::kZeroCount] = {};
    std::string dataNumber = "Data Number";
    uint8_t one = 1;
    uint32_t checksum = 0; // FileHeaderSum of the header as encoded
};

// The data header: the names of the data file and its configure file, where
// the data block and the configure section lie, and the three checksums.
struct DataHeader {
    std::string datFileName;
    std::string a2Long = "A2";
    std::string a2Short = "A2";
    std::string configureFileName;
    uint32_t configureOffset = 0; // file offsets
    uint32_t configureSize = 0;
    uint32_t configureChecksum = 0;
    uint32_t reserved[data_header::kDataOffsetWord - data_header::kConfigureChecksumWord - 1] = {};
    uint32_t dataOffset = static_cast<uint32_t>(kDataBlockOffset);
    uint32_t dataSize = 0;
    uint32_t dataChecksum = 0;
    uint32_t headerChecksum = 0; // DataHeaderSum of the header as encoded
};
static_assert(sizeof(DataHeader::reserved) / sizeof(uint32_t) + 7 == data_header::kWordCount &&
              data_header::kHeaderChecksumWord == data_header::kDataOffsetWord + 3);

// The section header. A build writes the checksum and both offsets as zero
// and patches them once the data block is complete.
struct SectionHeader {
    std::string signature = section::kSignature; // all 16 bytes as stored
    std::string name;                            // the data file's title
    std::string extension = ".SBK";
    uint16_t checksum = 0;
    uint16_t voiceCount = 0;
    uint16_t sampleCount = 0;
    uint32_t soundBankOffset = 0;
    uint32_t configureOffset = 0;
};

struct VoiceRecord {
    std::string name;
    uint16_t voiceNumber = 0; // 1 for the first voice
    uint8_t program = 0;
    uint8_t note = 0;
};

struct SampleRecord {
    uint16_t voiceNumber = 0;
    SampleLayout layout;
    std::string name; // the sample file's name without extension
    uint8_t rootKey = 0;
    uint32_t sampleRate = 0;
    uint32_t samplePeriod = 0;
    uint32_t dataSize = 0;
    uint8_t velocityLow = 0;
    uint8_t velocityHigh = 0;
    uint16_t volume = 0;
    uint8_t coarseTune = 0; // a signed semitone count as its byte
    uint8_t fineTune = 0;
    uint32_t pitchFraction = 0;
};

// Each encoder fills all of its kHeaderSize, section::kSize or kRecordSize bytes (names
// cut to their field, unused bytes zero); each decoder reads that many.
// Names decode up to their first zero byte.
void EncodeFileHeader(const FileHeader& header, uint8_t* out);
FileHeader DecodeFileHeader(const uint8_t* in);
void EncodeDataHeader(const DataHeader& header, uint8_t* out);
DataHeader DecodeDataHeader(const uint8_t* in);
// The checksums the headers carry over themselves: the file header's over
// all bytes before it, the data header's likewise but with its configure
// and data checksums counted as zero, as a build sums it before they are
// known.
uint32_t FileHeaderSum(const uint8_t* header);
uint32_t DataHeaderSum(const uint8_t* header);
void EncodeSectionHeader(const SectionHeader& header, uint8_t* out);
SectionHeader DecodeSectionHeader(const uint8_t* in);
void EncodeVoiceRecord(const VoiceRecord& record, uint8_t* out);
VoiceRecord DecodeVoiceRecord(const uint8_t* in);
void EncodeSampleRecord(const SampleRecord& record, uint8_t* out);
SampleRecord DecodeSampleRecord(const uint8_t* in);

} // namespace datafile
