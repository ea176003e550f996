// A text as a JSON string, for the data file report and the hosts' --json
// output. Texts are 8-bit; bytes outside printable ASCII are written as the
// code points of the same value, so the output is always valid JSON.
#pragma once

#include <cstdio>
#include <string>

inline std::string JsonQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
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
