// Is a file one of our data files, and undamaged? Only the data block is
// looked at: its signature and its section checksum.
#include "voxbank/reader/CheckDatFile.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/DataFileFormat.h"

#include <cstring>

using namespace datafile;

int CheckDataFile(const std::string& datFile)
{
    if (!platform::pathExists(datFile))
        return ReportError("The file is not exist: " + datFile);
    // Reading is all the check does. Only a regular file is opened: a folder
    // has no content, and a pipe or device could block or never end.
    platform::BinaryFile file;
    if (!platform::isRegularFile(datFile) || !file.open(datFile, platform::BinaryFile::Mode::Read))
        return ReportError("Open dat file failed: " + datFile);

    uint8_t header[section::kSize] = {};
    size_t headerBytes = file.seek(kDataBlockOffset) ? file.read(header, sizeof header) : 0;
    const bool hasSignature = headerBytes >= section::kSignatureSize && std::memcmp(header, section::kSignature, section::kSignatureSize) == 0;

    // The rest of the block is summed as it streams by, so a file of any
    // length is checked in constant memory.
    uint32_t sum = 0;
    if (hasSignature && headerBytes == sizeof header) {
        uint8_t chunk[65536];
        for (size_t got; (got = file.read(chunk, sizeof chunk)) > 0;)
            sum += ByteSum(chunk, static_cast<int32_t>(got));
    }
    file.close();

    if (!hasSignature)
        return ReportNotice("Nonstandard data file: " + datFile);
    // A block too short to hold its section header has no checksum to match.
    if (headerBytes < sizeof header || static_cast<uint16_t>(sum) != LoadU16(header + section::kChecksum))
        return ReportError("Checksum error, the file maybe damaged: " + datFile);
    return 1;
}
