#include "voxbank/builder/DataFileBuild.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/StagedFile.h"
#include "voxbank/builder/FlashConfig.h"
#include "voxbank/builder/SampleHeaders.h"
#include "voxbank/builder/SampleMemoryCheck.h"
#include "voxbank/builder/VoiceList.h"
#include "voxbank/builder/VoiceParams.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/DataFileRecords.h"
#include "voxbank/soundbank/SoundBankCompiler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <unistd.h>
#include <vector>

namespace {

// The data file is written under a temporary name beside the target and
// only renamed over it when the build succeeds, so a failed build never
// destroys the previous file nor leaves a partial one. The data block is
// written behind room for the two headers, which the header step fills in
// last; so the block never has to move.
bool CreateStagedDataFile(platform::StagedFile& staged)
{
    if (!staged.create() || !staged.file.writeZeros(datafile::kDataBlockOffset))
        return false;
    staged.file.setOrigin(datafile::kDataBlockOffset);
    return true;
}

// The existing file among the build's inputs that the target names, or
// empty: writing the data file over it would destroy what is being read.
// A sample file the header stage read is known by the stamp it took then;
// only the other inputs are looked up here.
std::string InputAt(const std::string& target, const Voices& voices, const std::string& configureFile,
                    const SampleHeads& heads)
{
    platform::FileId targetId;
    if (!platform::fileIdOf(target, targetId))
        return {};
    auto isTarget = [&](const std::string& input) {
        if (const SampleHead* head = heads.find(input))
            return platform::FileId{head->stamp.device, head->stamp.inode} == targetId;
        platform::FileId id;
        return !input.empty() && platform::fileIdOf(input, id) && id == targetId;
    };
    for (const std::string& input : {GetModuleFolder() + "Flash/database.dat", configureFile})
        if (isTarget(input))
            return input;
    for (const VoiceEntry& entry : voices) {
        for (const SampleSlot& slot : entry.Slots) {
            if (!slot.szPath[0])
                continue;
            std::string input = TextOf(slot.szPath);
            if (isTarget(input))
                return input;
        }
    }
    return {};
}

// The system's reason for a failed call, as a second line under a message
// that names only the step: "<path>: <reason>".
std::string ReasonLine(const std::string& path, int error) { return "\n" + path + ": " + std::strerror(error); }

// Why the data file could not be begun. The staging file's own error is the
// reason unless the target itself is what stands in the way.
int ReportCreateFailed(const std::string& datFile, int error)
{
    if (platform::isDirectory(datFile))
        error = EISDIR;
    else if (platform::pathExists(datFile) && access(datFile.c_str(), W_OK) != 0)
        error = errno;
    if (error == 0)
        return ReportError("Create user voice file failed");
    return ReportError("Create user voice file failed" + ReasonLine(datFile, error));
}

// A list that cannot be read at all is reported with the system's reason
// under the message a list without voices gives, before the reader runs.
bool ListIsReadable(const std::string& lstFile)
{
    int error = 0;
    if (platform::isDirectory(lstFile)) {
        error = EISDIR;
    } else {
        platform::BinaryFile probe;
        if (!probe.open(lstFile, platform::BinaryFile::Mode::Read))
            error = errno;
    }
    if (error == 0)
        return true;
    ReportNotice("Not find valid instrument in voice list." + ReasonLine(lstFile, error));
    return false;
}

int ReportOutputIsInput(const std::string& datFile, const std::string& input)
{
    return ReportError("The data file would overwrite an input of the build: " + datFile + " is " + input);
}

// Byte sums of the parts of a finished data block.
struct PartSums {
    uint32_t records = 0; // data offsets 128 to the sound bank: voice and sample records, padding
    uint32_t soundBank = 0;
    uint32_t configure = 0;
};

// The small parts are summed from the file; the sound bank, which is most of
// the file, was summed by its writer.
bool SumParts(const platform::BinaryFile& file, const DataBlockLayout& layout, uint32_t soundBankSum, PartSums& sums)
{
    const uint64_t recordsStart = datafile::section::kSize;
    if (layout.soundBankOffset < recordsStart || layout.configureOffset < layout.soundBankOffset)
        return false;
    sums.soundBank = soundBankSum;
    return ByteSumAt(file, recordsStart, layout.soundBankOffset - recordsStart, sums.records) &&
           ByteSumAt(file, layout.configureOffset, layout.configureSize, sums.configure);
}

// Section checksum (data offsets 128 to the end) and the two offsets,
// patched into the section header of the finished data block; then the
// data block's checksums follow from the header as patched and the sums.
bool PatchSectionHeader(platform::BinaryFile& file, DataBlockLayout& layout, const PartSums& sums)
{
    const uint32_t body = sums.records + sums.soundBank;
    uint8_t header[datafile::section::kSize];
    if (file.readAt(0, header, sizeof header) != sizeof header)
        return false;
    datafile::SectionHeader fields = datafile::DecodeSectionHeader(header);
    fields.checksum = static_cast<uint16_t>(body + sums.configure);
    fields.soundBankOffset = layout.soundBankOffset;
    fields.configureOffset = layout.configureOffset;
    datafile::EncodeSectionHeader(fields, header);
    if (!file.writeAt(0, header, sizeof header))
        return false;
    layout.checksums = DataBlockChecksums{ByteSum(header, sizeof header) + body, sums.configure};
    return true;
}

const char* const kNoConfigureFile =
    "You must connect your device at least once. Then you can get the flash information and make the user voice.";

} // namespace

