// Fixed-width text fields: 8-bit characters padded with zero bytes. Copies
// never write past the field and always keep a terminating zero inside it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

template <size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

template <size_t N>
std::string TextOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Text of a field of width bytes that need not end in a zero byte.
inline std::string TextOf(const void* field, size_t width)
{
    const char* text = static_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}
