// A text as a JSON string, for the hosts' --json output. Texts are 8-bit;
// bytes above 127 are written as the code points of the same value so the
// output is always valid JSON.
#pragma once

#include <cstdio>
#include <string>

namespace cli_common {

inline std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace cli_common
