// The user-voice data file: a file header and a data header of 128 bytes
// each, then the data block. The block opens with the voice parameter
// section (section header, one record per voice, one per used sample slot,
// zero padding), then the sound bank, then the configure section. Offsets
// named *At are file offsets; the rest count from the start of their part.
#pragma once

#include <cstddef>
#include <cstdint>

namespace datafile {

constexpr size_t kHeaderSize = 128;
constexpr uint64_t kDataBlockOffset = 2 * kHeaderSize;

// File header: fixed texts, then its own checksum in the last four bytes.
namespace file_header {
constexpr size_t kCompany = 0, kCompanySize = 32;
constexpr size_t kUserVoice = 32, kUserVoiceSize = 16;
constexpr size_t kVersion = 48, kVersionSize = 16;
constexpr size_t kDate = 64, kDateSize = 16;
constexpr size_t kEmpty = 80, kEmptySize = 8, kEmptyCount = 3;
constexpr size_t kZeros = 104, kZeroCount = 2;
constexpr size_t kDataNumber = 112, kDataNumberSize = 11;
constexpr size_t kOne = 123;
constexpr size_t kChecksum = 124; // byte sum of offsets 0 to 123
static_assert(kEmpty + kEmptySize * kEmptyCount == kZeros);
static_assert(kZeros + 4 * kZeroCount == kDataNumber);
static_assert(kChecksum + 4 == kHeaderSize);
} // namespace file_header

// Data header: names, then sixteen 32-bit words from file offset 192 on.
namespace data_header {
constexpr size_t kDatFileName = 0, kDatFileNameSize = 32;
constexpr size_t kA2Long = 32, kA2LongSize = 12;
constexpr size_t kA2Short = 44, kA2ShortSize = 4;
constexpr size_t kConfigureFileName = 48, kConfigureFileNameSize = 16;
constexpr size_t kWords = 64, kWordCount = 16;
// Indexes of the words.
constexpr size_t kConfigureOffsetWord = 0;
constexpr size_t kConfigureSizeWord = 1;
constexpr size_t kConfigureChecksumWord = 2;
constexpr size_t kDataOffsetWord = 12;
constexpr size_t kDataSizeWord = 13;
constexpr size_t kDataChecksumWord = 14;
constexpr size_t kHeaderChecksumWord = 15; // byte sum of the data header before it
static_assert(kConfigureFileName + kConfigureFileNameSize == kWords);
static_assert(kWords + 4 * kWordCount == kHeaderSize);
} // namespace data_header

// File offsets of the checksums, patched after both headers are written.
constexpr size_t kFileHeaderChecksumAt = file_header::kChecksum;
constexpr size_t kConfigureChecksumAt = kHeaderSize + data_header::kWords + 4 * data_header::kConfigureChecksumWord;
constexpr size_t kDataChecksumAt = kHeaderSize + data_header::kWords + 4 * data_header::kDataChecksumWord;
constexpr size_t kDataHeaderChecksumAt = kHeaderSize + data_header::kWords + 4 * data_header::kHeaderChecksumWord;
static_assert(kConfigureChecksumAt == 200 && kDataChecksumAt == 248 && kDataHeaderChecksumAt == 252);

constexpr uint32_t kVoiceParamsSize = 131072;

// Section header at the start of the data block.
namespace section {
constexpr char kSignature[] = "VAVUVOZARIRUZAV "; // 16 characters, the last a blank
constexpr size_t kSignatureSize = 16;
constexpr size_t kName = 16, kNameSize = 32;          // data file name without extension
constexpr size_t kExtension = 48, kExtensionSize = 4; // ".SBK"
constexpr size_t kChecksum = 52;                      // 16 bits: byte sum of block offsets 128 to the end
constexpr size_t kVoiceCount = 54;                    // 16 bits
constexpr size_t kSampleCount = 56;                   // 16 bits
constexpr size_t kSoundBankOffset = 58;               // 32 bits, from the block's start
constexpr size_t kConfigureOffset = 62;               // 32 bits, from the block's start
constexpr size_t kUsed = 66;
constexpr size_t kSize = 128;
static_assert(sizeof kSignature - 1 == kSignatureSize);
static_assert(kName + kNameSize == kExtension && kExtension + kExtensionSize == kChecksum);
static_assert(kUsed <= kSize);
} // namespace section

constexpr size_t kRecordsOffset = section::kSize; // voice records, then sample records
constexpr size_t kRecordSize = 64;

namespace voice_record {
constexpr size_t kName = 0, kNameSize = 32;
constexpr size_t kVoiceNumber = 32; // 16 bits, 1 for the first voice
constexpr size_t kProgram = 34;
constexpr size_t kNote = 35;
constexpr size_t kUsed = 36;
static_assert(kName + kNameSize == kVoiceNumber && kUsed <= kRecordSize);
} // namespace voice_record

namespace sample_record {
constexpr size_t kVoiceNumber = 0;          // 16 bits
constexpr size_t kLayout = 2;               // slot index << 4 | bytes per sample
constexpr size_t kName = 3, kNameSize = 32; // sample file name without extension
constexpr size_t kRootKey = 35;
constexpr size_t kSampleRate = 36;   // 32 bits
constexpr size_t kSamplePeriod = 40; // 32 bits
constexpr size_t kDataSize = 44;     // 32 bits
constexpr size_t kVelocityLow = 48;
constexpr size_t kVelocityHigh = 49;
constexpr size_t kVolume = 50; // 16 bits
constexpr size_t kCoarseTune = 52;
constexpr size_t kFineTune = 53;
constexpr size_t kPitchFraction = 54; // 32 bits
constexpr size_t kUsed = 58;
static_assert(kName + kNameSize == kRootKey && kPitchFraction + 4 == kUsed && kUsed <= kRecordSize);
} // namespace sample_record

} // namespace datafile
