#include "voxbank/kits/Xml.h"

#include <cstdint>
#include <cstdlib>

namespace kits {

namespace {

// Deeper nesting than any kit file has is taken as a broken or hostile file.
constexpr int kMaxDepth = 64;

std::string Trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::unique_ptr<XmlElement> Document(std::string& error)
    {
        std::unique_ptr<XmlElement> root;
        while (SkipMarkup()) {
            if (AtEnd())
                break;
            if (m_text[m_pos] != '<') {
                ++m_pos; // stray text outside the root
                continue;
            }
            if (root)
                return Fail("a second root element", error);
            root = Element(0, error);
            if (!root)
                return nullptr;
        }
        if (!m_error.empty())
            return Fail(m_error, error);
        if (!root)
            return Fail("no element", error);
        return root;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    bool StartsWith(std::string_view what) const { return m_text.substr(m_pos, what.size()) == what; }

    std::unique_ptr<XmlElement> Fail(const std::string& what, std::string& error)
    {
        size_t line = 1;
        for (size_t i = 0; i < m_pos && i < m_text.size(); ++i)
            line += m_text[i] == '\n';
        error = what + " (line " + std::to_string(line) + ")";
        return nullptr;
    }

    bool SkipPast(std::string_view end)
    {
        const size_t found = m_text.find(end, m_pos);
        if (found == std::string_view::npos) {
            m_error = "unclosed " + std::string(m_text.substr(m_pos, 4)) + "...";
            m_pos = m_text.size();
            return false;
        }
        m_pos = found + end.size();
        return true;
    }

    // Skips blanks, comments, processing instructions and DOCTYPEs; false
    // on an unclosed one.
    bool SkipMarkup()
    {
        for (;;) {
            while (!AtEnd() &&
                   (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
                ++m_pos;
            if (StartsWith("<!--")) {
                if (!SkipPast("-->"))
                    return false;
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>"))
                    return false;
            } else if (StartsWith("<!") && !StartsWith("<![CDATA[")) {
                if (!SkipPast(">"))
                    return false;
            } else {
                return true;
            }
        }
    }

    void DecodeText(std::string_view raw, std::string& out)
    {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const size_t end = raw.find(';', i);
            if (end == std::string_view::npos || end - i > 10) {
                out += '&';
                continue;
            }
            const std::string_view name = raw.substr(i + 1, end - i - 1);
            if (name == "lt")
                out += '<';
            else if (name == "gt")
                out += '>';
            else if (name == "amp")
                out += '&';
            else if (name == "quot")
                out += '"';
            else if (name == "apos")
                out += '\'';
            else if (name.size() > 1 && name[0] == '#') {
                const std::string digits(name.substr(name[1] == 'x' || name[1] == 'X' ? 2 : 1));
                const unsigned long code = std::strtoul(digits.c_str(), nullptr,
                                                        name[1] == 'x' || name[1] == 'X' ? 16 : 10);
                AppendUtf8(out, static_cast<uint32_t>(code));
            } else {
                out.append(raw.substr(i, end - i + 1));
            }
            i = end;
        }
    }

    std::unique_ptr<XmlElement> Element(int depth, std::string& error)
    {
        if (depth > kMaxDepth)
            return Fail("elements nested too deeply", error);
        ++m_pos; // '<'
        auto element = std::make_unique<XmlElement>();
        while (!AtEnd() && m_text[m_pos] != '>' && m_text[m_pos] != '/' && m_text[m_pos] != ' ' &&
               m_text[m_pos] != '\t' && m_text[m_pos] != '\r' && m_text[m_pos] != '\n')
            element->name += m_text[m_pos++];
        if (element->name.empty())
            return Fail("an element without a name", error);
        // Attributes are of no use here; quoted values may hold '>'.
        char quote = 0;
        while (!AtEnd() && (quote || (m_text[m_pos] != '>' && !StartsWith("/>")))) {
            if (quote && m_text[m_pos] == quote)
                quote = 0;
            else if (!quote && (m_text[m_pos] == '"' || m_text[m_pos] == '\''))
                quote = m_text[m_pos];
            ++m_pos;
        }
        if (AtEnd())
            return Fail("unclosed tag <" + element->name + ">", error);
        if (StartsWith("/>")) {
            m_pos += 2;
            return element;
        }
        ++m_pos; // '>'
        std::string text;
        for (;;) {
            const size_t open = m_text.find('<', m_pos);
            if (open == std::string_view::npos) {
                m_pos = m_text.size();
                return Fail("<" + element->name + "> is not closed", error);
            }
            DecodeText(m_text.substr(m_pos, open - m_pos), text);
            m_pos = open;
            if (StartsWith("</")) {
                const size_t close = m_text.find('>', m_pos);
                if (close == std::string_view::npos)
                    return Fail("unclosed end tag", error);
                std::string_view name = m_text.substr(m_pos + 2, close - m_pos - 2);
                while (!name.empty() &&
                       (name.back() == ' ' || name.back() == '\t' || name.back() == '\n' || name.back() == '\r'))
                    name.remove_suffix(1);
                if (name != element->name)
                    return Fail("</" + std::string(name) + "> closes <" + element->name + ">", error);
                m_pos = close + 1;
                element->text = Trimmed(text);
                return element;
            }
            if (StartsWith("<![CDATA[")) {
                const size_t end = m_text.find("]]>", m_pos);
                if (end == std::string_view::npos)
                    return Fail("unclosed CDATA", error);
                text.append(m_text.substr(m_pos + 9, end - m_pos - 9));
                m_pos = end + 3;
                continue;
            }
            if (StartsWith("<!--") || StartsWith("<?") || StartsWith("<!")) {
                if (!SkipMarkup())
                    return Fail(m_error, error);
                continue;
            }
            std::unique_ptr<XmlElement> child = Element(depth + 1, error);
            if (!child)
                return nullptr;
            element->children.push_back(std::move(child));
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_error;
};

} // namespace

const XmlElement* XmlElement::child(std::string_view childName) const
{
    for (const auto& element : children)
        if (element->name == childName)
            return element.get();
    return nullptr;
}

std::string XmlElement::childText(std::string_view childName, const std::string& fallback) const
{
    const XmlElement* element = child(childName);
    return element ? element->text : fallback;
}

std::vector<const XmlElement*> XmlElement::childrenNamed(std::string_view childName) const
{
    std::vector<const XmlElement*> found;
    for (const auto& element : children)
        if (element->name == childName)
            found.push_back(element.get());
    return found;
}

std::unique_ptr<XmlElement> ParseXml(std::string_view text, std::string& error) { return Parser(text).Document(error); }

} // namespace kits
