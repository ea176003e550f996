#include "voxbank/tools/SplitStereo.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "platform/StagedFile.h"
#include "platform/wav/WavWriter.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/SoundBankFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

using platform::BinaryFile;
using platform::RiffChunk;
using platform::RiffFile;
using platform::RiffStatus;

namespace wav = platform::wav;

constexpr uint32_t kSmplHeaderSize = wav::smpl::kHeaderBytes;
constexpr uint32_t kLoopRecordSize = wav::loop::kRecordBytes;
constexpr uint32_t kFmtChannelsEnd = wav::fmt::kChannels + 2; // through the channel count
constexpr uint32_t kFmtNeeded = wav::fmt::kPcmBytes;          // through bits per sample
constexpr size_t kCopyBlock = 1 << 16;

enum class Step { Ok, BadInput, NotStereo, TooLarge, LeftFailed, RightFailed };

struct Outputs {
    BinaryFile& left;
    BinaryFile& right;
    Step writeBoth(const void* bytes, size_t count)
    {
        if (!left.write(bytes, count))
            return Step::LeftFailed;
        if (!right.write(bytes, count))
            return Step::RightFailed;
        return Step::Ok;
    }
    // A chunk of odd size is followed by a pad byte in every RIFF file.
    Step padBoth(uint32_t size)
    {
        const uint8_t zero = 0;
        return size & 1u ? writeBoth(&zero, 1) : Step::Ok;
    }
    Step headerBoth(uint32_t id, uint32_t size)
    {
        uint8_t header[wav::chunk::kHeaderBytes];
        wav::EncodeChunkHeader(header, id, size);
        return writeBoth(header, sizeof header);
    }
};

// The format values the split needs, from a "fmt " body.
struct Format {
    bool known = false;
    uint16_t channels = 0;
    uint32_t sampleBytes = 0; // bytes of one sample of one channel; 0: unusable
};

// False only when the chunk does not even hold the channel count, which is
// judged before the rest of the format.
bool ReadFormat(RiffFile& input, const RiffChunk& chunk, std::vector<uint8_t>& whole, Format& format)
{
    if (chunk.size < kFmtChannelsEnd)
        return false;
    try {
        whole.resize(wav::chunk::kHeaderBytes + static_cast<size_t>(chunk.size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!input.seek(chunk.headerOffset) || !input.readExact(whole.data(), whole.size()))
        return false;
    const uint8_t* body = whole.data() + wav::chunk::kHeaderBytes;
    format.known = true;
    format.channels = LoadU16(body + wav::fmt::kChannels);
    // Bits that are not a multiple of 8 still take whole bytes per sample.
    format.sampleBytes = chunk.size < kFmtNeeded ? 0u : (LoadU16(body + wav::fmt::kBitsPerSample) + 7u) / 8u;
    return true;
}

// Each half becomes a sample of the build, where every frame takes one word
// of the sample memory; a half the build would refuse is not written, since
// a file may claim (and, sparse, even hold) gigabytes.
bool HalvesFitSampleMemory(const RiffChunk& data, const Format& format)
{
    return data.size / (2 * format.sampleBytes) <= soundbank_format::kWordAddressLimit;
}

// The "data" body, sample by sample to the two outputs; only whole frames
// are written, so each half holds exactly the size its header states.
Step SplitData(RiffFile& input, const RiffChunk& chunk, const Format& format, Outputs& out)
{
    const uint32_t frameBytes = 2 * format.sampleBytes;
    const uint32_t frames = chunk.size / frameBytes;
    const uint32_t halfSize = frames * format.sampleBytes;
    Step step = out.headerBoth(wav::kDataId, halfSize);
    if (step != Step::Ok)
        return step;
    std::vector<uint8_t> block, left, right;
    const size_t framesPerBlock = std::max<size_t>(1, kCopyBlock / frameBytes);
    try {
        block.resize(framesPerBlock * frameBytes);
        left.resize(framesPerBlock * format.sampleBytes);
        right.resize(left.size());
    } catch (const std::bad_alloc&) {
        return Step::BadInput;
    }
    if (!input.seek(chunk.dataOffset))
        return Step::BadInput;
    for (uint32_t done = 0; done < frames;) {
        size_t count = std::min<size_t>(framesPerBlock, frames - done);
        if (!input.readExact(block.data(), count * frameBytes))
            return Step::BadInput;
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(&left[i * format.sampleBytes], &block[i * frameBytes], format.sampleBytes);
            std::memcpy(&right[i * format.sampleBytes], &block[i * frameBytes + format.sampleBytes],
                        format.sampleBytes);
        }
        if (!out.left.write(left.data(), count * format.sampleBytes))
            return Step::LeftFailed;
        if (!out.right.write(right.data(), count * format.sampleBytes))
            return Step::RightFailed;
        done += static_cast<uint32_t>(count);
    }
    return out.padBoth(halfSize);
}

// Copies count bytes of the input from offset to both outputs.
Step CopyBoth(RiffFile& input, uint64_t offset, uint64_t count, Outputs& out)
{
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock)));
    if (!input.seek(offset))
        return Step::BadInput;
    while (count > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, block.size()));
        if (!input.readExact(block.data(), n))
            return Step::BadInput;
        Step step = out.writeBoth(block.data(), n);
        if (step != Step::Ok)
            return step;
        count -= n;
    }
    return Step::Ok;
}

