#include "voxbank/common/ByteSum.h"

#include "platform/File.h"

#include <vector>

uint32_t ByteSum(const uint8_t* bytes, int32_t count)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

bool ByteSumOfFile(platform::BinaryFile& file, uint64_t offset, uint64_t count, uint32_t& sum)
{
    sum = 0;
    if (!file.seek(offset))
        return false;
    std::vector<uint8_t> piece(static_cast<size_t>(count < (1u << 20) ? count : (1u << 20)));
    while (count > 0) {
        size_t want = count < piece.size() ? static_cast<size_t>(count) : piece.size();
        if (!file.readExact(piece.data(), want))
            return false;
        sum += ByteSum(piece.data(), static_cast<int32_t>(want));
        count -= want;
    }
    return true;
}
