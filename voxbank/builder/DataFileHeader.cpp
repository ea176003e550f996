// The two 128-byte headers in front of a data block and their checksums.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/MessageSink.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint32_t kDataBlockOffset = 2 * kHeaderSize;

// Positions in the file of the checksums written after both headers.
constexpr size_t kFileHdrChecksumAt = 124;
constexpr size_t kConfigureChecksumAt = 200;
constexpr size_t kDataChecksumAt = 248;
constexpr size_t kDataHdrChecksumAt = 252;

// Indexes into HDR_PARAM::dwWords (file offset 192 + 4 * index).
enum HeaderWord : size_t {
    kConfigureFileOffset = 0,
    kConfigureSize = 1,
    kConfigureChecksum = 2,
    kDataFileOffset = 12,
    kDataSize = 13,
    kDataChecksum = 14,
    kDataHdrChecksum = 15,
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

} // namespace

void CMakeUserVoice::InitHdrParam(const uint8_t*)
{
    HDR_PARAM& p = m_HdrParam;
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

    p.strDatFileName = FileNameOf(m_strDatFile);
    p.strA2Long = "A2";
    p.strA2Short = "A2";
    p.strConfigureFileName = FileNameOf(m_strConfigureFile);
    for (uint32_t& word : p.dwWords)
        word = 0;
    p.dwWords[kConfigureFileOffset] = m_dwConfigureOffset + kDataBlockOffset;
    p.dwWords[kConfigureSize] = m_dwConfigureSize;
    p.dwWords[kDataFileOffset] = kDataBlockOffset;
    p.dwWords[kDataSize] = m_dwConfigureOffset;
}

void CMakeUserVoice::WriteFileHdrInfo(platform::BinaryFile& file)
{
    const HDR_PARAM& p = m_HdrParam;
    std::vector<uint8_t> header;
    ByteWriter out(header);
    out.text(p.strCompany, 32).text(p.strUserVoice, 16).text(p.strVersion, 16).text(p.strDate, 16);
    for (const std::string& text : p.strEmpty)
        out.text(text, 8);
    out.u32(p.dwZero[0]).u32(p.dwZero[1]);
    out.text(p.strDataNumber, 11).u8(p.byOne).u32(0);
    file.write(header);
}

void CMakeUserVoice::WriteDataHdrInfo(platform::BinaryFile& file)
{
    const HDR_PARAM& p = m_HdrParam;
    std::vector<uint8_t> header;
    ByteWriter out(header);
    out.text(p.strDatFileName, 32).text(p.strA2Long, 12).text(p.strA2Short, 4).text(p.strConfigureFileName, 16);
    for (size_t i = 0; i < std::size(p.dwWords); ++i) {
        bool checksum = i == kConfigureChecksum || i == kDataChecksum || i == kDataHdrChecksum;
        out.u32(checksum ? 0 : p.dwWords[i]);
    }
    file.write(header);
}

int CMakeUserVoice::AddHdrInfo(platform::BinaryFile& file)
{
    const uint64_t length = file.length();
    // The data block must be exactly the parts the section header names.
    if (static_cast<uint64_t>(m_dwConfigureOffset) + m_dwConfigureSize != length)
        return 0;
    // Header fields and the byte sum count are 32-bit: a larger block has no valid form.
    if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - kDataBlockOffset) {
        ShowMessage("Allocate memory failed, maybe the DAT file is too oversize.", platform::kBoxError);
        return 0;
    }
    uint32_t dataChecksum = 0;
    uint32_t configureChecksum = 0;
    if (!ByteSumOfFile(file, 0, m_dwConfigureOffset, dataChecksum) ||
        !ByteSumOfFile(file, m_dwConfigureOffset, m_dwConfigureSize, configureChecksum))
        return 0;

    InitHdrParam(nullptr);
    if (!PlaceBlockBehindHeaders(file, length) || !file.seek(0))
        return 0;
    WriteFileHdrInfo(file);
    WriteDataHdrInfo(file);
    if (file.position() != kDataBlockOffset)
        return 0;

    // The header checksums are taken over the headers as written, with the
    // configure and data checksum fields still zero.
    uint8_t headers[kDataBlockOffset];
    if (!file.seek(0) || !file.readExact(headers, sizeof headers))
        return 0;
    const uint32_t fileHdrChecksum = ByteSum(headers, kFileHdrChecksumAt);
    const uint32_t dataHdrChecksum =
        ByteSum(headers + kHeaderSize, static_cast<int32_t>(kDataHdrChecksumAt - kHeaderSize));
    m_HdrParam.dwFileHdrChecksum = fileHdrChecksum;
    m_HdrParam.dwWords[kConfigureChecksum] = configureChecksum;
    m_HdrParam.dwWords[kDataChecksum] = dataChecksum;
    m_HdrParam.dwWords[kDataHdrChecksum] = dataHdrChecksum;

    bool ok = WriteU32At(file, kFileHdrChecksumAt, fileHdrChecksum) &&
              WriteU32At(file, kConfigureChecksumAt, configureChecksum) &&
              WriteU32At(file, kDataChecksumAt, dataChecksum) && WriteU32At(file, kDataHdrChecksumAt, dataHdrChecksum);
    return ok ? 1 : 0;
}