bool ConfigureCheck::holds()
{
    if (m_prepared.file.empty())
        return false;
    m_failure = ReadConfigureSection(m_prepared.file, m_prepared.section);
    return m_failure.empty();
}

void ConfigureCheck::report()
{
    m_reported = true;
    if (m_prepared.file.empty()) {
        ReportNotice(kNoConfigureFile);
        return;
    }
    ReportError(m_failure);
    ShowAppMessage("WriteConfigureFile error!");
}

namespace {} // namespace

int CheckBuildPaths(const std::string& datFile, const std::string& lstFile)
{
    if (!platform::pathExists(lstFile))
        return ReportError("Can't find the LST file");
    if (platform::isSameFile(datFile, lstFile))
        return ReportOutputIsInput(datFile, lstFile);
    return 1;
}

int ReadBuildList(const std::string& lstFile, Voices& table, int32_t& voiceCount, int32_t& sampleCount)
{
    if (!ListIsReadable(lstFile) || !ReadVoiceList(lstFile, table, voiceCount, sampleCount)) {
        ShowAppMessage("ReadLstFile error");
        return 0;
    }
    return 1;
}

namespace {

// The voices the sound bank is made of: the counted ones, as far as the
// table holds them (a count past the table is refused before the bank).
std::span<VoiceEntry> VoicesInUse(Voices& table, int32_t voiceCount)
{
    return std::span<VoiceEntry>(table).first(static_cast<size_t>(std::clamp(voiceCount, 0, kMaxVoices)));
}

int WriteBuild(platform::StagedFile& staged, const std::string& datFile, Voices& table, int32_t voiceCount,
               int32_t sampleCount, SoundBankCompiler& soundBank, const ParamTemplate& paramTemplate,
               const std::string& configureFile, const SampleHeads& heads, DataBlockLayout& layout)
{
    platform::BinaryFile& file = staged.file;
    // The section writer sets no errno for a table it refuses; only a failed
    // write leaves one.
    errno = 0;
    if (!WriteVoiceParamSection(file, datFile, table, voiceCount, sampleCount)) {
        ShowAppMessage(errno == 0 ? "WriteVoiceParams error" : "WriteVoiceParams error" + ReasonLine(datFile, errno));
        return 0;
    }
    layout.soundBankOffset = static_cast<uint32_t>(file.position());
    ConfigureCheck configure(configureFile);
    const BankPrecondition configureReady{[&] { return configure.holds(); }, [&] { configure.report(); }};
    const int bankWritten = soundBank.WriteSoundBank(VoicesInUse(table, voiceCount), paramTemplate, file,
                                                     &configureReady, &heads);
    soundBank.RecordIn(VoicesInUse(table, voiceCount));
    if (!bankWritten) {
        if (!configure.reported() && !soundBank.RefusedBusy())
            ShowAppMessage("WriteSoundBank error");
        return 0;
    }
    if (!FinishDataFile(file, datFile, layout, soundBank.BankByteSum(), configure.prepared()))
        return 0;
    errno = 0;
    if (!staged.commit())
        return ReportCreateFailed(datFile, errno);
    return 1;
}

} // namespace

BuiltDataFile BuildDataFile(const std::string& datFile, Voices& table, int32_t voiceCount, int32_t sampleCount,
                            platform::wav::WavInfoReader& reader, SoundBankCompiler& soundBank,
                            const ParamTemplate& paramTemplate)
{
    BuiltDataFile built;
    const std::string configureFile = FindConfigureFile(kFlashVendor, kFlashDevice1, kFlashDevice2, kFlashDevice3);
    // The headers are read first (on the workers, reporting nothing): the
    // format checks take them, the pool takes them, and the check of the
    // target against the inputs takes their stamps.
    SampleHeaders headers;
    headers.read(table, voiceCount);
    if (platform::pathExists(datFile)) {
        const std::string input = InputAt(datFile, table, configureFile, headers.heads());
        if (!input.empty()) {
            built.result = ReportOutputIsInput(datFile, input);
            return built;
        }
    }
    platform::StagedFile staged(datFile, ".voxbank-");
    errno = 0;
    if (!CreateStagedDataFile(staged)) {
        built.result = ReportCreateFailed(datFile, errno);
        return built;
    }
    if (!ReadSampleFormats(table, voiceCount, reader, &headers) || !CheckSampleMemory(table, voiceCount, configureFile))
        return built;
    built.result = WriteBuild(staged, datFile, table, voiceCount, sampleCount, soundBank, paramTemplate, configureFile,
                              headers.heads(), built.layout);
    return built;
}

int FinishDataFile(platform::BinaryFile& file, const std::string& datFile, DataBlockLayout& layout,
                   uint32_t soundBankSum, const PreparedConfigure& configure)
{
    layout.checksums.reset();
    layout.configureOffset = static_cast<uint32_t>(file.position());
    g_nFlashVID = kFlashVendor;
    g_nFlashPID1 = kFlashDevice1;
    g_nFlashPID2 = kFlashDevice2;
    g_nFlashPID3 = kFlashDevice3;
    layout.configureFile = configure.file;
    if (!file.write(configure.section)) {
        ShowAppMessage("WriteConfigureFile error!");
        return 0;
    }
    layout.configureSize = static_cast<uint32_t>(file.position() - layout.configureOffset);
    PartSums sums;
    if (!SumParts(file, layout, soundBankSum, sums) || !PatchSectionHeader(file, layout, sums))
        return ReportError("Write user voice file failed: " + datFile);
    layout.datFile = datFile;
    if (!WriteDataFileHeaders(file, layout))
        return ReportError("Add header information failed.");
    return 1;
}
