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
struct HDR_PARAM {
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

bool WriteU32At(platform::BinaryFile& file, uint64_t offset, uint32_t value)
{
    uint8_t field[4];
    StoreU32(field, value);
    return file.seek(offset) && file.write(field, sizeof field);
}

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

HDR_PARAM HeaderParamsOf(const DataBlockLayout& layout)
{
    HDR_PARAM p{};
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

bool WriteFileHeader(platform::BinaryFile& file, const HDR_PARAM& p)
{
    namespace f = file_header;
    uint8_t header[kHeaderSize] = {};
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
    // The checksum is patched once both headers are written.
    return file.write(header, sizeof header);
}

bool WriteDataHeader(platform::BinaryFile& file, const HDR_PARAM& p)
{
    uint8_t header[kHeaderSize] = {};
    StoreText(header + kDatFileName, p.strDatFileName, kDatFileNameSize);
    StoreText(header + kA2Long, p.strA2Long, kA2LongSize);
    StoreText(header + kA2Short, p.strA2Short, kA2ShortSize);
    StoreText(header + kConfigureFileName, p.strConfigureFileName, kConfigureFileNameSize);
    static_assert(sizeof(HDR_PARAM::dwWords) / sizeof(HDR_PARAM::dwWords[0]) == kWordCount);
    for (size_t i = 0; i < kWordCount; ++i) {
        bool checksum = i == kConfigureChecksumWord || i == kDataChecksumWord || i == kHeaderChecksumWord;
        StoreU32(header + kWords + 4 * i, checksum ? 0 : p.dwWords[i]);
    }
    return file.write(header, sizeof header);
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
    uint32_t dataChecksum = 0;
    uint32_t configureChecksum = 0;
    if (!ByteSumOfFile(file, 0, layout.configureOffset, dataChecksum) ||
        !ByteSumOfFile(file, layout.configureOffset, layout.configureSize, configureChecksum))
        return 0;

    const HDR_PARAM params = HeaderParamsOf(layout);
    if (!PlaceBlockBehindHeaders(file, length) || !file.seek(0))
        return 0;
    if (!WriteFileHeader(file, params) || !WriteDataHeader(file, params) || file.position() != kDataBlockOffset)
        return 0;

    // The header checksums are taken over the headers as written, with the
    // configure and data checksum fields still zero.
    uint8_t headers[kDataBlockOffset];
    if (!file.seek(0) || !file.readExact(headers, sizeof headers))
        return 0;
    const uint32_t fileHdrChecksum = ByteSum(headers, kFileHeaderChecksumAt);
    const uint32_t dataHdrChecksum =
        ByteSum(headers + kHeaderSize, static_cast<int32_t>(kDataHeaderChecksumAt - kHeaderSize));
    bool ok = WriteU32At(file, kFileHeaderChecksumAt, fileHdrChecksum) &&
              WriteU32At(file, kConfigureChecksumAt, configureChecksum) &&
              WriteU32At(file, kDataChecksumAt, dataChecksum) && WriteU32At(file, kDataHeaderChecksumAt, dataHdrChecksum);
    return ok ? 1 : 0;
}
