// A text as a JSON string, for the data file report and the hosts' --json
// output. Valid UTF-8 is written as it is, so a script gets back the very
// path or name; escaped are only what JSON needs (the quote, the backslash,
// C0) and the control characters of the terminal rule (DEL and U+0080 to
// U+009F, as \u007f and \u0080 to \u009f). A byte that is not part of a
// UTF-8 sequence is written as the code point of the same value (\u00XX),
// so the output is always valid JSON.
#pragma once

#include "voxbank/common/EscapedText.h"

#include <cstdio>
#include <string>

inline std::string JsonQuoted(const std::string& text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    auto codePoint = [&out](unsigned value) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
        out += escaped;
    };
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        char32_t code = 0;
        const size_t sequence = c >= 0x80 ? escaped_text::Utf8SequenceAt(text, at, code) : 0;
        if (sequence != 0) {
            if (code <= 0x9F)
                codePoint(static_cast<unsigned>(code));
            else
                out.append(text, at, sequence);
            at += sequence;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            codePoint(c);
        } else {
            out += static_cast<char>(c);
        }
        at += 1;
    }
    return out + "\"";
}