// The sampler chunk with the start and end of every loop halved.
Step CopySampler(RiffFile& input, const RiffChunk& chunk, Outputs& out)
{
    uint8_t header[kSmplHeaderSize];
    if (!input.seek(chunk.dataOffset) || !input.readExact(header, sizeof header))
        return Step::BadInput;
    Step step = out.headerBoth(chunk.id, chunk.size);
    if (step == Step::Ok)
        step = out.writeBoth(header, sizeof header);
    const uint32_t fit = (chunk.size - kSmplHeaderSize) / kLoopRecordSize;
    const uint32_t loops = std::min(LoadU32(header + wav::smpl::kLoopCount), fit);
    for (uint32_t i = 0; i < loops && step == Step::Ok; ++i) {
        uint8_t record[kLoopRecordSize];
        if (!input.readExact(record, sizeof record))
            return Step::BadInput;
        for (size_t field : {wav::loop::kStart, wav::loop::kEnd})
            StoreU32(record + field, static_cast<uint32_t>(static_cast<int32_t>(LoadU32(record + field)) / 2));
        step = out.writeBoth(record, sizeof record);
    }
    uint64_t used = kSmplHeaderSize + static_cast<uint64_t>(loops) * kLoopRecordSize;
    if (step == Step::Ok)
        step = CopyBoth(input, chunk.dataOffset + used, chunk.size - used, out);
    return step == Step::Ok ? out.padBoth(chunk.size) : step;
}

// The first "fmt " chunk after a "data" chunk that comes before any; the
// position is kept.
bool LookAheadFormat(RiffFile& input, const RiffChunk& riff, const RiffChunk& data, Format& format)
{
    uint64_t saved = input.position();
    RiffChunk fmt;
    std::vector<uint8_t> whole;
    bool found = input.ascend(data, &riff) == RiffStatus::Ok &&
                 input.findChunk(riff, wav::kFmtId, fmt) == RiffStatus::Ok && ReadFormat(input, fmt, whole, format);
    input.seek(saved);
    return found;
}

