#pragma once

#include <cstdint>

// Byte sum behind every checksum of a data file: each byte as 0..255 added
// into a wrapping 32-bit accumulator. A count of 0 or less gives 0.
uint32_t ByteSum(const uint8_t* bytes, int32_t count);
