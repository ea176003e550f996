#pragma once

#include <cstdint>

namespace platform {
class BinaryFile;
}

// Byte sum behind every checksum of a data file: each byte as 0..255 added
// into a wrapping 32-bit accumulator. A count of 0 or less gives 0.
uint32_t ByteSum(const uint8_t* bytes, int32_t count);

// The same sum over count bytes of a file from offset, read in pieces so a
// file of any size is summed in constant memory. False on a short read.
bool ByteSumOfFile(platform::BinaryFile& file, uint64_t offset, uint64_t count, uint32_t& sum);

// The same over count bytes of a file from offset, read with positioned
// reads: the file's position stays where it is. False on a short read.
bool ByteSumAt(const platform::BinaryFile& file, uint64_t offset, uint64_t count, uint32_t& sum);
