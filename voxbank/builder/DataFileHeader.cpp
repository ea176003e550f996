#include "voxbank/builder/DataFileHeader.h"

#include "platform/File.h"
#include "platform/MessageSink.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/DataFileRecords.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace {

using namespace datafile;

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

FileHeader FileHeaderOf()
{
    FileHeader header;
    std::string month, day, year;
    header.date = GetDateString(month, day, year);
    return header;
}

DataHeader DataHeaderOf(const DataBlockLayout& layout, const DataBlockChecksums& sums)
{
    DataHeader header;
    header.datFileName = FileNameOf(layout.datFile);
    header.configureFileName = FileNameOf(layout.configureFile);
    header.configureOffset = layout.configureOffset + static_cast<uint32_t>(kDataBlockOffset);
    header.configureSize = layout.configureSize;
    header.dataSize = layout.configureOffset;
    header.configureChecksum = sums.configure;
    header.dataChecksum = sums.data;
    return header;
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

    FileHeader fileHeader = FileHeaderOf();
    DataHeader dataHeader = DataHeaderOf(layout, sums);
    if (!PlaceBlockBehindHeaders(file, length))
        return 0;
    // Each header's own checksum is taken over it as encoded.
    uint8_t headers[kDataBlockOffset] = {};
    EncodeFileHeader(fileHeader, headers);
    fileHeader.checksum = FileHeaderSum(headers);
    EncodeFileHeader(fileHeader, headers);
    EncodeDataHeader(dataHeader, headers + kHeaderSize);
    dataHeader.headerChecksum = DataHeaderSum(headers + kHeaderSize);
    EncodeDataHeader(dataHeader, headers + kHeaderSize);
    return file.seek(0) && file.write(headers, sizeof headers) ? 1 : 0;
}