Step WalkChunks(RiffFile& input, const RiffChunk& riff, Outputs& out)
{
    Format format;
    bool wroteData = false;
    for (;;) {
        RiffChunk chunk;
        RiffStatus status = input.nextChunk(riff, chunk);
        if (status == RiffStatus::NotFound)
            break;
        if (status != RiffStatus::Ok)
            return Step::BadInput;
        Step step = Step::Ok;
        if (chunk.id == wav::kFmtId) {
            std::vector<uint8_t> whole;
            if (!ReadFormat(input, chunk, whole, format))
                return Step::BadInput;
            if (format.channels != 2)
                return Step::NotStereo;
            if (format.sampleBytes == 0)
                return Step::BadInput;
            // Each half: one channel, half the byte rate and block alignment.
            uint8_t* body = whole.data() + wav::chunk::kHeaderBytes;
            StoreU16(body + wav::fmt::kChannels, 1);
            StoreU32(body + wav::fmt::kBytesPerSecond, LoadU32(body + wav::fmt::kBytesPerSecond) >> 1);
            StoreU16(body + wav::fmt::kBlockAlign, static_cast<uint16_t>(LoadU16(body + wav::fmt::kBlockAlign) >> 1));
            step = out.writeBoth(whole.data(), whole.size());
            if (step == Step::Ok)
                step = out.padBoth(chunk.size);
        } else if (chunk.id == wav::kDataId) {
            if (!format.known && !LookAheadFormat(input, riff, chunk, format))
                return Step::BadInput;
            if (format.channels != 2)
                return Step::NotStereo;
            if (format.sampleBytes == 0)
                return Step::BadInput;
            if (!HalvesFitSampleMemory(chunk, format))
                return Step::TooLarge;
            step = SplitData(input, chunk, format, out);
            wroteData = true;
        } else if (chunk.id == wav::kSmplId) {
            // A sampler chunk too short for its header is left out.
            if (chunk.size >= kSmplHeaderSize)
                step = CopySampler(input, chunk, out);
        } else {
            step = out.headerBoth(chunk.id, chunk.size);
            if (step == Step::Ok)
                step = CopyBoth(input, chunk.dataOffset, chunk.size, out);
            if (step == Step::Ok)
                step = out.padBoth(chunk.size);
        }
        if (step != Step::Ok)
            return step;
        if (input.ascend(chunk, &riff) != RiffStatus::Ok)
            return Step::BadInput;
    }
    return format.known && wroteData ? Step::Ok : Step::BadInput;
}

// The halves are named after the input by cutting its last four characters.
bool HasHalfNames(const std::string& input)
{
    return !StereoHalfPath(input, false).empty() || ReportError("The stereo sample file name is too short: " + input);
}

// The RIFF size of an output is what was written after its first 8 bytes.
bool PatchRiffSize(BinaryFile& file)
{
    const uint64_t length = file.length();
    if (length < wav::chunk::kHeaderBytes || length - wav::chunk::kHeaderBytes > UINT32_MAX)
        return false;
    uint8_t size[4];
    StoreU32(size, static_cast<uint32_t>(length - wav::chunk::kHeaderBytes));
    return file.seek(wav::chunk::kSize) && file.write(size, sizeof size);
}

std::string ReasonLine(int error) { return error ? std::string("\n") + std::strerror(error) : std::string(); }

// The second line of a failed half: the half and the system's reason. A
// folder standing in the half's place is refused before any call fails.
std::string HalfReason(const std::string& half, int error)
{
    if (platform::isDirectory(half))
        error = EISDIR;
    return error ? "\n" + half + ": " + std::strerror(error) : std::string();
}

std::string FolderPart(const std::string& path)
{
    const std::string folder = FolderOf(path);
    return folder.empty() ? "./" : folder;
}

// Only a folder that refuses writing sends the halves elsewhere; any other
// failure is the split's to report.
bool FolderIsWritable(const std::string& path)
{
    return access(FolderPart(path).c_str(), W_OK) == 0 || (errno != EACCES && errno != EROFS && errno != EPERM);
}

// "StereoHalves/<folder name>-<hash of its real path>/" in the application
// folder: samples of the same name from two folders keep apart. Made when
// make is set; empty when it cannot be.
std::string HalvesFolderFor(const std::string& path, bool make = true)
{
    std::string real = platform::canonicalPath(FolderPart(path));
    if (real.empty())
        real = FolderPart(path);
    uint32_t hash = 2166136261u; // FNV-1a
    for (char c : real)
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    char tag[16];
    std::snprintf(tag, sizeof tag, "-%08x", hash);
    const std::string root = GetModuleFolder() + "StereoHalves/";
    const std::string folder = root + FileNameOf(real) + tag + "/";
    if (!make)
        return folder;
    errno = 0;
    if (!platform::isDirectory(root) && !platform::createFolder(root) && errno != EEXIST)
        return {};
    if (!platform::isDirectory(folder) && !platform::createFolder(folder) && errno != EEXIST)
        return {};
    return folder;
}

int SplitInto(std::unique_ptr<platform::ByteSource> bytes, const std::string& input, const StereoHalves& halves);

} // namespace

std::string StereoHalfPath(const std::string& path, bool right)
{
    size_t separator = LastSeparator(path);
    size_t nameLength = separator == std::string::npos ? path.size() : path.size() - separator - 1;
    if (nameLength < 4)
        return {};
    return path.substr(0, path.size() - 4) + (right ? "_r.wav" : "_l.wav");
}

