#include "voxbank/soundbank/SoundBankFormat.h"

#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"

#include <stdexcept>
#include <new>

namespace soundbank {

LayoutResult ParseInstrumentFile(const std::vector<uint8_t>& bytes, InstrumentLayout& layout)
{
    layout = InstrumentLayout{};
    if (bytes.size() < kInsHeaderSize)
        return LayoutResult::Damaged;
    size_t n = LoadU16(bytes.data() + kInsCountOffset);
    if (n == 0)
        return LayoutResult::NoSplits;
    layout.splitCount = n;
    layout.dataStart = kInsHeaderSize + kWaveRecordSize * n + 4;
    size_t splitTableEnd = layout.dataStart + kSplitRecordSize * n;
    if (bytes.size() < splitTableEnd || bytes.size() % 2 != 0)
        return LayoutResult::Damaged;

    size_t dataSize = kSplitRecordSize * n;
    for (size_t k = 0; k < n; ++k) {
        size_t words = LoadU16(bytes.data() + layout.dataStart + k * kSplitRecordSize + kSplitOffsetField);
        if (words < 3 * n) // a block inside the split table
            return LayoutResult::Damaged;
        size_t block = layout.dataStart + 2 * words;
        if (block >= bytes.size())
            return LayoutResult::Damaged;
        size_t blockBytes = 2 * ParamBlockWords(bytes[block]);
        if (bytes.size() - block < blockBytes)
            return LayoutResult::Damaged;
        layout.blockOffsets.push_back(block);
        dataSize += blockBytes;
    }
    if (dataSize != bytes.size() - layout.dataStart)
        return LayoutResult::Damaged;
    layout.dataSize = dataSize;
    return LayoutResult::Ok;
}

ReadResult ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::Read))
        return ReadResult::OpenFailed;
    uint64_t length = file.length();
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return ReadResult::NoMemory;
    } catch (const std::length_error&) {
        return ReadResult::NoMemory;
    }
    return file.readExact(bytes.data(), bytes.size()) ? ReadResult::Ok : ReadResult::ReadFailed;
}

std::string WorkFolder() { return GetModuleFolder() + kWorkFolderName; }

std::string WorkFile(const char* name) { return WorkFolder() + "/" + name; }

std::string FolderOf(const std::string& path)
{
    size_t separator = LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}



} // namespace soundbank
