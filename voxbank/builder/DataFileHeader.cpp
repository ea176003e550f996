#include "voxbank/builder/DataFileHeader.h"

#include "platform/File.h"
#include "platform/MessageSink.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/DataFileFormat.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace {

using namespace datafile;
using namespace datafile::data_header;

// The values of the file header and the data header of a build.
struct HeaderParams {
    std::string strCompany;
    std::string strUserVoice;
    std::string strVersion;
    std::string strDate;
    std::string strEmpty[3];
    uint32_t dwZero[2];
    std::string strDataNumber;
    uint8_t byOne;
    uint32_t dwFileHdrChecksum;
    std::string strDatFileName;
    std::string strA2Long;
    std::string strA2Short;
    std::string strConfigureFileName;
    uint32_t dwWords[16]; // file offsets 192 to 255 of the data header
};

// Puts the data block behind the room of the two headers. A build already
// writes it there (the file's origin is the block); a file that holds the
// block at its start has it moved back in pieces, last piece first, so no
// byte is overwritten before it has been read.
bool PlaceBlockBehindHeaders(platform::BinaryFile& file, uint64_t length)
{
    if (file.origin() == kDataBlockOffset) {
        file.setOrigin(0);
        return true;
    }
    if (file.origin() != 0)
        return false;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(length, 1u << 20)));
    for (uint64_t end = length; end > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(end, piece.size()));
        const uint64_t from = end - count;
        if (!file.seek(from) || !file.readExact(piece.data(), count) || !file.seek(from + kDataBlockOffset) ||
            !file.write(piece.data(), count))
            return false;
        end = from;
    }
    return true;
}

HeaderParams HeaderParamsOf(const DataBlockLayout& layout)
{
    HeaderParams p{};
    p.strCompany = "Zelkor Electronics Co., Ltd.";
    p.strUserVoice = "User Voice";
    p.strVersion = "Ver 1.0";
    std::string month, day, year;
    p.strDate = GetDateString(month, day, year);
    for (std::string& text : p.strEmpty)
        text.clear();
    p.dwZero[0] = p.dwZero[1] = 0;
    p.strDataNumber = "Data Number";
    p.byOne = 1;
    p.dwFileHdrChecksum = 0;

    p.strDatFileName = FileNameOf(layout.datFile);
    p.strA2Long = "A2";
    p.strA2Short = "A2";
    p.strConfigureFileName = FileNameOf(layout.configureFile);
    for (uint32_t& word : p.dwWords)
        word = 0;
    p.dwWords[kConfigureOffsetWord] = layout.configureOffset + static_cast<uint32_t>(kDataBlockOffset);
    p.dwWords[kConfigureSizeWord] = layout.configureSize;
    p.dwWords[kDataOffsetWord] = static_cast<uint32_t>(kDataBlockOffset);
    p.dwWords[kDataSizeWord] = layout.configureOffset;
    return p;
}

void StoreFileHeader(uint8_t* header, const HeaderParams& p)
{
    namespace f = file_header;
    StoreText(header + f::kCompany, p.strCompany, f::kCompanySize);
    StoreText(header + f::kUserVoice, p.strUserVoice, f::kUserVoiceSize);
    StoreText(header + f::kVersion, p.strVersion, f::kVersionSize);
    StoreText(header + f::kDate, p.strDate, f::kDateSize);
    for (size_t i = 0; i < f::kEmptyCount; ++i)
        StoreText(header + f::kEmpty + i * f::kEmptySize, p.strEmpty[i], f::kEmptySize);
    for (size_t i = 0; i < f::kZeroCount; ++i)
        StoreU32(header + f::kZeros + 4 * i, p.dwZero[i]);
    StoreText(header + f::kDataNumber, p.strDataNumber, f::kDataNumberSize);
    header[f::kOne] = p.byOne;
}

// The three checksum words stay 0 here; the caller fills them in.
void StoreDataHeader(uint8_t* header, const HeaderParams& p)
{
    StoreText(header + kDatFileName, p.strDatFileName, kDatFileNameSize);
    StoreText(header + kA2Long, p.strA2Long, kA2LongSize);
    StoreText(header + kA2Short, p.strA2Short, kA2ShortSize);
    StoreText(header + kConfigureFileName, p.strConfigureFileName, kConfigureFileNameSize);
    static_assert(sizeof(HeaderParams::dwWords) / sizeof(HeaderParams::dwWords[0]) == kWordCount);
    for (size_t i = 0; i < kWordCount; ++i) {
        bool checksum = i == kConfigureChecksumWord || i == kDataChecksumWord || i == kHeaderChecksumWord;
        StoreU32(header + kWords + 4 * i, checksum ? 0 : p.dwWords[i]);
    }
}

} // namespace

int WriteDataFileHeaders(platform::BinaryFile& file, const DataBlockLayout& layout)
{
    const uint64_t length = file.length();
    // The data block must be exactly the parts the section header names.
    if (static_cast<uint64_t>(layout.configureOffset) + layout.configureSize != length)
        return 0;
    // Header fields and the byte sum count are 32-bit: a larger block has no valid form.
    if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - kDataBlockOffset)
        return ReportError("Allocate memory failed, maybe the DAT file is too oversize.");
    DataBlockChecksums sums;
    if (layout.checksums)
        sums = *layout.checksums;
    else if (!ByteSumOfFile(file, 0, layout.configureOffset, sums.data) ||
             !ByteSumOfFile(file, layout.configureOffset, layout.configureSize, sums.configure))
        return 0;

    const HeaderParams params = HeaderParamsOf(layout);
    if (!PlaceBlockBehindHeaders(file, length))
        return 0;
    // Both headers are made in memory: their own checksums are taken over
    // them as made, with the configure and data checksum fields still zero.
    uint8_t headers[kDataBlockOffset] = {};
    StoreFileHeader(headers, params);
    StoreDataHeader(headers + kHeaderSize, params);
    const uint32_t fileHdrChecksum = ByteSum(headers, kFileHeaderChecksumAt);
    const uint32_t dataHdrChecksum =
        ByteSum(headers + kHeaderSize, static_cast<int32_t>(kDataHeaderChecksumAt - kHeaderSize));
    StoreU32(headers + kFileHeaderChecksumAt, fileHdrChecksum);
    StoreU32(headers + kConfigureChecksumAt, sums.configure);
    StoreU32(headers + kDataChecksumAt, sums.data);
    StoreU32(headers + kDataHeaderChecksumAt, dataHdrChecksum);
    return file.seek(0) && file.write(headers, sizeof headers) ? 1 : 0;
}
