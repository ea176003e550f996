// Little-endian numbers and fixed text fields in byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Text[width] at p: the characters cut to width, then zero bytes up to width.
inline void StoreText(uint8_t* p, const std::string& value, size_t width)
{
    size_t used = value.size() < width ? value.size() : width;
    std::memcpy(p, value.data(), used);
    std::memset(p + used, 0, width - used);
}

// Appends numbers and fields to a byte vector, in the order written.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    ByteWriter& u8(uint32_t v)
    {
        m_out.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter& u16(uint32_t v)
    {
        uint8_t b[2];
        StoreU16(b, static_cast<uint16_t>(v));
        return bytes(b, 2);
    }
    ByteWriter& u32(uint32_t v)
    {
        uint8_t b[4];
        StoreU32(b, v);
        return bytes(b, 4);
    }
    ByteWriter& bytes(const void* data, size_t count)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + count);
        return *this;
    }
    // Text[width]: the characters cut to width, then zero bytes up to width.
    ByteWriter& text(const std::string& value, size_t width)
    {
        size_t used = value.size() < width ? value.size() : width;
        bytes(value.data(), used);
        return zeros(width - used);
    }
    ByteWriter& zeros(size_t count)
    {
        m_out.insert(m_out.end(), count, 0);
        return *this;
    }
    size_t size() const { return m_out.size(); }

private:
    std::vector<uint8_t>& m_out;
};
