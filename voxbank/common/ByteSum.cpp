#include "voxbank/common/ByteSum.h"

uint32_t ByteSum(const uint8_t* bytes, int32_t count)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}