int SplitStereoWavFile(const char* path)
{
    const std::string input = path ? path : "";
    if (!HasHalfNames(input))
        return 0;
    auto file = std::make_unique<platform::FileByteSource>();
    if (!file->open(input, false))
        return ReportError("Open file failed: " + input);
    return SplitStereoWavFrom(std::move(file), input);
}

int SplitStereoWavFrom(std::unique_ptr<platform::ByteSource> bytes, const std::string& input)
{
    if (!HasHalfNames(input))
        return 0;
    return SplitInto(std::move(bytes), input, {StereoHalfPath(input, false), StereoHalfPath(input, true)});
}

int SplitStereoSample(const std::string& path, StereoHalves& halves)
{
    if (!HasHalfNames(path))
        return 0;
    halves = {StereoHalfPath(path, false), StereoHalfPath(path, true)};
    if (!FolderIsWritable(path)) {
        const std::string folder = HalvesFolderFor(path);
        if (folder.empty()) {
            const int error = errno;
            return ReportError("Create the stereo halves folder failed: " + HalvesFolderFor(path, false) +
                               ReasonLine(error));
        }
        halves = {folder + FileNameOf(halves.left), folder + FileNameOf(halves.right)};
    }
    auto file = std::make_unique<platform::FileByteSource>();
    if (!file->open(path, false))
        return ReportError("Open file failed: " + path);
    return SplitInto(std::move(file), path, halves);
}

namespace {

int SplitInto(std::unique_ptr<platform::ByteSource> bytes, const std::string& input, const StereoHalves& halves)
{
    if (!bytes)
        return ReportError("Open file failed: " + input);
    RiffFile source;
    source.attach(std::move(bytes));
    uint8_t head[wav::kRiffHeaderBytes];
    if (!source.readExact(head, sizeof head) || LoadU32(head + wav::kRiffFormType) != wav::kWaveForm)
        return 0; // the caller reports that the split failed

    // The identifier at offset 0 is not checked; the chunks are walked up to
    // the end of the RIFF size, or of the file when that is shorter.
    RiffChunk riff;
    riff.id = wav::kRiffId;
    riff.size = LoadU32(head + wav::chunk::kSize);
    riff.formType = wav::kWaveForm;
    riff.dataOffset = wav::chunk::kHeaderBytes;

    // Each half is written under a hidden name and renamed into place whole,
    // so a build of the same kit from elsewhere never reads a half-written
    // half; a link standing under a half's name is replaced, not followed.
    platform::StagedFile leftFile(halves.left, ".voxbank-", platform::StagedFile::Link::Replace);
    platform::StagedFile rightFile(halves.right, ".voxbank-", platform::StagedFile::Link::Replace);
    Outputs out{leftFile.file, rightFile.file};
    errno = 0;
    if (!leftFile.create() || !out.left.write(head, sizeof head))
        return ReportError("Create left channel file failed: " + input + HalfReason(halves.left, errno));
    errno = 0;
    if (!rightFile.create() || !out.right.write(head, sizeof head))
        return ReportError("Create right channel file failed: " + input + HalfReason(halves.right, errno));
    errno = 0;
    Step step = WalkChunks(source, riff, out);
    if (step == Step::Ok && !PatchRiffSize(out.left))
        step = Step::LeftFailed;
    if (step == Step::Ok && !PatchRiffSize(out.right))
        step = Step::RightFailed;
    if (step == Step::Ok && !leftFile.commit())
        step = Step::LeftFailed;
    if (step == Step::Ok && !rightFile.commit())
        step = Step::RightFailed;
    const int error = errno;
    switch (step) {
    case Step::Ok: return 1;
    case Step::NotStereo: ShowMessage("It's not a stereo wav file: " + input, platform::kBoxWarning); break;
    case Step::BadInput: ShowMessage("It's not a valid wav file: " + input, platform::kBoxError); break;
    case Step::TooLarge:
        ShowMessage("The stereo sample file is too large for the sample memory: " + input, platform::kBoxError);
        break;
    case Step::LeftFailed:
        ShowMessage("Create left channel file failed: " + input + HalfReason(halves.left, error), platform::kBoxError);
        break;
    case Step::RightFailed:
        ShowMessage("Create right channel file failed: " + input + HalfReason(halves.right, error),
                    platform::kBoxError);
        break;
    }
    return 0;
}

} // namespace
