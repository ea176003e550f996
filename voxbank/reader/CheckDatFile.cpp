// Is a file one of our data files, and undamaged? Only the data block is
// looked at: its signature and its section checksum.
#include "voxbank/reader/CheckDatFile.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/DataFileRecords.h"
#include "voxbank/format/SampleMemory.h"

#include <algorithm>
#include <cstring>

using namespace datafile;

namespace {

bool HasSignature(const uint8_t* header, size_t headerBytes)
{
    return headerBytes >= section::kSignatureSize &&
           std::memcmp(header, section::kSignature, section::kSignatureSize) == 0;
}

// headerBytes of the section header were there; sum is the byte sum of
// everything after it.
int Verdict(const uint8_t* header, size_t headerBytes, uint32_t sum, const std::string& shownPath)
{
    if (!HasSignature(header, headerBytes))
        return ReportNotice("Nonstandard data file: " + shownPath);
    // A block too short to hold its section header has no checksum to match.
    if (headerBytes < section::kSize || static_cast<uint16_t>(sum) != DecodeSectionHeader(header).checksum)
        return ReportError("Checksum error, the file maybe damaged: " + shownPath);
    return 1;
}

// A configure section longer than this is no configure file the instrument
// reads; only its start is looked at.
constexpr size_t kConfigureBytesRead = 1 << 20;

// The sound bank stored in a sound file must fit the sample memory that the
// file's own configure section describes; one that describes none passes.
int BankFitsItsFlash(const SectionHeader& header, std::string_view configureText, const std::string& shownPath)
{
    const uint32_t bankOffset = header.soundBankOffset;
    const uint32_t configureOffset = header.configureOffset;
    const std::optional<sample_memory::Flash> flash = sample_memory::FlashOf(configureText);
    if (!flash || configureOffset < bankOffset || configureOffset - bankOffset <= flash->BankRoom())
        return 1;
    return ReportError("The sound bank does not fit the sample memory: " +
                       sample_memory::ShortfallText(configureOffset - bankOffset, *flash) + ": " + shownPath);
}

} // namespace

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

    // The rest of the file is summed as it streams by, so a file of any
    // length is checked in constant memory (a mapping would hold every page
    // of it).
    uint32_t sum = 0;
    if (HasSignature(header, headerBytes) && headerBytes == sizeof header) {
        uint8_t chunk[65536];
        for (size_t got; (got = file.read(chunk, sizeof chunk)) > 0;)
            sum += ByteSum(chunk, static_cast<int32_t>(got));
    }
    if (!Verdict(header, headerBytes, sum, datFile))
        return 0;
    const SectionHeader fields = DecodeSectionHeader(header);
    std::string configure;
    const uint64_t configureAt = kDataBlockOffset + uint64_t{fields.configureOffset};
    if (configureAt < file.length() && file.seek(configureAt)) {
        configure.resize(static_cast<size_t>(std::min<uint64_t>(file.length() - configureAt, kConfigureBytesRead)));
        configure.resize(file.read(configure.data(), configure.size()));
    }
    return BankFitsItsFlash(fields, configure, datFile);
}

int CheckDataFile(std::span<const uint8_t> file, const std::string& shownPath)
{
    const std::span<const uint8_t> block = file.subspan(std::min<size_t>(file.size(), kDataBlockOffset));
    const size_t headerBytes = std::min<size_t>(block.size(), section::kSize);
    uint32_t sum = 0;
    if (HasSignature(block.data(), headerBytes) && headerBytes == section::kSize) {
        constexpr size_t kPiece = size_t{1} << 30;
        for (std::span<const uint8_t> rest = block.subspan(section::kSize); !rest.empty();) {
            const size_t count = std::min(rest.size(), kPiece);
            sum += ByteSum(rest.data(), static_cast<int32_t>(count));
            rest = rest.subspan(count);
        }
    }
    if (!Verdict(block.data(), headerBytes, sum, shownPath))
        return 0;
    const SectionHeader fields = DecodeSectionHeader(block.data());
    const uint32_t configureOffset = fields.configureOffset;
    std::span<const uint8_t> configure;
    if (configureOffset < block.size())
        configure = block.subspan(configureOffset,
                                  std::min<size_t>(block.size() - configureOffset, kConfigureBytesRead));
    return BankFitsItsFlash(fields, std::string_view(reinterpret_cast<const char*>(configure.data()), configure.size()),
                            shownPath);
}
