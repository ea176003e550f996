// Texts from files anyone may write, made safe to print: a control byte
// would move the cursor or recolour the terminal, so it is shown as \xNN.
// Used by the library's messages and report and by the command-line host.
#pragma once

#include <cstdio>
#include <string>

enum class Escape {
    Controls,                // bytes below 0x20 and 0x7F
    ControlsKeepingLineEnds, // the same, but '\n' stays (messages of several lines)
    AllButPrintableAscii,    // also every byte above 0x7E, so each value stays one line of ASCII
};

inline bool IsEscaped(unsigned char c, Escape which)
{
    if (c == '\n' && which == Escape::ControlsKeepingLineEnds)
        return false;
    if (which == Escape::AllButPrintableAscii)
        return c < 0x20 || c >= 0x7F;
    return c < 0x20 || c == 0x7F;
}

inline std::string EscapedText(const std::string& text, Escape which)
{
    std::string out;
    for (char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
        if (IsEscaped(c, which)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += raw;
        }
    }
    return out;
}
