#include "voxbank/common/ByteSum.h"

#include "platform/File.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint32_t ByteSum(const uint8_t* bytes, int32_t count)
{
    // Summed wide and cut to 32 bits at the end: the same as a wrapping
    // 32-bit accumulator.
    const size_t total = count > 0 ? static_cast<size_t>(count) : 0;
    uint64_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Every checksum covers the whole file once, so this runs at memory
    // speed: each 16 bytes go into two 64-bit sums at once.
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + 16 <= total; i += 16) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(piece, zero));
    }
    sum = static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < total; ++i)
        sum += bytes[i];
    return static_cast<uint32_t>(sum);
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

bool ByteSumAt(const platform::BinaryFile& file, uint64_t offset, uint64_t count, uint32_t& sum)
{
    sum = 0;
    uint8_t piece[65536];
    while (count > 0) {
        const size_t want = count < sizeof piece ? static_cast<size_t>(count) : sizeof piece;
        if (file.readAt(offset, piece, want) != want)
            return false;
        sum += ByteSum(piece, static_cast<int32_t>(want));
        offset += want;
        count -= want;
    }
    return true;
}
