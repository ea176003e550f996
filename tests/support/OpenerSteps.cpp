#include "OpenerSteps.h"

#include "platform/File.h"
#include "voxbank/common/LittleEndian.h"

#include <cstring>
#include <new>
#include <vector>

namespace testing_support {

bool RestoreWav(const std::string& path)
{
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::ReadWrite))
        return false;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(file.length());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!file.seek(0) || !file.readExact(bytes.data(), bytes.size()))
        return false;
    // Byte 34 is the low byte of the bits per sample of a canonical header.
    if (bytes.size() <= 34 || bytes[34] != 8)
        return true;
    for (size_t at = 31; at + 8 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "data", 4) != 0)
            continue;
        uint64_t size = LoadU32(&bytes[at + 4]);
        uint64_t begin = at + 8;
        uint64_t end = begin + size < bytes.size() ? begin + size : bytes.size();
        // The decomposer copies the bank's signed bytes; WAV wants them offset by 128.
        for (uint64_t i = begin; i < end; ++i)
            bytes[i] = static_cast<uint8_t>(bytes[i] - 128);
        return file.seek(0) && file.write(bytes);
    }
    return true;
}

} // namespace testing_support
