// The one rule for texts on a terminal, and JSON strings, on the kinds of
// bytes a name from a file can hold.
#include "voxbank/common/EscapedText.h"
#include "voxbank/common/JsonText.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    std::string text;
    std::string terminal; // Escape::Controls
    std::string json;     // JsonQuoted without its quotes
};

const Case kCases[] = {
    {"plain ASCII", "kick 01.wav", "kick 01.wav", "kick 01.wav"},
    {"C0 and DEL", "a\x1b[2J\x07\x7f", "a\\x1b[2J\\x07\\x7f", "a\\u001b[2J\\u0007\\u007f"},
    {"line end", "a\nb", "a\\x0ab", "a\\u000ab"},
    {"quote and backslash", "a\"b\\c", "a\"b\\c", "a\\\"b\\\\c"},
    {"UTF-8 letters", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81",
     "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81"},
    {"raw C1 (CSI)",
     "a\x9b"
     "31m",
     "a\\x9b31m", "a\\u009b31m"},
    {"UTF-8 C1 (CSI, NEL)",
     "a\xc2\x9b"
     "31m\xc2\x85",
     "a\\xc2\\x9b31m\\xc2\\x85", "a\\u009b31m\\u0085"},
    {"first and last UTF-8 C1", "\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},
    {"Latin-1 byte", "caf\xe9", "caf\xe9", "caf\\u00e9"},
    {"overlong form of a C1", "\xc1\x9b", "\xc1\\x9b", "\\u00c1\\u009b"},
    {"cut sequence before a C1 byte", "\xe2\x82", "\xe2\\x82", "\\u00e2\\u0082"},
    {"surrogate", "\xed\xa0\x80", "\xed\xa0\\x80", "\\u00ed\\u00a0\\u0080"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80", "\\u00f4\\u0090\\u0080\\u0080"},
};

} // namespace

TEST(Escaping, TerminalAndJsonFormsOfHostileAndForeignNames)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EscapedText(c.text, Escape::Controls), c.terminal);
        EXPECT_EQ(JsonQuoted(c.text), "\"" + c.json + "\"");
        EXPECT_EQ(HasControlCharacter(c.text), c.terminal != c.text);
    }
    EXPECT_EQ(EscapedText("two\nlines\x9b", Escape::ControlsKeepingLineEnds), "two\nlines\\x9b");
}
