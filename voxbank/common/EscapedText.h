// Texts from files anyone may write, made safe to print. One rule for every
// text that reaches a terminal: a control character would move the cursor,
// recolour the terminal or start a sequence it obeys, so each of its bytes is
// shown as \xNN. Control characters are C0 (below 0x20), DEL (0x7F) and C1
// (U+0080 to U+009F), both as a raw byte 0x80 to 0x9F that is not part of a
// UTF-8 sequence (an 8-bit terminal obeys it) and UTF-8 encoded (0xC2 0x80 to
// 0xC2 0x9F). Everything else, valid UTF-8 or not, is printed as it is.
// Used by the library's messages, its report, the names it gives extracted
// files and both command-line hosts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class Escape {
    Controls,                // the rule above
    ControlsKeepingLineEnds, // the same, but '\n' stays (messages of several lines)
};

namespace escaped_text {

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4), or 0
// when none starts there; code gets its code point.
inline size_t Utf8SequenceAt(const std::string& text, size_t at, char32_t& code)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t low = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, low = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < low || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace escaped_text

// How a text falls into pieces under the rule: for each piece, its length
// and whether it is shown escaped. A piece is one byte, or one whole UTF-8
// sequence.
template <typename Visit>
void ForEachPiece(const std::string& text, Escape which, Visit visit)
{
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        char32_t code = 0;
        const size_t sequence = c >= 0x80 ? escaped_text::Utf8SequenceAt(text, at, code) : 0;
        if (sequence != 0) {
            visit(at, sequence, code <= 0x9F);
            at += sequence;
            continue;
        }
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        visit(at, size_t{1}, control && !(c == '\n' && which == Escape::ControlsKeepingLineEnds));
        at += 1;
    }
}

// True when the rule would show some of the text escaped.
inline bool HasControlCharacter(const std::string& text)
{
    bool found = false;
    ForEachPiece(text, Escape::Controls, [&found](size_t, size_t, bool escaped) { found = found || escaped; });
    return found;
}

inline std::string EscapedText(const std::string& text, Escape which)
{
    std::string out;
    out.reserve(text.size());
    ForEachPiece(text, which, [&](size_t at, size_t length, bool escaped) {
        if (!escaped) {
            out.append(text, at, length);
            return;
        }
        for (size_t i = at; i < at + length; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            out += hex;
        }
    });
    return out;
}
