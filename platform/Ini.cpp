#include "platform/Ini.h"

#include "platform/Riff.h"

#include <strings.h>

#include <algorithm>
#include <limits>
#include <new>

namespace platform {
namespace {

constexpr std::string_view kLineEnds = "\r\n";

std::string_view trimBlanks(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool sameName(std::string_view a, std::string_view b)
{
    // An empty view may have no data at all, which strncasecmp must not see.
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

// An order in which the names sameName() takes for one are neighbours.
bool nameBefore(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return !a.empty() && strncasecmp(a.data(), b.data(), a.size()) < 0;
}

// Calls visit(trimmed line) for each line of text that is neither blank nor
// a comment, until it returns true.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find_first_of(kLineEnds, begin);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = trimBlanks(text.substr(begin, end - begin));
        begin = end + 1;
        if (!line.empty() && line.front() != ';' && visit(line))
            return;
    }
}

// Offsets of the index are 32 bits wide.
constexpr uint64_t kLargestText = std::numeric_limits<uint32_t>::max();

} // namespace

bool IniFile::load(const std::string& path)
{
    FileByteSource source;
    if (!source.open(path, false)) {
        clear();
        return false;
    }
    return read(source);
}

bool IniFile::read(ByteSource& source)
{
    clear();
    const uint64_t size = source.size();
    if (size > kLargestText)
        return false;
    std::string text;
    try {
        text.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t done = 0; done < text.size();) {
        size_t count = source.readAt(done, text.data() + done, text.size() - done);
        if (count == 0)
            return false;
        done += count;
    }
    return adopt(std::move(text));
}

void IniFile::parse(std::string_view text)
{
    clear();
    if (text.empty() || text.size() > kLargestText)
        return;
    try {
        adopt(std::string(text));
    } catch (const std::bad_alloc&) {
    }
}

void IniFile::clear()
{
    m_text = std::string();
    m_headers = std::vector<uint32_t>();
    m_byName = std::vector<uint32_t>();
    m_indexed = false;
}

bool IniFile::adopt(std::string&& text)
{
    clear();
    m_text = std::move(text);
    // Editors that save UTF-8 may put a byte order mark in front; it would
    // otherwise hide the first section header.
    std::string_view all(m_text);
    if (all.starts_with("\xEF\xBB\xBF"))
        all.remove_prefix(3);
    // Counted first, so the index is allocated once at its final size.
    size_t headers = 0;
    forEachLine(all, [&](std::string_view line) {
        if (line.front() == '[')
            ++headers;
        return false;
    });
    try {
        m_headers.reserve(headers);
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    forEachLine(all, [&](std::string_view line) {
        if (line.front() == '[')
            m_headers.push_back(static_cast<uint32_t>(line.data() - m_text.data()));
        return false;
    });
    return true;
}

std::string_view IniFile::nameAt(size_t header) const
{
    std::string_view text(m_text);
    const size_t begin = m_headers[header] + 1;
    size_t end = text.find_first_of(kLineEnds, begin);
    std::string_view name = text.substr(begin, end == std::string_view::npos ? end : end - begin);
    // The name runs to the last ']' of the line, or to its end.
    size_t close = name.rfind(']');
    if (close != std::string_view::npos)
        name = name.substr(0, close);
    return trimBlanks(name);
}

std::string_view IniFile::bodyOf(size_t header) const
{
    std::string_view text(m_text);
    size_t begin = std::min(text.find_first_of(kLineEnds, m_headers[header]), text.size());
    size_t end = header + 1 < m_headers.size() ? m_headers[header + 1] : text.size();
    return text.substr(begin, end - begin);
}

void IniFile::indexNames() const
{
    m_indexed = true;
    try {
        std::vector<std::string_view> names;
        names.reserve(m_headers.size());
        for (size_t header = 0; header < m_headers.size(); ++header)
            names.push_back(nameAt(header));
        m_byName.resize(m_headers.size());
        for (size_t header = 0; header < m_headers.size(); ++header)
            m_byName[header] = static_cast<uint32_t>(header);
        std::stable_sort(m_byName.begin(), m_byName.end(),
                         [&](uint32_t a, uint32_t b) { return nameBefore(names[a], names[b]); });
    } catch (const std::bad_alloc&) {
        // Without memory for the index every look-up walks the headers.
        m_byName = std::vector<uint32_t>();
    }
}

bool IniFile::find(const std::string& section, std::string_view& body) const
{
    if (!m_indexed)
        indexNames();
    if (m_byName.size() != m_headers.size()) {
        for (size_t header = 0; header < m_headers.size(); ++header) {
            if (sameName(nameAt(header), section)) {
                body = bodyOf(header);
                return true;
            }
        }
        return false;
    }
    auto first = std::lower_bound(
        m_byName.begin(), m_byName.end(), section,
        [&](uint32_t header, const std::string& name) { return nameBefore(nameAt(header), name); });
    if (first == m_byName.end() || !sameName(nameAt(*first), section))
        return false;
    body = bodyOf(*first);
    return true;
}

template <typename Visit>
void IniFile::forEachEntry(std::string_view body, Visit visit)
{
    forEachLine(body, [&](std::string_view line) {
        Entry entry;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.key = line;
        } else {
            entry.key = trimBlanks(line.substr(0, equals));
            entry.value = trimBlanks(line.substr(equals + 1));
            entry.hasEquals = true;
        }
        return visit(entry);
    });
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_headers.size());
    for (size_t header = 0; header < m_headers.size(); ++header)
        names.emplace_back(nameAt(header));
    return names;
}

size_t IniFile::entryCount(const std::string& section) const
{
    size_t count = 0;
    std::string_view body;
    if (find(section, body))
        forEachEntry(body, [&](const Entry&) {
            ++count;
            return false;
        });
    return count;
}

std::vector<std::string> IniFile::sectionEntries(const std::string& section) const
{
    std::vector<std::string> entries;
    std::string_view body;
    if (find(section, body)) {
        forEachEntry(body, [&](const Entry& entry) {
            std::string text(entry.key);
            if (entry.hasEquals)
                text.append("=").append(entry.value);
            entries.push_back(std::move(text));
            return false;
        });
    }
    return entries;
}

bool IniFile::value(const std::string& section, const std::string& key, std::string& out) const
{
    out.clear();
    std::string_view body;
    if (!find(section, body))
        return false;
    bool found = false;
    forEachEntry(body, [&](const Entry& entry) {
        if (!sameName(entry.key, key))
            return false;
        std::string_view text = entry.value;
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        out = text;
        found = true;
        return true;
    });
    return found;
}

} // namespace platform
