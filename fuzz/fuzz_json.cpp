// The JSON writers and the terminal rule on texts from the input: a report
// tree whose keys and texts are cut from the input, written as JSON alone and
// with the messages of a call added as the hosts add them. Every output must
// parse as JSON; each string must come back as the text it was made from
// (valid UTF-8 as it is, other bytes as the code point of the same value);
// no raw control character (C0, DEL, C1) may be in it. The text form and the
// terminal escaping hold no control character either, line ends apart.
#include "cli/JsonMessages.h"
#include "voxbank/common/EscapedText.h"
#include "voxbank/common/JsonText.h"
#include "voxbank/common/ReportNode.h"

#include "FuzzSupport.h"

#include <string>
#include <vector>

namespace {

// A strict reader of JSON text (RFC 8259) that collects every string it
// meets, keys included, as UTF-8.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    bool Document() { return Value(0) && (Space(), m_at == m_text.size()); }
    const std::vector<std::string>& Strings() const { return m_strings; }

private:
    void Space()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\t' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool Take(char c)
    {
        Space();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Word(const char* word)
    {
        const std::string w(word);
        if (m_text.compare(m_at, w.size(), w) != 0)
            return false;
        m_at += w.size();
        return true;
    }
    bool Value(int depth)
    {
        if (depth > 64)
            return false;
        Space();
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at];
        if (c == '{' || c == '[')
            return Container(depth, c == '{');
        if (c == '"')
            return String();
        if (c == 't')
            return Word("true");
        if (c == 'f')
            return Word("false");
        if (c == 'n')
            return Word("null");
        return Number();
    }
    bool Container(int depth, bool object)
    {
        ++m_at;
        if (Take(object ? '}' : ']'))
            return true;
        do {
            if (object && !(Space(), String() && Take(':')))
                return false;
            if (!Value(depth + 1))
                return false;
        } while (Take(','));
        return Take(object ? '}' : ']');
    }
    bool Number()
    {
        const size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        const size_t digits = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        if (m_at == digits || (m_text[digits] == '0' && m_at - digits > 1))
            return false;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            const size_t fraction = ++m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            if (m_at == fraction)
                return false;
        }
        return m_at > start;
    }
    static void Append(std::string& out, char32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool String()
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return false;
        ++m_at;
        std::string value;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c < 0x20)
                return false;
            if (c != '\\') {
                value += static_cast<char>(c);
                ++m_at;
                continue;
            }
            if (m_at + 1 >= m_text.size())
                return false;
            const char escape = m_text[m_at + 1];
            m_at += 2;
            const char* simple = "\"\\/bfnrt";
            const char* meant = "\"\\/\b\f\n\r\t";
            if (const char* found = std::char_traits<char>::find(simple, 8, escape)) {
                value += meant[found - simple];
            } else if (escape == 'u' && m_at + 4 <= m_text.size()) {
                char32_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = m_text[m_at++];
                    const int digit = h >= '0' && h <= '9'   ? h - '0'
                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                             : -1;
                    if (digit < 0)
                        return false;
                    code = code << 4 | static_cast<char32_t>(digit);
                }
                if (code >= 0xD800 && code <= 0xDFFF)
                    return false; // never written here
                Append(value, code);
            } else {
                return false;
            }
        }
        if (m_at >= m_text.size())
            return false;
        ++m_at;
        m_strings.push_back(value);
        return true;
    }

    const std::string& m_text;
    size_t m_at = 0;
    std::vector<std::string> m_strings;
};

// What a text must read back as: valid UTF-8 as it is, every other byte as
// the character of the same value.
std::string ReadBackForm(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const size_t sequence = escaped_text::Utf8SequenceAt(text, at, code);
        if (sequence != 0) {
            out.append(text, at, sequence);
            at += sequence;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at++]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// No raw C0 but the line end when lineEnds, no DEL and no C1, raw or in
// UTF-8; with strict, nothing that is not valid UTF-8 either.
bool PrintableOnATerminal(const std::string& text, bool lineEnds, bool strict = false)
{
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if ((c < 0x20 && !(lineEnds && c == '\n')) || c == 0x7F)
                return false;
            ++at;
            continue;
        }
        char32_t code = 0;
        const size_t sequence = escaped_text::Utf8SequenceAt(text, at, code);
        if (sequence == 0) {
            if (strict || c <= 0x9F)
                return false;
            ++at;
            continue;
        }
        if (code <= 0x9F)
            return false;
        at += sequence;
    }
    return true;
}

std::vector<std::string> Pieces(const uint8_t* data, size_t size)
{
    // Cut at 0xFF, which UTF-8 never holds, so the pieces keep every other byte.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size && pieces.size() < 64; ++i) {
        if (data[i] == 0xFF)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

void CheckJson(const std::string& json, const std::vector<std::string>& expected)
{
    JsonReader reader(json);
    fuzz::Require(reader.Document());
    fuzz::Require(PrintableOnATerminal(json, true, true));
    // Every text made into a string comes back, in order, among the strings.
    size_t next = 0;
    for (const std::string& string : reader.Strings())
        if (next < expected.size() && string == expected[next])
            ++next;
    fuzz::Require(next == expected.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> pieces = Pieces(data, size);
    std::vector<std::string> expected;
    for (const std::string& piece : pieces) {
        std::vector<std::string> one{ReadBackForm(piece)};
        CheckJson(JsonQuoted(piece), one);
        fuzz::Require(PrintableOnATerminal(EscapedText(piece, Escape::Controls), false));
        fuzz::Require(PrintableOnATerminal(EscapedText(piece, Escape::ControlsKeepingLineEnds), true));
        fuzz::Require(HasControlCharacter(piece) == (EscapedText(piece, Escape::Controls) != piece));
    }
    // A tree: an object of texts under keys of their own, an array of them,
    // nested once.
    ReportNode root = ReportNode::Object();
    ReportNode list = ReportNode::Array();
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const std::string key = pieces[i] + "#" + std::to_string(i); // keys set twice would replace
        root.Set(key, pieces[i + 1]);
        list.Add(ReportNode::Text(pieces[i + 1]));
        expected.push_back(ReadBackForm(key));
        expected.push_back(ReadBackForm(pieces[i + 1]));
    }
    root.Set("list", std::move(list));
    std::vector<std::string> withList = expected;
    withList.push_back("list");
    for (size_t i = 0; i + 1 < pieces.size(); i += 2)
        withList.push_back(ReadBackForm(pieces[i + 1]));
    const std::string json = root.ToJson();
    CheckJson(json, withList);
    // The text form, under the fixed keys a report has.
    ReportNode shown = ReportNode::Object();
    ReportNode shownList = ReportNode::Array();
    for (size_t i = 0; i < pieces.size(); ++i) {
        shown.Set("text" + std::to_string(i), pieces[i]);
        shownList.Add(ReportNode::Text(pieces[i]));
    }
    shown.Set("texts", std::move(shownList));
    fuzz::Require(PrintableOnATerminal(shown.ToText(), true));
    fuzz::Require(PrintableOnATerminal(shown.ToSummaryText(), true));

    cli::HostMessages messages;
    for (const std::string& piece : pieces)
        messages.emplace_back(piece.size() % 2 ? 0x10u : 0x40u, piece);
    std::vector<std::string> all = withList;
    all.push_back("messages");
    for (const std::string& piece : pieces) {
        all.push_back("text");
        all.push_back(ReadBackForm(piece));
    }
    CheckJson(cli::WithMessages(json, messages), all);
    return 0;
}
